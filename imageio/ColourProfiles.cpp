// lcms2 builds the profiles: its own sRGB, and a Rec.709 / D65 matrix profile with a
// gamma-1.0 curve. Both are written as ICC v2.1 (desc, text, curv tags); v2 has no
// profile id, so none is computed.
#include "ColourProfiles.h"

#include <lcms2.h>

#include <vector>

namespace mivo {

namespace {

constexpr double kProfileVersion = 2.1;

// lcms2 dates a profile when it makes it; a fixed date keeps every file of the same
// picture byte for byte the same. Header bytes 24..35: year, month, day, hours,
// minutes, seconds, big-endian 16-bit each.
constexpr int kDateOffset = 24;
constexpr uint16_t kDate[6] = {2000, 1, 1, 0, 0, 0};

void FixDate(std::vector<uint8_t>& bytes)
{
    if (bytes.size() < kDateOffset + sizeof kDate)
        return;
    for (int i = 0; i < 6; ++i) {
        bytes[kDateOffset + 2 * i] = static_cast<uint8_t>(kDate[i] >> 8);
        bytes[kDateOffset + 2 * i + 1] = static_cast<uint8_t>(kDate[i]);
    }
}

bool Describe(cmsHPROFILE profile, const char* description)
{
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    if (!text)
        return false;
    const bool ok = cmsMLUsetASCII(text, "en", "US", description) &&
                    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    cmsMLU* copyright = cmsMLUalloc(nullptr, 1);
    if (!copyright)
        return false;
    const bool ok2 = cmsMLUsetASCII(copyright, "en", "US", "No copyright, use freely") &&
                     cmsWriteTag(profile, cmsSigCopyrightTag, copyright);
    cmsMLUfree(copyright);
    return ok && ok2;
}

std::vector<uint8_t> Save(cmsHPROFILE profile)
{
    std::vector<uint8_t> bytes;
    cmsSetProfileVersion(profile, kProfileVersion);
    cmsUInt32Number size = 0;
    if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (cmsSaveProfileToMem(profile, bytes.data(), &size))
            FixDate(bytes);
        else
            bytes.clear();
    }
    cmsCloseProfile(profile);
    return bytes;
}

std::vector<uint8_t> MakeSrgb()
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    if (!profile)
        return {};
    return Save(profile);
}

std::vector<uint8_t> MakeLinearRec709()
{
    const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE rec709 = {{0.640, 0.330, 1.0}, {0.300, 0.600, 1.0}, {0.150, 0.060, 1.0}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    if (!linear)
        return {};
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &rec709, curves);
    cmsFreeToneCurve(linear);
    if (!profile)
        return {};
    if (!Describe(profile, kLinearProfileName)) {
        cmsCloseProfile(profile);
        return {};
    }
    return Save(profile);
}

} // namespace

ColourTag TagFor(ColourMode mode)
{
    return mode == ColourMode::Linear ? ColourTag::LinearRec709 : ColourTag::Srgb;
}

std::span<const uint8_t> SrgbProfile()
{
    static const std::vector<uint8_t> profile = MakeSrgb();
    return profile;
}

std::span<const uint8_t> LinearRec709Profile()
{
    static const std::vector<uint8_t> profile = MakeLinearRec709();
    return profile;
}

std::span<const uint8_t> ProfileFor(ColourTag tag)
{
    switch (tag) {
    case ColourTag::Srgb: return SrgbProfile();
    case ColourTag::LinearRec709: return LinearRec709Profile();
    case ColourTag::None: break;
    }
    return {};
}

std::string LinearScaleText(SampleDepth depth)
{
    if (depth == SampleDepth::Float)
        return "Scene-linear Rec.709 RGB, D65 white; 1.0 = 100% white (32-bit float, unclipped)";
    return "Scene-linear Rec.709 RGB, D65 white; linear, 1.0 = 32768, 2.0 = 65535 (code = 65535 x L / 2, "
           "clipped to 0..2)";
}

} // namespace mivo
