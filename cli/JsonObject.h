// One JSON object written on one line, as the manifest holds them. A name may hold any
// byte: a string that is not UTF-8 is written under its key with "_bytes" appended, as
// lowercase hex of its bytes ("path_bytes": "494d47ff2e706e67"), so that every line is
// valid JSON and every name comes back exactly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mivo::cli {

class JsonObject {
public:
    JsonObject& Text(std::string_view key, std::string_view value);
    JsonObject& Number(std::string_view key, int64_t value);
    JsonObject& Real(std::string_view key, double value);
    JsonObject& Bool(std::string_view key, bool value);
    JsonObject& Object(std::string_view key, const JsonObject& value);
    // An array of texts; a text that is not UTF-8 goes in as the hex of its bytes.
    JsonObject& TextList(std::string_view key, const std::vector<std::string>& values);
    // A number already written in JSON's form ("12.00").
    JsonObject& Literal(std::string_view key, std::string_view number);
    bool Empty() const { return m_members.empty(); }

    // "{...}"
    std::string Json() const;

private:
    void Key(std::string_view key);

    std::string m_members;
};

// The bytes of a "_bytes" value; false when hex is not an even number of hex digits.
bool FromHex(std::string_view hex, std::string& bytes);

} // namespace mivo::cli
