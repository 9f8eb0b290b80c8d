// The pack's information block (from byte 2048, after the signature): when, on what and
// from what film the picture was scanned, and by which lab. Read as hostile data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mivo {

// The block's last byte is the scene balance command at 0x8E6.
inline constexpr int32_t kPackInfoEnd = 0x8E7;

enum class InfoField : uint8_t {
    SpecificationVersion,
    SoftwareRelease,
    Magnification,
    ScanTime,
    ModificationTime,
    Medium,
    Film,
    ScannerVendor,
    ScannerProduct,
    FirmwareVersion,
    FirmwareDate,
    SerialNumber,
    PixelSize,
    Workstation,
    CharacterSet,
    Photofinisher,
    SceneBalanceRevision,
    SceneBalanceCommand,
};
inline constexpr int kInfoFieldCount = static_cast<int>(InfoField::SceneBalanceCommand) + 1;

// "scan time", "scanner vendor", ...
std::string_view InfoFieldName(InfoField field);

// Two bytes read as major.minor.
struct InfoVersion {
    uint8_t major = 0;
    uint8_t minor = 0;
    friend bool operator==(const InfoVersion&, const InfoVersion&) = default;
};

// Every field is absent when the block does not know it: a zero number or time, a text of
// spaces or zeros, a pixel size of 00.00. The two coded bytes whose 0 means something
// (the medium, the scene balance command) are present only in a block that holds some
// other field, so that a blank block yields nothing at all. Texts are UTF-8 without
// control characters, whatever the bytes were.
struct PackInfo {
    std::optional<InfoVersion> specificationVersion;
    std::optional<InfoVersion> softwareRelease;
    std::optional<uint16_t> magnification; // the descriptor as stored
    std::optional<uint32_t> scanTime;      // seconds since 1970 UTC
    std::optional<uint32_t> modificationTime;
    std::optional<uint8_t> medium; // MediumName
    std::optional<std::string> film;
    std::optional<std::string> scannerVendor;
    std::optional<std::string> scannerProduct;
    std::optional<std::string> firmwareVersion;
    std::optional<std::string> firmwareDate;
    std::optional<std::string> serialNumber;
    std::optional<uint16_t> pixelSize; // hundredths of a micrometre: 1200 is 12.00 µm
    std::optional<std::string> workstation;
    std::optional<uint8_t> characterSet; // CharacterSetName
    std::optional<std::string> photofinisher;
    std::optional<InfoVersion> sceneBalanceRevision;
    std::optional<uint8_t> sceneBalanceCommand; // SceneBalanceName

    // One bit per InfoField whose bytes held a bad value: a code no table knows (kept as
    // it is), a time before 1990 or in 2106 (kept as it is), a pixel size that is not BCD
    // (then absent), or a text with bytes its character set does not allow or control
    // bytes (replaced or dropped; absent when nothing is left).
    uint32_t flagged = 0;

    [[nodiscard]] bool Flagged(InfoField field) const { return ((flagged >> static_cast<int>(field)) & 1u) != 0; }
    // No field present.
    [[nodiscard]] bool Empty() const;
};

// front: the pack's bytes from offset 0, at least kPackInfoEnd of them (every loaded pack
// buffer holds them); a shorter front gives an empty PackInfo.
[[nodiscard]] PackInfo ReadPackInfo(std::span<const uint8_t> front);

// "colour negative", ..., "synthetic image" for 0..8; "" for another code.
std::string_view MediumName(uint8_t code);
// "neutral and colour balance on", ... for 0..3; "" for another code.
std::string_view SceneBalanceName(uint8_t code);
// "ISO 646 (38 characters)", ..., "ISO 8859-1", "ISO 2022", "other" for 1..6; "" else.
std::string_view CharacterSetName(uint8_t code);

// "1994-06-15T12:34:56Z".
std::string FormatInfoTime(uint32_t secondsSince1970);
// "12.00" for 1200.
std::string FormatPixelSize(uint16_t hundredths);

} // namespace mivo
