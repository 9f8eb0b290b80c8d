// Turns fuzzer input into a disc image on disk and reads it the way the converter does.
#pragma once

#include <cstdint>
#include <span>

namespace mivo::fuzzing {

// Input: one byte choosing the kind of image, then its contents.
//   0: sectors 16 on of an image of 2048-byte sectors (the sectors before are zero)
//   1: the same, wrapped into raw Mode 2 Form 1 sectors
//   2: the same, wrapped into raw Mode 1 sectors
//   3: a cue sheet up to the first zero byte, then sectors 16 on of a raw Mode 2 disc.bin
//      beside it
//   4: an image file as it stands
// The image is opened, listed, and each file's bytes read (within bounds).
void ReadDiscImage(std::span<const uint8_t> input);

} // namespace mivo::fuzzing
