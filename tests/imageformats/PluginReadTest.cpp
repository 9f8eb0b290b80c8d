// QImageReader with the built plugin (found through QT_PLUGIN_PATH, as an installed one
// would be through Qt's plugin folder) against the decode driver.
#include "DriverPictures.h"
#include "InfoBlock.h"
#include "PackLayout.h"
#include "PackWriter.h"
#include "PcdImageHandler.h"
#include "Utf8Check.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <array>
#include <cstring>
#include <map>
#include <random>

namespace {

// Qt reads the plugin path when it first looks for a plugin, after this has run.
const bool kPluginPathSet = qputenv("QT_PLUGIN_PATH", MIVO_PLUGIN_DIR);

using mivo::test::DriverPicture;
using mivo::test::RgbPicture;

// The third value is level * 10 + orientation, 41 for level 4 and orientation 1, so packs that
// differ in either are made from different numbers.
std::vector<uint8_t> PhotoPack(int level, uint8_t orientation)
{
    return mivo::testpack::MakePhotoPack({level, orientation, static_cast<uint32_t>(level * 10 + orientation)}).bytes;
}

// A failed ASSERT returns from this function only, and the calling test carries on. The file is
// closed when it goes out of scope, so its bytes are written out before the caller opens the path.
void WriteFile(const QString& path, std::span<const uint8_t> bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
}

// Mismatching pixels, counted, so a failure says how far off the picture is.
int64_t PixelsDiffering(const QImage& image, const RgbPicture& expected)
{
    // One known format makes a pixel three bytes, whatever format the reader returned. QImage may
    // pad its rows, so each is reached through constScanLine. The image must be at least as large
    // as the expected picture, which is why callers assert the size first.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    int64_t differing = 0;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x)
            differing += std::memcmp(rgb.constScanLine(y) + 3 * x, expected.Row(y) + 3 * x, 3) != 0;
    return differing;
}

struct LevelCase {
    const char* name;
    int highestLevel;
    uint8_t orientation;
    const char* fileName; // the plugin must not need the extension
    // The level of each image: the starting level first, then the others from the smallest up.
    std::array<int, 5> levelOfImage;
};

// Found by GoogleTest through the parameter's namespace. Without it a failing case would be
// printed as raw bytes, pointers included.
void PrintTo(const LevelCase& c, std::ostream* os)
{
    *os << c.name;
}

class PluginReadsEveryLevel : public testing::TestWithParam<LevelCase> {};

TEST_P(PluginReadsEveryLevel, WithTheDriversPixels)
{
    const LevelCase& c = GetParam();
    ASSERT_TRUE(kPluginPathSet);
    ASSERT_TRUE(QImageReader::supportedImageFormats().contains("pcd")) << "plugin not found on QT_PLUGIN_PATH";
    EXPECT_TRUE(QImageReader::supportedMimeTypes().contains("image/x-photo-cd"));
    EXPECT_TRUE(QImageReader::imageFormatsForMimeType("image/x-photo-cd").contains("pcd"));
    const std::vector<uint8_t> pack = PhotoPack(c.highestLevel, c.orientation);
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(c.fileName));
    WriteFile(path, pack);

    QImageReader reader(path);
    ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
    EXPECT_EQ(reader.format(), "pcd");
    EXPECT_EQ(reader.imageCount(), c.highestLevel);
    EXPECT_EQ(reader.currentImageNumber(), 0) << "starts at image 0, the pack's starting level";
    for (int number = 0; number < c.highestLevel; ++number) {
        const int level = c.levelOfImage[static_cast<size_t>(number)];
        SCOPED_TRACE(testing::Message() << "image " << number << ", level " << level);
        const RgbPicture expected = DriverPicture(pack, level);
        ASSERT_FALSE(expected.rgb.empty());
        ASSERT_TRUE(reader.jumpToImage(number));
        EXPECT_EQ(reader.currentImageNumber(), number);
        EXPECT_EQ(reader.size(), QSize(expected.width, expected.height));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        ASSERT_EQ(image.size(), QSize(expected.width, expected.height));
        EXPECT_EQ(PixelsDiffering(image, expected), 0);
    }
    EXPECT_FALSE(reader.jumpToImage(c.highestLevel));
}

