// The file formats a picture can be written as, and writing one.
#pragma once

#include <functional>

#include "DecodeDriver.h"
#include "DibView.h"
#include "FileError.h"
#include "OutputFile.h"
#include "PictureRows.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivo {

enum class ImageFormat { Png, Bmp, Tiff, Jpeg };

// "png", "bmp", "tiff" (or "tif"), "jpeg" (or "jpg"), any letter case.
std::optional<ImageFormat> ParseImageFormat(std::string_view name);
// ".png", ".bmp", ".tif", ".jpg"
std::string_view FormatExtension(ImageFormat format);

inline constexpr int kDefaultJpegQuality = 92;

struct WriteOptions {
    int jpegQuality = kDefaultJpegQuality; // 1..100
    int compressThreads = 1;               // threads that may share one picture's compression
    // When set, asked as each picture is written instead: a batch has more cores free
    // once its last packs are all that is left.
    std::function<int()> compressThreadsNow;
};

enum class ColourTag;
struct ImageMetadata;

// What the writers get: the picture's rows and colour tag, and the display bitmap itself
// when the picture is one (BMP writes its bytes unchanged).
struct OutputPicture {
    PictureRows rows;
    ColourTag tag;
    const DibView* dib = nullptr;
    // For PNG and TIFF only: display pixels made from these while compressing, rows
    // unused but for its size.
    const LevelPlanes* planes = nullptr;
    // Where the picture came from, for PNG, TIFF and JPEG; none is written when null or
    // blank, and BMP never carries any.
    const ImageMetadata* metadata = nullptr;
};

// Writes the picture into out and commits it; rows is the caller's scratch buffer, reused
// from picture to picture. On failure no file of out's name has changed.
[[nodiscard]] bool WriteImage(OutputFile& out, ImageFormat format, const OutputPicture& picture,
                              const WriteOptions& options, std::vector<uint8_t>& rows, FileError& error);

// The same without the commit, for a caller that commits out later (on another thread).
// False, with error set, only when the format cannot encode the picture; a file error
// stays in out for its Commit to report.
[[nodiscard]] bool EncodeImage(OutputFile& out, ImageFormat format, const OutputPicture& picture,
                               const WriteOptions& options, std::vector<uint8_t>& rows, FileError& error);

// The display bitmap, tagged as sRGB where the format carries a tag.
[[nodiscard]] bool WriteImage(OutputFile& out, ImageFormat format, const DibView& dib, const WriteOptions& options,
                std::vector<uint8_t>& rows, FileError& error);

} // namespace mivo
