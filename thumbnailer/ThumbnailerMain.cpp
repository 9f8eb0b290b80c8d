// mivo-thumbnailer: a PNG thumbnail of an image pack, for the desktop's file managers
// (freedesktop thumbnailer convention: mivo-thumbnailer -s SIZE INPUT OUTPUT).
// Desktops run thumbnailers in a sandbox, so it reads no configuration, no environment
// and runs nothing else.
#include "DecodeDriver.h"
#include "ImageWriters.h"
#include "OutputFile.h"
#include "PackLayout.h"
#include "PackReader.h"
#include "ThumbnailFile.h"
#include "ThumbnailScale.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <getopt.h>
#include <string>
#include <string_view>

#ifndef MIVO_VERSION
#define MIVO_VERSION "unknown"
#endif

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int32_t kLargestSize = 1 << 16;

constexpr const char* kUsage = "Usage: mivo-thumbnailer -s SIZE INPUT OUTPUT\n";
constexpr const char* kHelp = R"(Writes a PNG thumbnail of a Photo CD image pack whose longer side is SIZE
pixels, turned as the picture is displayed. Only the stored pictures at the front of
the pack are read: the smallest one whose longer side is at least SIZE, or Base
(768 x 512) when none is; a picture is made smaller, never larger.

  -s, --size SIZE  longer side of the thumbnail in pixels, 1..65536
  -h, --help       print this help
      --version    print the version

The thumbnail is written into OUTPUT itself, once it is made whole. On any failure
no thumbnail is left at OUTPUT (a file made there is removed, one that was there is
left empty) and the exit status is 1 (2 for a usage error).
)";

struct SilentReporter final : mivo::DecodeReporter {
    void Report(std::string_view) override {}
};

int Fail(const std::string& input, const std::string& message)
{
    std::fprintf(stderr, "mivo-thumbnailer: %s: %s\n", input.c_str(), message.c_str());
    return kExitFailed;
}

int UsageError(const std::string& message)
{
    std::fprintf(stderr, "mivo-thumbnailer: %s\n%sTry 'mivo-thumbnailer --help' for more information.\n",
                 message.c_str(), kUsage);
    return kExitUsage;
}

// The front of the pack up to the end of the smallest stored level whose longer side is
// at least size, or all three stored levels.
int64_t FrontNeeded(int32_t size)
{
    if (size <= mivo::LevelStoredSize(mivo::kLevelBase16).width)
        return mivo::kBase16MinLength;
    if (size <= mivo::LevelStoredSize(mivo::kLevelBase4).width)
        return mivo::kBase4MinLength;
    return mivo::kBaseMinLength;
}

int WriteThumbnail(int32_t size, const std::string& input, const std::string& output)
{
    mivo::PictureState state;
    std::string error;
    // The loader picks the level from the length it is shown: the front only.
    if (!mivo::OpenPack(input, state, FrontNeeded(size), error))
        return Fail(input, error);
    SilentReporter reporter;
    const mivo::DecodeStatus status = mivo::DecodeLevel(state, nullptr, reporter);
    if (status != mivo::DecodeStatus::Ok)
        return Fail(input, mivo::DescribeDecodeStatus(status));
    const std::optional<mivo::DibView> picture = mivo::DibView::Of(state.m_pDib.get(), state.m_nDibSize);
    if (!picture)
        return Fail(input, "the picture could not be built");

    const mivo::ThumbnailSize fit = mivo::FitThumbnail(picture->width, picture->height, size);
    std::vector<uint8_t> shrunk;
    std::optional<mivo::DibView> thumbnail = picture;
    if (fit.width != picture->width || fit.height != picture->height) {
        mivo::ShrinkToDib(*picture, fit, shrunk);
        thumbnail = mivo::DibView::Of(shrunk.data(), static_cast<int32_t>(shrunk.size()));
    }

    // The whole PNG in memory first: nothing is written to output unless it can be had
    // whole, and then it goes in at once.
    const std::unique_ptr<mivo::OutputFile> png = mivo::OutputFile::InMemory();
    std::string problem;
    if (!mivo::WritePng(*thumbnail, *png, problem))
        return Fail(output, !problem.empty() ? problem : png->Error().Describe());
    mivo::FileError fileError;
    if (!mivo::WriteIntoFile(output, png->Bytes(), fileError))
        return Fail(output, fileError.Describe());
    return kExitOk;
}

} // namespace

int main(int argc, char** argv)
{
    enum : int { kOptVersion = 256 };
    const option longOptions[] = {
        {"size", required_argument, nullptr, 's'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kOptVersion},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    int32_t size = 0;
    for (;;) {
        const int c = getopt_long(argc, argv, ":s:h", longOptions, nullptr);
        if (c == -1)
            break;
        switch (c) {
        case 's': {
            const std::string_view text = optarg;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
            if (ec != std::errc() || end != text.data() + text.size() || size < 1 || size > kLargestSize)
                return UsageError("--size needs a number from 1 to 65536, not '" + std::string(text) + "'");
            break;
        }
        case 'h': std::printf("%s%s", kUsage, kHelp); return kExitOk;
        case kOptVersion: std::printf("mivo-thumbnailer %s\n", MIVO_VERSION); return kExitOk;
        case ':': return UsageError(std::string(argv[optind - 1]) + " needs a value");
        default: {
            const std::string option = optopt ? std::string("-") + static_cast<char>(optopt) : argv[optind - 1];
            return UsageError("unknown option " + option);
        }
        }
    }
    if (size == 0)
        return UsageError("no --size given");
    // Past a file size limit a write then fails with EFBIG, which is reported and cleaned
    // up, instead of the signal ending the program half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc - optind != 2)
        return UsageError("needs an INPUT pack and an OUTPUT file");
    return WriteThumbnail(size, argv[optind], argv[optind + 1]);
}