INSTANTIATE_TEST_SUITE_P(Packs, PluginReadsEveryLevel,
                         testing::Values(LevelCase{"Level5Upright", 5, 0, "upright", {3, 1, 2, 4, 5}},
                                         LevelCase{"Level5TurnedRight", 5, 1, "turned.pcd", {3, 1, 2, 4, 5}},
                                         LevelCase{"Level4UpsideDown", 4, 2, "IMG0001.PCD", {3, 1, 2, 4}},
                                         LevelCase{"Level3TurnedLeft", 3, 3, "left", {3, 1, 2}},
                                         LevelCase{"Level2", 2, 0, "small.pcd", {2, 1}},
                                         LevelCase{"Level1TurnedRight", 1, 1, "tiny", {1}}),
                         [](const testing::TestParamInfo<LevelCase>& p) { return p.param.name; });

// What a client that never jumps gets, and what one that shows image 0 gets (QML's Image
// does): the starting level, Base for a full pack; the next images follow the order.
TEST(PluginImageOrder, ImageZeroIsWhatAViewerShowsFirst)
{
    const std::vector<uint8_t> pack = PhotoPack(5, 0);
    QByteArray bytes(reinterpret_cast<const char*>(pack.data()), static_cast<qsizetype>(pack.size()));
    const RgbPicture base = DriverPicture(pack, 3);
    const QSize baseSize(base.width, base.height);

    QBuffer plain(&bytes);
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    QImageReader withoutJumping(&plain);
    EXPECT_EQ(withoutJumping.size(), baseSize);
    const QImage first = withoutJumping.read();
    ASSERT_EQ(first.size(), baseSize) << withoutJumping.errorString().toStdString();
    EXPECT_EQ(PixelsDiffering(first, base), 0);

    QBuffer shown(&bytes);
    ASSERT_TRUE(shown.open(QIODevice::ReadOnly));
    QImageReader imageZero(&shown);
    ASSERT_TRUE(imageZero.jumpToImage(0));
    const QImage zero = imageZero.read();
    ASSERT_EQ(zero.size(), baseSize) << imageZero.errorString().toStdString();
    EXPECT_EQ(PixelsDiffering(zero, base), 0);

    // Stepping on walks the same order: Base/16, Base/4, 4Base, 16Base.
    std::vector<QSize> sizes;
    while (imageZero.jumpToNextImage())
        sizes.push_back(imageZero.size());
    EXPECT_EQ(imageZero.currentImageNumber(), 4);
    const std::vector<QSize> expected = {{192, 128}, {384, 256}, {1536, 1024}, {3072, 2048}};
    EXPECT_TRUE(sizes == expected);
}

// The information block as image text: what file dialogs and properties pages show.
struct TextCase {
    const char* name;
    mivo::testpack::InfoFields info;
    std::map<QString, QString> texts; // all of them: any other key is a fault
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

mivo::testpack::InfoFields Filled()
{
    mivo::testpack::InfoFields info;
    info.scanTime = *mivo::testpack::ParseIsoTime("1994-06-15T12:34:56Z");
    info.scannerVendor = "ACME OPTICS";
    info.scannerProduct = "FS 2000";
    info.film = "COLOR NEG 100";
    info.photofinisher = "Corner Lab, Main Street";
    info.medium = 0;
    info.pixelSizeBcd = 0x1200;
    info.serialNumber = "12345";
    return info;
}

std::vector<TextCase> TextCases()
{
    const std::map<QString, QString> filled = {{"Scanned", "1994-06-15T12:34:56Z"},
                                               {"Scanner", "ACME OPTICS FS 2000"},
                                               {"Film", "COLOR NEG 100"},
                                               {"Photofinisher", "Corner Lab, Main Street"}};
    mivo::testpack::InfoFields noLab = Filled();
    noLab.photofinisher.clear();
    mivo::testpack::InfoFields vendorOnly;
    vendorOnly.scannerVendor = "ACME";
    mivo::testpack::InfoFields productOnly;
    productOnly.scannerProduct = "FS 2000";
    productOnly.padding = 0;
    // Fields that name no key of their own give none.
    mivo::testpack::InfoFields otherFields;
    otherFields.serialNumber = "12345";
    otherFields.pixelSizeBcd = 0x1200;
    otherFields.medium = 4;
    // From the disc, so hostile: Latin-1 made UTF-8, XML specials as they are, control
    // bytes (a forged "\n\nKey: value" among them) dropped, runs of spaces made one.
    mivo::testpack::InfoFields hostile;
    hostile.characterSet = 4;
    hostile.film = "Caf\xE9 <&> \"1\"";
    hostile.photofinisher = "Lab\n\nScanned: 2099\x01";
    hostile.scannerVendor = "A   B";
    hostile.scannerProduct = std::string(16, 'P'); // no padding at all
    mivo::testpack::InfoFields undecodable;
    undecodable.characterSet = 6;
    undecodable.film = "\xFF\xFE x";
    return {
        {"EveryKey", Filled(), filled},
        {"NoPhotofinisher", noLab, [&] {
             auto texts = filled;
             texts.erase("Photofinisher");
             return texts;
         }()},
        {"VendorOnly", vendorOnly, {{"Scanner", "ACME"}}},
        {"ProductOnlyZeroPadded", productOnly, {{"Scanner", "FS 2000"}}},
        {"OtherFieldsOnly", otherFields, {}},
        {"Blank", {}, {}},
        {"HostileBytes", hostile,
         {{"Film", QString::fromUtf8("Caf\xC3\xA9 <&> \"1\"")},
          {"Photofinisher", "LabScanned: 2099"},
          {"Scanner", "A B " + QString(16, 'P')}}},
        {"UndecodableBytes", undecodable, {{"Film", QString::fromUtf8("\xEF\xBF\xBD\xEF\xBF\xBD x")}}},
    };
}

class PluginImageText : public testing::TestWithParam<TextCase> {};

TEST_P(PluginImageText, NamesTheMainFieldsOfTheBlock)
{
    const TextCase& c = GetParam();
    ASSERT_TRUE(kPluginPathSet);
    std::vector<uint8_t> pack = PhotoPack(3, 1);
    mivo::testpack::WriteInfoBlock(pack, c.info);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("info.pcd"));
    WriteFile(path, pack);

