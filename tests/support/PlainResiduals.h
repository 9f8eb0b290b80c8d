// A plain rendering of the residual decoding rules, one bit at a time with no lookup
// shortcuts, for comparison with the decoder: in tests and in the residual fuzz target.
#pragma once

#include "HuffmanResiduals.h"

#include <cstdint>
#include <vector>

namespace mivo::testpack {

// Decodes `region` into `planes` (W x H x 3 / 2 bytes) as AddHuffmanResiduals must,
// with the same messages in the same order.
void PlainDecode(const std::vector<uint8_t>& region, std::vector<uint8_t>& planes, int W, int H, DecodeReporter& rep);

} // namespace mivo::testpack
