// Writing JSON without a library: the manifest needs only flat objects of strings,
// numbers and booleans, and its own rule for names that are not UTF-8.
#include "JsonObject.h"

#include "Utf8.h"

#include <charconv>
#include <cmath>

namespace mivo::cli {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Adds text as a JSON string with its quotes. It does not check the encoding: Text and TextList
// ask IsUtf8 about values first, while keys come through Key unchecked. Bytes from 0x80 up pass
// unchanged.
void AppendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20) {
                out += "\\u00";
                out += kHex[u >> 4];
                out += kHex[u & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace


// Takes digits of either case: "494d" gives the bytes "IM", and empty hex gives true with empty
// bytes. After an odd length bytes is untouched; after a bad digit it holds what was decoded
// before it, so use it only on true.
bool FromHex(std::string_view hex, std::string& bytes)
{
    if (hex.size() % 2 != 0)
        return false;
    bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexValue(hex[i]), low = HexValue(hex[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes += static_cast<char>(high << 4 | low);
    }
    return true;
}

// Leaves the object open after the colon, so each caller must add exactly one value next.
void JsonObject::Key(std::string_view key)
{
    if (!m_members.empty())
        m_members += ',';
    AppendQuoted(m_members, key);
    m_members += ':';
}

JsonObject& JsonObject::Text(std::string_view key, std::string_view value)
{
    if (IsUtf8(value)) {
        Key(key);
        AppendQuoted(m_members, value);
        return *this;
    }
    // The bytes 0x61 0xFF under "path" become "path_bytes":"61ff".
    Key(std::string(key) + "_bytes");
    m_members += '"';
    for (const char c : value) {
        m_members += kHex[static_cast<unsigned char>(c) >> 4];
        m_members += kHex[static_cast<unsigned char>(c) & 0xF];
    }
    m_members += '"';
    return *this;
}

JsonObject& JsonObject::Number(std::string_view key, int64_t value)
{
    Key(key);
    m_members += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::Real(std::string_view key, double value)
{
    Key(key);
    if (!std::isfinite(value)) {
        m_members += "null"; // JSON has no infinities
        return *this;
    }
    char text[32];
    // No precision is given, so 0.1 stays 0.1 and 2.0 becomes 2.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value); // the shortest that reads back
    m_members.append(text, ec == std::errc() ? end : text);
    return *this;
}

JsonObject& JsonObject::Bool(std::string_view key, bool value)
{
    Key(key);
    m_members += value ? "true" : "false";
    return *this;
}

// Copies value's text as it is now; members added to value later do not show up here.
JsonObject& JsonObject::Object(std::string_view key, const JsonObject& value)
{
    Key(key);
    m_members += value.Json();
    return *this;
}

JsonObject& JsonObject::TextList(std::string_view key, const std::vector<std::string>& values)
{
    Key(key);
    m_members += '[';
    for (const std::string& value : values) {
        // Finds the first element by its address, not its content, so two equal texts still get a
        // comma between them.
        if (&value != &values.front())
            m_members += ',';
        if (IsUtf8(value)) {
            AppendQuoted(m_members, value);
            continue;
        }
        m_members += '"';
        for (const char c : value) {
            m_members += kHex[static_cast<unsigned char>(c) >> 4];
            m_members += kHex[static_cast<unsigned char>(c) & 0xF];
        }
        m_members += '"';
    }
    m_members += ']';
    return *this;
}

// The text goes in unquoted and unchecked, so the caller must pass a valid JSON number. It keeps
// "12.00" as written, where Real would give 12.
JsonObject& JsonObject::Literal(std::string_view key, std::string_view number)
{
    Key(key);
    m_members += number;
    return *this;
}

// The braces are added here and not stored, so members can still be added after a call.
std::string JsonObject::Json() const
{
    return "{" + m_members + "}";
}

} // namespace mivo::cli