    QStringList keys;
    for (const auto& entry : c.texts)
        keys.append(entry.first);
    // Before any read: the texts come from the front the size comes from.
    QImageReader reader(path);
    QStringList got = reader.textKeys();
    got.sort();
    EXPECT_EQ(got, keys);
    for (const auto& [key, value] : c.texts)
        EXPECT_EQ(reader.text(key), value) << key.toStdString();

    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    got = image.textKeys();
    got.sort();
    EXPECT_EQ(got, keys);
    for (const auto& [key, value] : c.texts) {
        EXPECT_EQ(image.text(key), value) << key.toStdString();
        EXPECT_TRUE(mivo::test::IsCleanUtf8(image.text(key).toStdString())) << key.toStdString();
    }

    // A scaled read keeps them too.
    QImageReader scaled(path);
    scaled.setScaledSize({50, 70});
    const QImage small = scaled.read();
    ASSERT_FALSE(small.isNull()) << scaled.errorString().toStdString();
    got = small.textKeys();
    got.sort();
    EXPECT_EQ(got, keys);
}

INSTANTIATE_TEST_SUITE_P(Blocks, PluginImageText, testing::ValuesIn(TextCases()),
                         [](const testing::TestParamInfo<TextCase>& p) { return p.param.name; });

// A pack cut right after its smallest level still names its fields: they come from the
// front alone.
TEST(PluginImageTextFromTheFront, KnownForAPackCutShort)
{
    std::vector<uint8_t> pack = PhotoPack(3, 0);
    mivo::testpack::WriteInfoBlock(pack, Filled());
    pack.resize(mivo::kBase16MinLength);
    QByteArray bytes(reinterpret_cast<const char*>(pack.data()), static_cast<qsizetype>(pack.size()));
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    QImageReader reader(&buffer, "pcd");
    EXPECT_EQ(reader.text(QStringLiteral("Film")), QStringLiteral("COLOR NEG 100"));
    EXPECT_EQ(reader.textKeys().size(), 4);
}

// A device that cannot seek, as a pipe or a network reply: the plugin reads it whole.
// endless: zeros follow the bytes for ever, as from a broken producer.
class SequentialBuffer final : public QIODevice {
public:
    explicit SequentialBuffer(QByteArray bytes, bool endless = false) : m_bytes(std::move(bytes)), m_endless(endless) {}
    // Makes QIODevice treat this as a stream: seek() fails and data can only be taken in order.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // Small pieces, as a pipe hands them out.
        const qint64 left = std::max<qint64>(0, m_bytes.size() - m_pos);
        // With 10000 bytes and large requests the pieces are 4096, 4096 and 1808, then 0. In
        // endless mode the third piece is a full 4096: the last 1808 bytes followed by 2288 zeros.
        const qint64 n = std::min({maxSize, m_endless ? qint64{4096} : left, qint64{4096}});
        // In endless mode m_pos runs past the end of the bytes. The clamp to zero above keeps this
        // count from going negative, and the whole piece is then zeros.
        const qint64 copied = std::min(n, left);
        std::memcpy(data, m_bytes.constData() + m_pos, static_cast<size_t>(copied));
        std::memset(data + copied, 0, static_cast<size_t>(n - copied));
        m_pos += n;
        return n;
    }
    // QIODevice requires this override; the device is for reading only, so writing fails.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    bool m_endless;
    // Counts what has been handed out, including the zeros of endless mode.
    qint64 m_pos = 0;
};

