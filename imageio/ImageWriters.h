// The writer of each format. Each writes a whole file into out and returns false when
// the format library fails or out has failed; a library's own complaint goes to problem.
#pragma once

#include "ColourProfiles.h"
#include "DecodeDriver.h"
#include "DibView.h"
#include "ImageMetadata.h"
#include "OutputFile.h"
#include "PictureRows.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mivo {

// The DibImage bytes unchanged: what the viewer saves.
[[nodiscard]] bool WriteBmp(const DibView& dib, OutputFile& out, std::string& problem);
// Untagged.
[[nodiscard]] bool WritePng(const DibView& dib, OutputFile& out, std::string& problem);
// threads: how many may share the compression of this one picture.
[[nodiscard]] bool WritePng(const DibView& dib, int threads, OutputFile& out, std::string& problem);
// 8 or 16 bits with the tag's chunks: sRGB with gAMA and cHRM for older readers, or for
// linear iCCP with gAMA 1.0, cHRM and the scale in a tEXt Description. Metadata, when
// given and not blank, adds pHYs, eXIf and the XMP in an iTXt chunk.
[[nodiscard]] bool WritePng(const PictureRows& picture, ColourTag tag, int threads, OutputFile& out,
                            std::string& problem, const ImageMetadata* metadata = nullptr);
// The display pixels of a level's planes, made a band at a time as they are compressed,
// so that no bitmap of the whole picture is needed; tagged like a bitmap's.
[[nodiscard]] bool WritePng(const LevelPlanes& planes, ColourTag tag, int threads, OutputFile& out,
                            std::string& problem, const ImageMetadata* metadata = nullptr);
// Lossless: deflate with horizontal differencing (floating-point differencing for
// float samples where it pays), or uncompressed where deflate does not pay. threads: how
// many may share the compression (the file stays the same). rows: scratch for one
// strip. The tag goes in as an ICC profile, and a linear file's scale as its
// ImageDescription. Metadata adds an EXIF directory and the XMP tag.
[[nodiscard]] bool WriteTiff(const PictureRows& picture, ColourTag tag, int threads, OutputFile& out,
                             std::vector<uint8_t>& rows, std::string& problem,
                             const ImageMetadata* metadata = nullptr);
// The display pixels of a level's planes, made a band at a time as the strips are
// compressed, as for PNG.
[[nodiscard]] bool WriteTiff(const LevelPlanes& planes, ColourTag tag, int threads, OutputFile& out,
                             std::vector<uint8_t>& rows, std::string& problem,
                             const ImageMetadata* metadata = nullptr);
// 8-bit pictures only; the tag goes in as an ICC profile in APP2 markers, metadata as
// APP1 markers of EXIF and XMP.
[[nodiscard]] bool WriteJpeg(const PictureRows& picture, ColourTag tag, int quality, OutputFile& out,
                             std::string& problem, const ImageMetadata* metadata = nullptr);

} // namespace mivo
