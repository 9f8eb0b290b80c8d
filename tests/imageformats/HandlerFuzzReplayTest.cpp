// Replays the kept fuzz inputs through the plugin's read path: as packs, cut short at
// every place the loader and the driver look, and as raw bytes. Nothing may fault.
#include "PackFuzzing.h"
#include "PcdImageHandler.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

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
    const auto corpus = mivo::fuzzing::ReadCorpus(MIVO_FUZZ_CORPUS);
    ASSERT_FALSE(corpus.empty()) << "no inputs found in " << MIVO_FUZZ_CORPUS;
    for (const auto& [name, input] : corpus) {
        SCOPED_TRACE(name);
        for (const std::vector<uint8_t>& variant : mivo::fuzzing::WholeFileVariants(input))
            ReadEveryImage(variant);
    }
}

} // namespace