TEST(PluginDevices, SequentialAndOffsetDevicesReadLikeFiles)
{
    const std::vector<uint8_t> pack = PhotoPack(4, 1);
    const QByteArray bytes(reinterpret_cast<const char*>(pack.data()), static_cast<qsizetype>(pack.size()));
    const RgbPicture expected = DriverPicture(pack, 4);
    // Index 3 is level 4. The size assertion must come before the pixel comparison, which walks
    // the expected picture's rows. A failed ASSERT leaves only the lambda, so the other devices
    // are still tried.
    const auto readsLevel4 = [&](QIODevice& device, const char* what) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(device.isOpen());
        QImageReader reader(&device, "pcd");
        ASSERT_TRUE(reader.jumpToImage(3));
        const QImage image = reader.read();
        ASSERT_EQ(image.size(), QSize(expected.width, expected.height)) << reader.errorString().toStdString();
        EXPECT_EQ(PixelsDiffering(image, expected), 0);
    };

    SequentialBuffer pipe(bytes);
    pipe.open(QIODevice::ReadOnly);
    readsLevel4(pipe, "pipe");

    // No pack addresses more than 65536 sectors, so an endless stream is read that far.
    SequentialBuffer endless(bytes, true);
    // The stream itself never ends, so this case finishes only if the reading side stops on its
    // own.
    endless.open(QIODevice::ReadOnly);
    readsLevel4(endless, "endless stream");

    // A pack embedded in a larger stream, starting where the device stands.
    QByteArray embedded = QByteArray(5000, 'x') + bytes;
    // The pack's offsets must count from position 5000, not from the start of the buffer. Reading
    // from 0 would find only the filler.
    QBuffer buffer(&embedded);
    buffer.open(QIODevice::ReadOnly);
    ASSERT_TRUE(buffer.seek(5000));
    readsLevel4(buffer, "embedded");
}

TEST(PluginOptions, ScaledSizeScalesTheSmallestLevelThatCoversIt)
{
    const std::vector<uint8_t> pack = PhotoPack(5, 1); // displayed upright: 128 x 192 at level 1
    QByteArray bytes(reinterpret_cast<const char*>(pack.data()), static_cast<qsizetype>(pack.size()));
    struct Case {
        QSize asked;
        int level; // the level whose picture is scaled
    };
    // 100 x 150 fits inside level 1, but 128 x 193 is one row too tall and needs level 2. 300 x
    // 400 exceeds the 256 x 384 of level 2 and so takes level 3. No level is 3000 wide when
    // upright, so the last case falls back to the largest one.
    for (const Case& c : {Case{{100, 150}, 1}, Case{{128, 193}, 2}, Case{{300, 400}, 3}, Case{{600, 800}, 4},
                          Case{{3000, 3000}, 5}}) {
        SCOPED_TRACE(c.level);
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        QImageReader reader(&buffer);
        // No image is jumped to, so the requested size alone has to pick the level.
        reader.setScaledSize(c.asked);
        const QImage image = reader.read();
        ASSERT_EQ(image.size(), c.asked) << reader.errorString().toStdString();

        const RgbPicture level = DriverPicture(pack, c.level);
        // Wraps the driver's pixels without copying them, so level must outlive source. The row
        // length is given because QImage would otherwise assume rows aligned to four bytes.
        const QImage source(level.rgb.data(), level.width, level.height, level.width * 3, QImage::Format_RGB888);
        const QImage expected = source.scaled(c.asked, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Smooth scaling may return another pixel format, so both sides are brought to the same
        // one before they are compared.
        EXPECT_EQ(image.convertToFormat(QImage::Format_RGB888), expected.convertToFormat(QImage::Format_RGB888));
    }
}

TEST(PluginOptions, SizeIsKnownWithoutDecoding)
{
    // The 4Base region lies past the end of the file: that level cannot be decoded, but
    // its size is still told, since the descriptor alone gives it.
    std::vector<uint8_t> pack = PhotoPack(4, 3);
    uint8_t* descriptor = pack.data() + mivo::DescriptorOffset(4);
    descriptor[3] = 0xFF;
    descriptor[4] = 0xFF;
    QByteArray bytes(reinterpret_cast<const char*>(pack.data()), static_cast<qsizetype>(pack.size()));
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    QImageReader reader(&buffer);
    // The reader starts at level 3, whose 768 x 512 picture is turned to 512 x 768 by orientation
    // 3. Level 4 below is twice that in each direction.
    EXPECT_EQ(reader.size(), QSize(512, 768));
    ASSERT_TRUE(reader.jumpToImage(3));
    EXPECT_EQ(reader.size(), QSize(1024, 1536));
    // The jump and the size succeed, and only decoding may fail, with an error to show for it.
    EXPECT_TRUE(reader.read().isNull());
    EXPECT_FALSE(reader.errorString().isEmpty());
}

struct BadCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool signatureSeen; // canRead answers by the signature alone
};

