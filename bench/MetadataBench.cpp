// What metadata costs a 16Base picture: each writer with and without it (written, not
// synced), and the EXIF block and the XMP packet made alone.
#include "ColourProfiles.h"
#include "DibImage.h"
#include "DibView.h"
#include "ImageFormat.h"
#include "ImageMetadata.h"
#include "OutputFile.h"
#include "PackWriter.h"
#include "YccToDib.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

namespace {

using namespace mivo;

// Made once, on the first call, and kept until the process ends, so views into these bytes stay
// valid.
const std::vector<uint8_t>& Dib16Base()
{
    static const std::vector<uint8_t> dib = [] {
        const testpack::Planes p = testpack::MakePhotoPlanes(5, 1);
        // Orientation 0 keeps the width and height of the planes. At 3072 by 2048 the pixels alone
        // take 9216 * 2048 = 18874368 bytes, and kDibPixelOffset leaves room for the header before
        // them.
        std::vector<uint8_t> bytes(static_cast<size_t>(DibSize(p.width, p.height)));
        if (!ConvertYccToDib(p.bytes.data(), static_cast<int32_t>(p.bytes.size()), 0, p.width, p.height,
                             bytes.data(), static_cast<int32_t>(bytes.size()), kDibPixelOffset, DibStride(p.width)))
            std::abort();
        return bytes;
    }();
    return dib;
}

// Every field filled, as a pack with a full information block gives them.
ImageMetadata FullMetadata()
{
    ImageMetadata m;
    m.scanTime = 771683696;
    m.modificationTime = 789015845;
    m.medium = 1;
    m.film = "KODAK EKTACHROME 100";
    m.scannerMake = "ACME Imaging";
    m.scannerModel = "FilmScan 2000";
    m.firmwareVersion = "1.04";
    m.firmwareDate = "06/01/94";
    m.serialNumber = "SN-000123";
    m.pixelSize = 12.00;
    m.workstation = "Imaging Workstation 3";
    // The ampersand and the angle bracket are there on purpose for the XMP packet: XML text cannot
    // hold them as they are, so they need escaping.
    m.photofinisher = "Corner Photo Lab & Sons <60 characters of the lab's name here>";
    m.sceneBalanceRevision = VersionNumber{3, 0};
    m.sceneBalanceCommand = 0;
    m.specificationVersion = VersionNumber{0, 6};
    m.authoringRelease = VersionNumber{2, 1};
    m.sourcePack = "IMG0001.PCD";
    m.sourceDisc = "holiday.iso";
    m.sourceDiscPath = "PHOTO_CD/IMAGES/IMG0001.PCD";
    m.software = SoftwareName();
    m.level = kLevel16Base;
    return m;
}

// Arguments: the format (ImageFormat), and 1 for metadata.
void BM_EncodeImage_16Base(benchmark::State& st)
{
    const auto format = static_cast<ImageFormat>(st.range(0));
    const ImageMetadata metadata = FullMetadata();
    const std::vector<uint8_t>& bytes = Dib16Base();
    const std::optional<DibView> dib = DibView::Of(bytes.data(), static_cast<int32_t>(bytes.size()));
    // The picture keeps a pointer to the view inside the optional, so dib must outlive it.
    OutputPicture picture{PictureRows::OfDib(*dib), ColourTag::Srgb, &*dib};
    // A null pointer means no metadata. Nothing else differs between the two runs of a format, so
    // the gap between their times and sizes is the cost of the metadata.
    picture.metadata = st.range(1) != 0 ? &metadata : nullptr;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "mivo-metadata-bench";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / ("bench" + std::string(FormatExtension(format)))).string();
    // Working memory for the writer, declared outside the loop so that its capacity can carry over
    // from one pass to the next.
    std::vector<uint8_t> rows;
    int64_t written = 0;
    for (auto _ : st) {
        FileError error;
        // Creating the file is part of the measured time, and so is dropping it at the end of the
        // pass.
        std::unique_ptr<OutputFile> out = OutputFile::Create(path, error, ExistingOutput::Replace);
        // The test of out comes first, so a failed Create is not dereferenced.
        if (!out || !EncodeImage(*out, format, picture, WriteOptions{}, rows, error)) {
            // SkipWithError marks the run as failed but does not leave the loop; the break does,
            // and the folder is still removed below.
            st.SkipWithError("cannot write the file");
            break;
        }
        // Read while the file object still exists. The counter shows the size from the last pass,
        // not a sum or a mean.
        written = out->Size();
        // Left uncommitted: the temporary goes with the object, and no sync is timed.
    }
    st.counters["bytes"] = static_cast<double>(written);
    std::filesystem::remove_all(dir);
}

void BM_ExifBlock(benchmark::State& st)
{
    // Filled before the loop, so the time covers building the block and freeing the result, not
    // setting the fields.
    const ImageMetadata metadata = FullMetadata();
    for (auto _ : st)
        benchmark::DoNotOptimize(ExifBlock(metadata, ColourTag::Srgb));
}

void BM_XmpPacket(benchmark::State& st)
{
    const ImageMetadata metadata = FullMetadata();
    for (auto _ : st)
        benchmark::DoNotOptimize(XmpPacket(metadata));
}

} // namespace

// Three formats, each without and with metadata, make six runs. Wall time is used because time
// spent waiting on the file would not show in CPU time.
BENCHMARK(BM_EncodeImage_16Base)
    ->ArgsProduct({{static_cast<int64_t>(ImageFormat::Png), static_cast<int64_t>(ImageFormat::Jpeg),
                    static_cast<int64_t>(ImageFormat::Tiff)},
                   {0, 1}})
    ->ArgNames({"format", "metadata"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ExifBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_XmpPacket)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
