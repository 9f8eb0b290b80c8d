/*
 * Loads a pack from memory, has the decode driver build one level's bitmap, and copies that into
 * unpadded RGB rows; a failed load, decode or bitmap view gives an empty picture.
 */
#include "DriverPictures.h"

#include "DecodeDriver.h"
#include "DibView.h"

namespace mivo::test {

namespace {
struct SilentReporter final : DecodeReporter {
    void Report(std::string_view) override {}
};
} // namespace

RgbPicture DriverPicture(std::span<const uint8_t> pack, int level)
{
    PictureState state;
    MemoryPackFile file(pack);
    // The highest level present is known only once the pack is loaded, so the level is checked
    // here.
    if (LoadImagePack(state, file) != kLoadOk || level > state.m_nMaxLevel)
        return {};
    state.m_nLevel = level;
    SilentReporter reporter;
    const PackOpener reopen = [&] { return std::make_unique<MemoryPackFile>(pack); };
    if (DecodeLevel(state, reopen, reporter) != DecodeStatus::Ok)
        return {};
    const std::optional<DibView> dib = DibView::Of(state.m_pDib.get(), state.m_nDibSize);
    if (!dib)
        return {};
    RgbPicture picture{dib->width, dib->height, std::vector<uint8_t>(static_cast<size_t>(dib->width) * dib->height * 3)};
    for (int32_t y = 0; y < dib->height; ++y) {
        const uint8_t* bgr = dib->DisplayRow(y);
        uint8_t* rgb = picture.rgb.data() + static_cast<size_t>(y) * dib->width * 3;
        for (int32_t x = 0; x < dib->width; ++x) {
            // The bitmap stores blue first: bytes 10, 20, 30 become 30, 20, 10.
            rgb[3 * x] = bgr[3 * x + 2];
            rgb[3 * x + 1] = bgr[3 * x + 1];
            rgb[3 * x + 2] = bgr[3 * x];
        }
    }
    return picture;
}

} // namespace mivo::test
