// Replays the kept fuzz inputs through the plugin's read path: as packs, cut short at
// every place the loader and the driver look, and as raw bytes. Nothing may fault.
#include "PackFuzzing.h"
#include "PackLayout.h"
#include "PcdImageHandler.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

void ReadEveryImage(const std::vector<uint8_t>& bytes)
{
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    mivo::CPcdImageHandler handler;
    handler.setDevice(&buffer);
    handler.canRead();
    const int count = handler.imageCount();
    EXPECT_LE(count, 5);
    QImage image;
    if (count == 0) {
        EXPECT_FALSE(handler.read(&image));
        EXPECT_FALSE(handler.LastError().isEmpty());
        return;
    }
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(handler.jumpToImage(i));
        const QSize size = handler.option(QImageIOHandler::Size).toSize();
        if (handler.read(&image))
            EXPECT_EQ(image.size(), size);
        else
            EXPECT_FALSE(handler.LastError().isEmpty());
    }
    handler.setOption(QImageIOHandler::ScaledSize, QSize(2000, 3));
    handler.read(&image);
}

TEST(PluginFuzzCorpus, EveryKeptInputReadsCleanly)
{
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(MIVO_FUZZ_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        const std::vector<uint8_t> pack = mivo::fuzzing::MakeFuzzPack(input);
        ReadEveryImage(pack);
        ReadEveryImage(input);
        for (const size_t cut : {size_t{2055}, size_t{mivo::kBase16MinLength}, size_t{mivo::kBase4MinLength} - 1,
                                 size_t{mivo::kBaseMinLength}, size_t{mivo::kBaseMinLength} + 3000}) {
            if (cut < pack.size())
                ReadEveryImage(std::vector<uint8_t>(pack.begin(), pack.begin() + static_cast<ptrdiff_t>(cut)));
        }
        ++replayed;
    }
    EXPECT_GT(replayed, 0) << "no inputs found in " << MIVO_FUZZ_CORPUS;
}

} // namespace