// Each pack carries a single defect, made on its own copy of a good level 3 pack. The signature is
// damaged once in its first byte and once in its eighth, so a check of the beginning alone would
// not pass. TooShort is one byte below the minimum length with the signature intact: canRead
// accepts it, but reading must fail.
std::vector<BadCase> BadPacks()
{
    std::vector<uint8_t> good = PhotoPack(3, 0);
    std::vector<uint8_t> noSignature = good;
    noSignature[mivo::kSignatureOffset] = 'X';
    std::vector<uint8_t> damagedEnd = good;
    damagedEnd[mivo::kSignatureOffset + 7] = 1;
    std::vector<uint8_t> tooShort(good.begin(), good.begin() + mivo::kBase16MinLength - 1);
    return {
        {"NoSignature", noSignature, false},
        {"SignatureDamaged", damagedEnd, false},
        {"TooShort", tooShort, true},
        {"Empty", {}, false},
        {"EndsBeforeSignature", std::vector<uint8_t>(good.begin(), good.begin() + 2050), false},
    };
}

TEST(PluginBadData, FailsWithAnErrorAndNeverTrustsTheName)
{
    QTemporaryDir dir;
    for (const BadCase& c : BadPacks()) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".pcd"));
        WriteFile(path, c.bytes);
        QImageReader probe(path);
        // Makes the reader ignore the .pcd extension, so the answer depends on the bytes alone.
        probe.setDecideFormatFromContent(true);
        EXPECT_EQ(probe.canRead(), c.signatureSeen);

        QImageReader reader(path); // found by its extension
        const QImage image = reader.read();
        EXPECT_TRUE(image.isNull());
        EXPECT_FALSE(reader.errorString().isEmpty());
        // QImageReader may report a failure as zero or as a negative count.
        EXPECT_LE(reader.imageCount(), 0);
    }
}

// Random bytes past the signature's place and past the smallest level: only the content
// can tell that they are no pack, the name says they are one.
TEST(PluginContentCheck, RandomBytesNamedAsAPackAreRefused)
{
    ASSERT_TRUE(kPluginPathSet);
    QTemporaryDir dir;
    std::mt19937 random(20);
    for (const qsizetype size : {qsizetype{4096}, qsizetype{mivo::kBase16MinLength} * 4}) {
        SCOPED_TRACE(size);
        QByteArray bytes(size, 0);
        for (char& byte : bytes)
            byte = static_cast<char>(random());
        const QString path = dir.filePath(QStringLiteral("x.pcd"));
        WriteFile(path, std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size()));

        QImageReader byName(path);
        EXPECT_FALSE(byName.canRead());
        EXPECT_TRUE(byName.read().isNull());
        QImageReader byContent(path);
        byContent.setDecideFormatFromContent(true);
        EXPECT_FALSE(byContent.canRead());

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        mivo::CPcdImageHandler handler;
        handler.setDevice(&file);
        EXPECT_FALSE(handler.canRead());
        EXPECT_EQ(file.pos(), 0) << "canRead looks without reading";
    }
}

// The plugin claims no content but its own, so other formats found by their content stay
// with their readers.
TEST(PluginContentCheck, OtherFormatsWithoutAnExtensionAreLeftToTheirReaders)
{
    ASSERT_TRUE(kPluginPathSet);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture"));
    QImage picture(8, 8, QImage::Format_RGB888);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(QImageWriter(path, "png").write(picture));
    ASSERT_TRUE(QImageReader::supportedImageFormats().contains("pcd")) << "plugin not found on QT_PLUGIN_PATH";

    QImageReader reader(path);
    EXPECT_EQ(reader.format().toStdString(), "png");
    EXPECT_EQ(reader.read().size(), picture.size()) << reader.errorString().toStdString();
}

} // namespace
