// Converts image packs into image files, one after another. A worker owns one converter,
// so its pack and picture buffers are reused from pack to pack.
#pragma once

#include "AutoTrim.h"
#include "ColourOutput.h"
#include "DecodeDriver.h"
#include "ImageFormat.h"
#include "LevelRequest.h"
#include "PhotoYcc.h"
#include "OutputFile.h"
#include "PackFile.h"
#include "PackMetadata.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivo {

struct ConvertSettings {
    LevelRequest level;
    ImageFormat format = ImageFormat::Png;
    WriteOptions write;
    bool trim = false;
    int32_t trimLevel = kDefaultTrimLevel;

    // Archive runs. The defaults are the dialog's: replace, and fail on damaged residuals.
    ExistingOutput existing = ExistingOutput::Replace;
    // Damaged residuals, or a residual region cut off or out of order: write the highest
    // level that decodes cleanly.
    bool fallback = false;
    // false: each output's folder is left for the caller to sync once (SyncOutputFolder)
    // after a run that writes many files into it.
    bool syncFolder = true;
    // Called once the picture is ready to be written, before its output file is made; a
    // caller that shows the output path at that moment sets it, and the output is then
    // made only after the decode and the trim.
    std::function<void()> beforeOutput;
    // The output is written but left uncommitted in the result's pending, for the caller
    // to commit with CommitOutput, on another thread while the next pack decodes.
    bool deferCommit = false;

    // Colour of the output: the display bitmap, or the float stage's roll-off or linear.
    ColourMode colour = ColourMode::Display;
    SampleDepth depth = SampleDepth::Eight;
    double kneeClip = ycc::kDefaultKneeClip; // roll-off only

    // The pack's information block in every PNG, JPEG and TIFF (BMP carries none).
    bool metadata = true;
    // An XMP file beside each output of a pack whose block holds anything: OUTPUT.xmp,
    // made, kept or refused as the output is, and committed after it.
    bool sidecar = false;
};

// The sidecar of an output: its name with ".xmp" added.
std::string SidecarPath(const std::string& outputPath);

struct ConvertResult {
    enum class Outcome {
        Written,
        NoContent, // trimmed to nothing: no file written
        Failed,
    };
    Outcome outcome = Outcome::Failed;
    ResolutionLevel level = 0; // the level converted
    int32_t width = 0;         // of the picture written
    int32_t height = 0;
    std::string notice; // something the user should know, such as a lower level than asked
    std::string error;  // the cause, in plain words, when Failed
    // When Failed: the "File Invalid" code, the loader's or 11..16 for a file error (0 for
    // a picture that cannot be built); for a file error also the file it concerns and the
    // system's own explanation.
    int code = 0;
    std::string failedFile;
    std::string systemCause;

    bool outputExists = false; // Failed because ExistingOutput::Keep met a file of the name
    // When residual data is damaged or cut: the highest level that converts cleanly (a
    // fallback converts at it and says so in notice; without one this says what would
    // convert).
    ResolutionLevel cleanLevel = 0;
    std::string fallbackCause; // after a fallback: "the 16Base residual data is damaged"
    PackInfo info; // the pack's information block, for the caller's records

    // Written with ConvertSettings::deferCommit: the complete file under its temporary name.
    std::unique_ptr<OutputFile> pending;
    std::unique_ptr<OutputFile> pendingSidecar; // with ConvertSettings::sidecar
};

// Commits and releases result.pending, then result.pendingSidecar. When that fails the result becomes the failure
// an undeferred conversion would have given, and no file of the output's name changed.
void CommitOutput(ConvertResult& result);

class PackConverter {
public:
    // Reads the pack once (its front part, then the residual regions the level needs),
    // decodes it, trims it if asked and writes outputPath, replacing any file of that
    // name only when the new one is complete. Every failure is a result, running out of
    // memory included: no exception leaves it.
    [[nodiscard]] ConvertResult Convert(const std::string& packPath, const std::string& outputPath,
                                        const ConvertSettings& settings);
    // The same for a pack opened elsewhere, such as a file inside a disc image; origin
    // names it in the output's metadata.
    [[nodiscard]] ConvertResult Convert(PackFile& pack, const std::string& outputPath,
                                        const ConvertSettings& settings, const PackOrigin& origin = {});

    PictureState& State() { return m_state; }

private:
    ConvertResult ConvertLoaded(PackFile& file, const std::string& outputPath, const ConvertSettings& settings,
                                const PackOrigin& origin);
    using LevelDecode = std::function<DecodeStatus(DecodeReporter&)>;
    // Decodes the state's pack at level. Where residual data on the way is damaged or
    // cut, and settings.fallback is set, decodes the highest level below it that decodes
    // cleanly instead, sets level to it and says so in result. The failure otherwise.
    std::optional<ConvertResult> DecodeOrFallBack(const LevelDecode& decode, const ConvertSettings& settings,
                                                  ResolutionLevel& level, ConvertResult& result);
    // The float stage's picture; null when the planes do not fit.
    const uint8_t* ConvertColour(const LevelPlanes& planes, const ConvertSettings& settings);

    PictureState m_state;
    std::vector<uint8_t> m_rows; // scratch rows of the writers
    std::unique_ptr<uint8_t[]> m_samples; // the float stage's output, grown as needed
    int64_t m_nSamplesSize = 0;
};

} // namespace mivo
