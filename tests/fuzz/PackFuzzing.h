// The bodies of the fuzz targets, shared with the test that replays their kept inputs.
// Each returns false when it finds a fault that is not a crash (a broken invariant, a
// disagreement with the plain decoder); the targets then abort.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace mivo::fuzzing {

// Loader. Input: 8 bytes of file length (little-endian), a byte of file faults (the
// forward seek lands elsewhere, the length cannot be told, a read errs or comes up
// short), a byte saying which read, a byte choosing a second, shorter length to load
// into the same state afterwards; then the file's bytes from offset 2048 (signature,
// descriptors, ...). All other bytes of the file read as zero, as in a sparse file.
// After a load, the information block is read from the loaded front too, and where the
// conversion part is built, the metadata made from it goes through the EXIF and XMP
// writers: nothing from a block without fields, else a sound EXIF header and XMP that is
// clean UTF-8 with every element closed.
bool RunLoader(std::span<const uint8_t> input);

// Residual decoder. Input: a layout byte (bit 0: the three-table layout of 16Base),
// width and height selectors, a seed for the planes, the table length (16-bit
// big-endian), the table bytes, then the stream bytes. The planes are small; the
// result must match the plain decoder sample for sample and message for message.
bool RunResidual(std::span<const uint8_t> input);

// Whole pipeline. Input: 7 bytes of the 4Base descriptor, 7 of the 16Base descriptor,
// then the bytes that follow the stored levels (the residual regions, wherever the
// descriptors put them). The stored levels are grey.
std::vector<uint8_t> MakeFuzzPack(std::span<const uint8_t> input);

// Loads the pack and builds every level it offers, checking each picture's size;
// reports are dropped. The pack's information block, blank, must read as empty.
bool DecodeEveryLevel(std::span<const uint8_t> pack);

inline bool RunPipeline(std::span<const uint8_t> input)
{
    return DecodeEveryLevel(MakeFuzzPack(input));
}

// Every file of a corpus folder: name and bytes.
std::vector<std::pair<std::string, std::vector<uint8_t>>> ReadCorpus(const std::string& folder);

// For readers of whole files, from a pipeline input: the input as it stands, its pack
// (MakeFuzzPack), and that pack cut short around each length at which the loader
// decides something.
std::vector<std::vector<uint8_t>> WholeFileVariants(std::span<const uint8_t> input);

// For readers of whole files, from a loader input: the file it describes (its bytes from
// offset 2048, zeros before), as long as its bytes and, where the declared length is
// longer, padded with zeros up to that length but no further than the three stored
// levels and a sector. The file faults are left out: a real file has none.
std::vector<uint8_t> LoaderInputAsFile(std::span<const uint8_t> input);

} // namespace mivo::fuzzing
