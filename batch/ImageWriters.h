// The writer of each format. Each writes a whole file into out and returns false when
// the format library fails or out has failed; a library's own complaint goes to problem.
#pragma once

#include "DibView.h"
#include "OutputFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mivo {

// The DibImage bytes unchanged: what the viewer saves.
[[nodiscard]] bool WriteBmp(const DibView& dib, OutputFile& out, std::string& problem);
[[nodiscard]] bool WritePng(const DibView& dib, OutputFile& out, std::string& problem);
// threads: how many may share the compression of this one picture.
[[nodiscard]] bool WritePng(const DibView& dib, int threads, OutputFile& out, std::string& problem);
// Lossless: deflate with horizontal differencing. rows: scratch for one strip of RGB rows.
[[nodiscard]] bool WriteTiff(const DibView& dib, OutputFile& out, std::vector<uint8_t>& rows, std::string& problem);
[[nodiscard]] bool WriteJpeg(const DibView& dib, int quality, OutputFile& out, std::string& problem);

} // namespace mivo
