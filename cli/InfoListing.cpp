// The information block as text and as JSON, from one table of the fields.
#include "InfoListing.h"

#include <cstdio>
#include <optional>

namespace mivo::cli {

namespace {

struct Value {
    std::string text;
    bool number = false; // a JSON number rather than a string
};

std::string Version(const InfoVersion& v)
{
    return std::to_string(v.major) + "." + std::to_string(v.minor);
}

// A coded byte by its meaning, or "unknown (N)".
std::string Coded(uint8_t code, std::string_view meaning)
{
    return meaning.empty() ? "unknown (" + std::to_string(code) + ")" : std::string(meaning);
}

std::optional<Value> Text(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    return Value{*text};
}

std::optional<Value> FieldValue(const PackInfo& i, InfoField field)
{
    switch (field) {
    case InfoField::SpecificationVersion:
        return i.specificationVersion ? std::optional<Value>(Value{Version(*i.specificationVersion)}) : std::nullopt;
    case InfoField::SoftwareRelease:
        return i.softwareRelease ? std::optional<Value>(Value{Version(*i.softwareRelease)}) : std::nullopt;
    case InfoField::Magnification:
        return i.magnification ? std::optional<Value>(Value{std::to_string(*i.magnification), true}) : std::nullopt;
    case InfoField::ScanTime:
        return i.scanTime ? std::optional<Value>(Value{FormatInfoTime(*i.scanTime)}) : std::nullopt;
    case InfoField::ModificationTime:
        return i.modificationTime ? std::optional<Value>(Value{FormatInfoTime(*i.modificationTime)}) : std::nullopt;
    case InfoField::Medium:
        return i.medium ? std::optional<Value>(Value{Coded(*i.medium, MediumName(*i.medium))}) : std::nullopt;
    case InfoField::Film: return Text(i.film);
    case InfoField::ScannerVendor: return Text(i.scannerVendor);
    case InfoField::ScannerProduct: return Text(i.scannerProduct);
    case InfoField::FirmwareVersion: return Text(i.firmwareVersion);
    case InfoField::FirmwareDate: return Text(i.firmwareDate);
    case InfoField::SerialNumber: return Text(i.serialNumber);
    case InfoField::PixelSize:
        return i.pixelSize ? std::optional<Value>(Value{FormatPixelSize(*i.pixelSize), true}) : std::nullopt;
    case InfoField::Workstation: return Text(i.workstation);
    case InfoField::CharacterSet:
        return i.characterSet ? std::optional<Value>(Value{Coded(*i.characterSet, CharacterSetName(*i.characterSet))})
                              : std::nullopt;
    case InfoField::Photofinisher: return Text(i.photofinisher);
    case InfoField::SceneBalanceRevision:
        return i.sceneBalanceRevision ? std::optional<Value>(Value{Version(*i.sceneBalanceRevision)}) : std::nullopt;
    case InfoField::SceneBalanceCommand:
        return i.sceneBalanceCommand
                   ? std::optional<Value>(Value{Coded(*i.sceneBalanceCommand, SceneBalanceName(*i.sceneBalanceCommand))})
                   : std::nullopt;
    }
    return std::nullopt;
}

// The stable keys of --json, in the order of InfoField.
constexpr const char* kJsonKeys[kInfoFieldCount] = {
    "specification_version",  "authoring_software_release", "magnification",
    "scan_time",              "modification_time",          "medium",
    "film",                   "scanner_vendor",             "scanner_product",
    "scanner_firmware_version", "scanner_firmware_date",    "scanner_serial_number",
    "scanner_pixel_size_um",  "workstation",                "character_set",
    "photofinisher",          "scene_balance_revision",     "scene_balance_command",
};

InfoField FieldAt(int index)
{
    return static_cast<InfoField>(index);
}

std::string Label(InfoField field)
{
    switch (field) {
    case InfoField::ScanTime: return "scanned";
    case InfoField::ModificationTime: return "modified";
    case InfoField::SoftwareRelease: return "authoring software release";
    default: return std::string(InfoFieldName(field));
    }
}

// Bytes of a valid UTF-8 sequence starting at s[i] (no overlongs, surrogates or values
// past U+10FFFF); 0 for none.
size_t Utf8Length(std::string_view s, size_t i)
{
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    size_t n = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else
        return 0;
    if (i + n > s.size() || b(i + 1) < low || b(i + 1) > high)
        return 0;
    for (size_t k = 2; k < n; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF)
            return 0;
    return n;
}

} // namespace

std::vector<std::string> InfoLines(const PackInfo& info)
{
    std::vector<std::string> lines;
    for (int f = 0; f < kInfoFieldCount; ++f) {
        const InfoField field = FieldAt(f);
        if (field == InfoField::ScannerProduct)
            continue; // on the vendor's line
        std::optional<Value> value = FieldValue(info, field);
        bool flagged = info.Flagged(field);
        std::string label = Label(field);
        if (field == InfoField::ScannerVendor) {
            const std::optional<Value> product = FieldValue(info, InfoField::ScannerProduct);
            if (product)
                value = Value{value ? value->text + " " + product->text : product->text};
            flagged |= info.Flagged(InfoField::ScannerProduct);
            label = "scanner";
        }
        if (!value)
            continue;
        std::string line = "  " + label + ": " + value->text;
        if (field == InfoField::PixelSize)
            line += " µm";
        if (flagged)
            line += " (suspect value)";
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string JsonString(std::string_view bytes)
{
    std::string out = "\"";
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        const size_t n = Utf8Length(bytes, i);
        if (n == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out.append(bytes.substr(i, n));
        }
        i += n;
    }
    return out + "\"";
}

std::vector<std::pair<std::string, std::string>> InfoFieldTexts(const PackInfo& info)
{
    std::vector<std::pair<std::string, std::string>> fields;
    for (int f = 0; f < kInfoFieldCount; ++f)
        if (std::optional<Value> value = FieldValue(info, FieldAt(f)))
            fields.emplace_back(kJsonKeys[f], std::move(value->text));
    return fields;
}

std::string InfoJson(const JsonPack& pack)
{
    std::string out = "{\"path\": " + JsonString(pack.path);
    if (!pack.discImage.empty())
        out += ", \"disc_image\": " + JsonString(pack.discImage) + ", \"inner_path\": " + JsonString(pack.innerPath);
    if (!pack.contents || !pack.info)
        return out + ", \"error\": " + JsonString(pack.error) + "}";
    out += ", \"levels\": [";
    for (const LevelContents& c : pack.contents->levels)
        out += std::string(&c == &pack.contents->levels.front() ? "" : ", ") + JsonString(LevelName(c.level));
    out += "]";
    if (!pack.contents->levels.empty())
        out += ", \"orientation\": " + std::to_string(pack.contents->levels.front().orientation);
    std::string flagged;
    for (int f = 0; f < kInfoFieldCount; ++f) {
        const InfoField field = FieldAt(f);
        if (const std::optional<Value> value = FieldValue(*pack.info, field))
            out += std::string(", \"") + kJsonKeys[f] + "\": " + (value->number ? value->text : JsonString(value->text));
        if (pack.info->Flagged(field))
            flagged += std::string(flagged.empty() ? "\"" : ", \"") + kJsonKeys[f] + "\"";
    }
    return out + ", \"flagged\": [" + flagged + "]}";
}

} // namespace mivo::cli
