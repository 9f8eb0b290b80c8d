// The information block as text and as JSON, from one table of the fields.
#include "InfoListing.h"

#include "JsonObject.h"

#include <cstdio>
#include <optional>

namespace mivo::cli {

namespace {

// One field's finished text, as FieldValue hands it to the listings. InfoLines and InfoFieldTexts
// read only the text; InfoJson also looks at the number mark to choose between a bare literal and
// a string.
struct Value {
    std::string text;
    bool number = false; // a JSON number rather than a string
};

// The parts are joined without padding: major 1 and minor 5 give "1.5", minor 50 gives "1.50".
std::string Version(const InfoVersion& v)
{
    return std::to_string(v.major) + "." + std::to_string(v.minor);
}

// A coded byte by its meaning, or "unknown (N)".
std::string Coded(uint8_t code, std::string_view meaning)
{
    // An empty meaning marks a code without a name. std::to_string widens the byte to an int, so
    // code 7 reads "unknown (7)" and not as a character.
    return meaning.empty() ? "unknown (" + std::to_string(code) + ")" : std::string(meaning);
}

// Only an absent text is left out; one that is present but empty still becomes a Value and so gets
// its line or key.
std::optional<Value> Text(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    return Value{*text};
}

// The one place that turns a field into text, so that the text lines, the manifest's fields and
// the JSON agree. Null means the pack lacks the field, and each caller then leaves it out.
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
        // Marked as a number, so InfoJson writes this text unquoted: it has to stay a valid JSON
        // number. The unit is therefore added in InfoLines and not here.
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
    // A new InfoField without a case above would end here and silently vanish from every listing.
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

// Relies on the enumerators running from 0 without gaps, since the same index also picks the key
// in kJsonKeys.
InfoField FieldAt(int index)
{
    return static_cast<InfoField>(index);
}

// Labels serve the text lines only; rewording one leaves the JSON keys as they are.
std::string Label(InfoField field)
{
    switch (field) {
    case InfoField::ScanTime: return "scanned";
    case InfoField::ModificationTime: return "modified";
    case InfoField::SoftwareRelease: return "authoring software release";
    default: return std::string(InfoFieldName(field));
    }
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
            // Vendor "A" with product "B" gives "scanner: A B"; a product alone gives "scanner:
            // B", and a vendor alone keeps its own value.
            const std::optional<Value> product = FieldValue(info, InfoField::ScannerProduct);
            if (product)
                value = Value{value ? value->text + " " + product->text : product->text};
            // The two share a line, so a doubt about either marks the whole line.
            flagged |= info.Flagged(InfoField::ScannerProduct);
            label = "scanner";
        }
        // Tested only after the scanner's parts are joined, or a product without a vendor would be
        // lost. A flagged field without a value gets no line here.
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

// Uses the JSON keys and keeps vendor and product apart, unlike InfoLines. Numbers come out as
// plain text, and flags are not carried along.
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
    JsonObject o;
    o.Text("path", pack.path);
    if (!pack.discImage.empty())
        o.Text("disc_image", pack.discImage).Text("inner_path", pack.innerPath);
    // RunInfo passes null for both when a pack cannot be opened; the object then ends with the
    // error and has no levels or fields.
    if (!pack.contents || !pack.info)
        return o.Text("error", pack.error).Json();
    std::vector<std::string> levels;
    for (const LevelContents& c : pack.contents->levels)
        levels.emplace_back(LevelName(c.level));
    o.TextList("levels", levels);
    // The first level's orientation stands for the pack; the check is needed because front() on an
    // empty vector is undefined.
    if (!pack.contents->levels.empty())
        o.Number("orientation", pack.contents->levels.front().orientation);
    std::vector<std::string> flagged;
    for (int f = 0; f < kInfoFieldCount; ++f) {
        const InfoField field = FieldAt(f);
        if (const std::optional<Value> value = FieldValue(*pack.info, field))
            value->number ? o.Literal(kJsonKeys[f], value->text) : o.Text(kJsonKeys[f], value->text);
        // Outside the test for a value, so a flagged field is named even when it has no key of its
        // own in the object.
        if (pack.info->Flagged(field))
            flagged.emplace_back(kJsonKeys[f]);
    }
    return o.TextList("flagged", flagged).Json();
}

} // namespace mivo::cli
