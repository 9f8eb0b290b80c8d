// Makes the README's picture of the three colour modes: one part of a pack's Base level
// in display colour, rolled off, and scene-linear (16-bit, half scale) as a colour-
// managed viewer shows it through the linear profile into sRGB. Side by side, left to
// right. Usage: mivo-colour-modes PACK OUT.png [LEFT TOP WIDTH HEIGHT]
#include "ColourProfiles.h"
#include "DecodeDriver.h"
#include "ImageWriters.h"
#include "PackReader.h"
#include "YccToRgb.h"

#include <lcms2.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace mivo;

// The decoder wants a reporter, and this one drops its messages, so only Fail writes to stderr.
struct Silent final : DecodeReporter {
    void Report(std::string_view) override {}
};

// Returns the exit code 1, so that main can report and leave in one statement.
int Fail(const std::string& why)
{
    std::fprintf(stderr, "mivo-colour-modes: %s\n", why.c_str());
    return 1;
}

// Linear 16-bit half-scale samples to 8-bit sRGB, as a colour-managed viewer would.
std::vector<uint8_t> ThroughSrgb(const std::vector<uint16_t>& linear)
{
    // To lcms2 the code 65535 is full scale. Scene value 1.0, stored as 32768, is therefore seen
    // as linear 0.5 and comes out at about 0.735 in sRGB, which is why this panel looks darker
    // than the others. An empty result means that no transform could be made.
    const std::span<const uint8_t> bytes = LinearRec709Profile();
    cmsHPROFILE from = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    cmsHPROFILE to = cmsCreate_sRGBProfile();
    std::vector<uint8_t> out(linear.size());
    // A transform is attempted only with both profiles open; with either one missing the code
    // falls through to the clean-up below.
    cmsHTRANSFORM t =
        from && to ? cmsCreateTransform(from, TYPE_RGB_16, to, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0) : nullptr;
    if (t) {
        // lcms2 counts pixels, not samples, hence the division by 3.
        cmsDoTransform(t, linear.data(), out.data(), static_cast<cmsUInt32Number>(linear.size() / 3));
        cmsDeleteTransform(t);
    } else {
        out.clear();
    }
    if (from)
        cmsCloseProfile(from);
    if (to)
        cmsCloseProfile(to);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    // The four numbers of the part come together or not at all.
    if (argc != 3 && argc != 7)
        return Fail("usage: mivo-colour-modes PACK OUT.png [LEFT TOP WIDTH HEIGHT]");
    int32_t left = 352, top = 0, w = 416, h = 320; // the sun, the sky and the horizon
    if (argc == 7) {
        // atoi turns text that is not a number into 0. For a width or height the range check
        // further down then refuses it.
        left = std::atoi(argv[3]);
        top = std::atoi(argv[4]);
        w = std::atoi(argv[5]);
        h = std::atoi(argv[6]);
    }
    PictureState state;
    std::string error;
    std::unique_ptr<PackFile> file = OpenPack(argv[1], state, -1, error);
    if (!file)
        return Fail(std::string(argv[1]) + ": " + error);
    // The level has to be chosen before DecodeLevel, which works from the state.
    state.m_nLevel = kLevelBase;
    Silent reporter;
    // Each call wraps the pack that is already open instead of opening it again. The wrappers
    // borrow `file`, so it must outlive the decoding.
    const PackOpener reopen = [&file]() -> std::unique_ptr<PackFile> { return std::make_unique<BorrowedPackFile>(*file); };
    LevelPlanes planes;
    // The order matters: the level is decoded first, and BuildLevelPlanes then works from the same
    // state. A failure of the first skips the second.
    if (DecodeLevel(state, reopen, reporter) != DecodeStatus::Ok ||
        BuildLevelPlanes(state, reopen, reporter, planes) != DecodeStatus::Ok)
        return Fail("cannot decode Base");
    // The part can be checked only now, since the picture's size is known once the planes exist.
    // The copying loop below relies on it and does no checks of its own.
    if (left < 0 || top < 0 || w <= 0 || h <= 0 || left + w > planes.width || top + h > planes.height)
        return Fail("the part lies outside the picture");

    // The whole picture is converted, not just the part, so later indexing goes by the full width
    // of the planes.
    const auto count = static_cast<size_t>(planes.width) * planes.height * 3;
    std::vector<uint8_t> rolled(count);
    std::vector<uint16_t> linear(count);
    // The buffer sizes are passed in bytes, so the 16-bit one counts double.
    if (!ConvertYccToRgb(planes.planes, planes.size, planes.orientation, planes.width, planes.height,
                         {RgbEncoding::Rolloff8}, rolled.data(), static_cast<int64_t>(rolled.size())) ||
        !ConvertYccToRgb(planes.planes, planes.size, planes.orientation, planes.width, planes.height,
                         {RgbEncoding::Linear16}, linear.data(), static_cast<int64_t>(linear.size() * 2)))
        return Fail("the float stage refused the planes");
    const std::vector<uint8_t> shown = ThroughSrgb(linear);
    const std::optional<DibView> dib = DibView::Of(state.m_pDib.get(), state.m_nDibSize);
    if (shown.empty() || !dib)
        return Fail("no sRGB transform");

    // Three panels with a gap of dark grey between them.
    constexpr int32_t kGap = 6;
    constexpr uint8_t kGapGrey = 40;
    // With the default part this is 3 * 416 + 2 * 6 = 1260 pixels.
    const int32_t W = 3 * w + 2 * kGap;
    // The strip starts out as gap grey throughout, so the loop writes the panels only and leaves
    // the gaps alone.
    std::vector<uint8_t> strip(static_cast<size_t>(W) * h * 3, kGapGrey);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = strip.data() + static_cast<size_t>(y) * W * 3;
        // DisplayRow counts rows from the top of the picture, as the converted buffers do, so the
        // three panels show the same line.
        const uint8_t* bgr = dib->DisplayRow(top + y) + 3 * left;
        const size_t at = (static_cast<size_t>(top + y) * planes.width + left) * 3;
        for (int32_t x = 0; x < w; ++x) {
            // With the default width the panels begin at columns 0, 422 and 844.
            uint8_t* a = row + 3 * x;
            uint8_t* b = row + 3 * (w + kGap + x);
            uint8_t* c = row + 3 * (2 * (w + kGap) + x);
            for (int ch = 0; ch < 3; ++ch) {
                // The bitmap holds blue, green, red, so channel 0 takes byte 2. The converted
                // buffers are already in RGB order.
                a[ch] = bgr[3 * x + 2 - ch];
                b[ch] = rolled[at + 3 * x + ch];
                c[ch] = shown[at + 3 * x + ch];
            }
        }
    }
    FileError fileError;
    std::unique_ptr<OutputFile> out = OutputFile::Create(argv[2], fileError);
    std::string problem;
    // The steps run in this order and stop at the first failure, so Commit is reached only after a
    // complete PNG has been written.
    if (!out || !WritePng(PictureRows::OfRgb(strip.data(), W, h, SampleDepth::Eight), ColourTag::Srgb, 1, *out,
                          problem) ||
        !out->Commit(fileError))
        return Fail(std::string("cannot write ") + argv[2] + ": " + (problem.empty() ? fileError.Describe() : problem));
    return 0;
}
