// A read-only view of a DibImage whose header has been checked against its length.
#pragma once

#include <cstdint>
#include <optional>

namespace mivo {

struct DibView {
    const uint8_t* bytes = nullptr;
    int32_t size = 0; // the whole DibImage, headers included
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    int32_t pixelOffset = 0; // where the rows start: the header's field, or 54 (RowsAfterHeaders)

    // Null when the header is not a 24-bit one, its rows start inside the headers, it
    // describes more rows than size holds, or a picture of no pixels.
    [[nodiscard]] static std::optional<DibView> Of(const uint8_t* bytes, int32_t size);

    // The same, but with the rows taken to start right after the headers (byte 54)
    // whatever the header's pixel-offset field holds: the trim's rule.
    [[nodiscard]] static std::optional<DibView> RowsAfterHeaders(const uint8_t* bytes, int32_t size);

    // Row y of the picture as displayed, top first: bottom-up storage turned round.
    // width pixels of blue, green, red.
    const uint8_t* DisplayRow(int32_t y) const;

private:
    static std::optional<DibView> WithRowsAt(const uint8_t* bytes, int32_t size, int32_t pixelOffset);
};

} // namespace mivo
