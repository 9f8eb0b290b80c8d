// Replays the kept fuzz inputs through the plugin's read path: the pipeline's as packs,
// cut short where the loader decides, and as raw bytes; the loader's as the files they
// describe. Nothing may fault.
#include "PackFuzzing.h"
#include "PcdImageHandler.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

namespace {

// Feeds corpus bytes to the image handler directly, without QImageReader, and checks that the
// outcomes agree with each other. The test has the fuzzing helpers turn each kept input into whole
// files, and ReadEveryImage opens such a file as an in-memory device and reads every image the
// handler counts. A failed read is accepted as long as it leaves an error text. A failed ASSERT in
// ReadEveryImage ends only that file, so the loops go on to the next.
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
    // Runs with the last image current. The result is ignored, since a lopsided target size only
    // has to be survived.
    handler.setOption(QImageIOHandler::ScaledSize, QSize(2000, 3));
    handler.read(&image);
}

TEST(PluginFuzzCorpus, EveryKeptInputReadsCleanly)
{
    const std::string corpus = MIVO_FUZZ_CORPUS;
    const auto pipeline = mivo::fuzzing::ReadCorpus(corpus + "/pipeline");
    const auto loader = mivo::fuzzing::ReadCorpus(corpus + "/loader");
    // An empty corpus would let the loops below pass without reading anything.
    ASSERT_FALSE(pipeline.empty()) << "no inputs in " << corpus << "/pipeline";
    ASSERT_FALSE(loader.empty()) << "no inputs in " << corpus << "/loader";
    for (const auto& [name, input] : pipeline) {
        SCOPED_TRACE("pipeline/" + name);
        for (const std::vector<uint8_t>& variant : mivo::fuzzing::WholeFileVariants(input))
            ReadEveryImage(variant);
    }
    for (const auto& [name, input] : loader) {
        SCOPED_TRACE("loader/" + name);
        ReadEveryImage(mivo::fuzzing::LoaderInputAsFile(input));
    }
}

} // namespace
