// Joins deflate streams made apart (on several threads) into one stream.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mivo {

// Bytes that OpenDeflateStreamEnd may add.
inline constexpr size_t kDeflateSpliceExtra = 5;

// Turns the complete deflate stream in stream[0, size) into one that a further stream
// may follow: its final block becomes an ordinary one, and an empty stored block brings
// it to a byte boundary, as a sync flush would. The buffer must hold size +
// kDeflateSpliceExtra bytes. Returns the new size, or 0, leaving the bytes as they were,
// when they are not exactly one well-formed deflate stream.
[[nodiscard]] size_t OpenDeflateStreamEnd(uint8_t* stream, size_t size);

// The same for a stream just made by a compressor, whose last bits are padded with 0.
// One of a single block is opened from its header and its last bits alone, without
// walking its codes, so damage inside it goes unnoticed; any other is walked.
[[nodiscard]] size_t OpenFreshDeflateStreamEnd(uint8_t* stream, size_t size);

} // namespace mivo
