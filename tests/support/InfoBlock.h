// The information block of a test pack, written field by field: every field as the pack
// holds it, so that tests can also write bytes no real block should hold.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mivo::testpack {

struct InfoFields {
    // The major byte of the format version is the signature's last, always 0.
    uint8_t specificationMinor = 0;
    std::array<uint8_t, 2> softwareRelease{}; // major, minor
    uint16_t magnification = 0;
    uint32_t scanTime = 0; // seconds since 1970 UTC
    uint32_t modificationTime = 0;
    uint8_t medium = 0;
    // Texts are written byte for byte, cut at the field's width and padded with `padding`
    // up to it; an empty text leaves the field zero.
    std::string film;          // 20 bytes
    std::string scannerVendor; // 20
    std::string scannerProduct; // 16
    std::string firmwareVersion; // 4
    std::string firmwareDate;    // 8
    std::string serialNumber;    // 20
    uint16_t pixelSizeBcd = 0;   // as stored: 0x1200 is 12.00 µm
    std::string workstation;     // 20
    uint8_t characterSet = 0;
    std::string photofinisher; // 60
    std::array<uint8_t, 2> sceneBalanceRevision{};
    uint8_t sceneBalanceCommand = 0;
    uint8_t padding = ' ';
};

// pack: the pack's bytes from offset 0, at least up to the end of the block (0x8E7).
// Fields left at their defaults leave their bytes as they are.
void WriteInfoBlock(std::span<uint8_t> pack, const InfoFields& info);

// The text fields: mivo-make-pack's option for each, where it lies and how wide it is.
struct InfoText {
    const char* option; // "film", "scanner-vendor", ...
    std::string InfoFields::*member;
    int32_t offset; // in the file
    int32_t width;
};
std::span<const InfoText> InfoTexts();

// "1994-06-15T12:34:56Z" to seconds since 1970; nullopt for any other form or a time
// that four bytes do not hold.
std::optional<uint32_t> ParseIsoTime(std::string_view text);

// "12.00" (two digits, a point, two digits at most each side) to its BCD form 0x1200.
std::optional<uint16_t> ParsePixelSize(std::string_view text);

} // namespace mivo::testpack
