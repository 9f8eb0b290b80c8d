// Reading a manifest back in the tests, with a JSON parser that is not ours, and the
// SHA-256 of a file's bytes straight from OpenSSL.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace mivo::test {

using Json = nlohmann::json;

// Every line of the manifest, parsed; a line that is not JSON, or a file that does not
// end a line, fails the test.
std::vector<Json> ReadManifest(const std::string& path);

// The records of one kind ("run", "pack", "summary"), in order.
std::vector<Json> RecordsOf(const std::vector<Json>& records, const std::string& kind);

std::string Sha256Of(const std::vector<uint8_t>& bytes);

// Lowercase hex of the bytes of text, as "_bytes" values hold them.
std::string Hex(const std::string& text);

} // namespace mivo::test
