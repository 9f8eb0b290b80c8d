/*
 * Reads a JSON Lines file back into parsed records and gives the digests and hex text to compare
 * them with. A line that fails its checks marks the test failed but is still returned, so the
 * lines after it keep their places. The filter by kind then passes over whatever is not an object.
 */
#include "ManifestLines.h"

#include "ImageReadBack.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace mivo::test {

std::vector<Json> ReadManifest(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    std::vector<Json> records;
    if (!text.empty()) {
        EXPECT_EQ(text.back(), '\n') << path << " ends in a half line";
    }
    for (size_t start = 0; start < text.size();) {
        // Without a closing newline find gives npos; min turns that into the end of the text, so a
        // half line is still parsed.
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        Json record = Json::parse(line, nullptr, false);
        EXPECT_FALSE(record.is_discarded()) << "not JSON: " << line;
        EXPECT_TRUE(record.is_object()) << line;
        records.push_back(std::move(record));
        start = end + 1;
    }
    return records;
}

std::vector<Json> RecordsOf(const std::vector<Json>& records, const std::string& kind)
{
    std::vector<Json> found;
    for (const Json& r : records)
        if (r.is_object() && r.value("record", "") == kind)
            found.push_back(r);
    return found;
}

std::string Sha256Of(const std::vector<uint8_t>& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr), 1);
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

std::string Hex(const std::string& text)
{
    std::string hex;
    char two[3];
    for (const char c : text) {
        // Without the cast a negative char widens with its sign: 0xe9 would become ffffffe9, which
        // the buffer cuts to "ff".
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
        hex += two;
    }
    return hex;
}

} // namespace mivo::test
