// The image document without a window: opening, stepping, caching, saving, and what
// it reports when something goes wrong.
#include "CMivoDoc.h"
#include "CaseNames.h"
#include "FakePlatform.h"
#include "HuffmanResiduals.h"
#include "NativePath.h"
#include "PackFiles.h"
#include "PackLayout.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <sys/stat.h>

namespace mivo {
namespace {

using test::ExpectedDib;
using test::FakePlatform;
using test::PhotoPack;

// Drives a real document against packs written to a temporary folder, with a fake platform in
// place of message boxes, file dialogs and the wait cursor. A test writes a pack, opens it, steps
// through levels or saves, then compares the document's bitmap byte for byte with one converted
// from the pack's known planes and looks at what the platform recorded. Each test has its own
// folder, platform and document, so no record carries over. The parameterised fixtures derive from
// this one and add a table of cases.
class DocumentTest : public ::testing::Test {
protected:
    // The members are built before this body runs and destroyed after the destructor's body, so
    // the document's own construction and destruction happen with the previous platform installed,
    // not the fake one.
    DocumentTest() { previous = SetPlatform(&platform); }
    ~DocumentTest() override { SetPlatform(previous); }

    // A failed write is reported but the path is still returned, because gtest's fatal assertions
    // cannot be used in a function that returns a value.
    QString Write(const QString& name, const std::vector<uint8_t>& bytes)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(test::WriteFile(path, bytes)) << path.toStdString();
        return path;
    }

    // Returns a copy, so a picture taken before a step can still be compared after the document
    // has replaced its own.
    std::vector<uint8_t> Picture() const
    {
        const std::span<const uint8_t> dib = doc.GetDibImage();
        return {dib.begin(), dib.end()};
    }

    // A file that cannot be opened gives an empty array, so a save that wrote nothing shows up as
    // a wrong size.
    QByteArray ReadFile(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The header and m_sizeDoc agree, and the picture is the one the pack must show.
    void ExpectShows(const testpack::PhotoPack& pack, int level, uint8_t orientation)
    {
        // Guards the header reads below, which need a bitmap. A failure here leaves only this
        // helper; the calling test goes on.
        ASSERT_TRUE(doc.HasPicture());
        EXPECT_EQ(doc.GetLevel(), level);
        EXPECT_EQ(GetLe32Signed(doc.GetDibImage().data() + kDibWidthField), doc.GetDocSize().cx);
        EXPECT_EQ(GetLe32Signed(doc.GetDibImage().data() + kDibHeightField), doc.GetDocSize().cy);
        EXPECT_TRUE(Picture() == ExpectedDib(pack, level, orientation)) << "level " << level;
    }

    QTemporaryDir dir;
    FakePlatform platform;
    Platform* previous = nullptr;
    CMivoDoc doc;
};

struct OpenCase {
    int highestLevel;
    uint8_t orientation;
    int level;
    int maxLevel;
    CSize size;
};

// gtest finds this function through the argument's type and uses it to describe a failing case.
// The cast to int is needed because a uint8_t would be streamed as a character.
void PrintTo(const OpenCase& c, std::ostream* os)
{
    *os << "highest " << c.highestLevel << ", orientation " << int(c.orientation);
}

class DocumentOpenTest : public DocumentTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(DocumentOpenTest, OpensAtItsStartingLevel)
{
    const OpenCase& c = GetParam();
    const auto& pack = PhotoPack(c.highestLevel, c.orientation);
    const QString path = Write(QStringLiteral("a.pcd"), pack.bytes);
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(doc.GetMaxLevel(), c.maxLevel);
    EXPECT_EQ(doc.GetDocSize(), c.size);
    ExpectShows(pack, c.level, c.orientation);
    EXPECT_EQ(doc.GetTitle(), QStringLiteral("a.pcd"));
    EXPECT_EQ(doc.GetPathName(), QFileInfo(path).absoluteFilePath());
    // Back at 0 means that every wait cursor begun during the open was also ended.
    EXPECT_EQ(platform.waitDepth, 0);
}

// The starting level is 3, or the pack's highest level where that is lower: highest 5 opens at 3,
// highest 2 at 2. Orientations 1 and 3 swap the sides, so level 3 is 512 x 768 there instead of
// 768 x 512.
INSTANTIATE_TEST_SUITE_P(Packs, DocumentOpenTest,
                         ::testing::Values(OpenCase{5, 0, 3, 5, {768, 512}}, OpenCase{4, 0, 3, 4, {768, 512}},
                                           OpenCase{3, 1, 3, 3, {512, 768}}, OpenCase{2, 1, 2, 2, {256, 384}},
                                           OpenCase{1, 3, 1, 1, {128, 192}}),
                         [](const auto& c) {
                             return "Highest" + std::to_string(c.param.highestLevel) + "Orientation" +
                                    std::to_string(c.param.orientation);
                         });

TEST_F(DocumentTest, StepsOneLevelAtATimeAndStopsAtTheLimits)
{
    const auto& pack = PhotoPack(5);
    ASSERT_TRUE(doc.OnOpenDocument(Write(QStringLiteral("a.pcd"), pack.bytes)));
    for (int level : {4, 5}) {
        ASSERT_EQ(doc.LevelUp(), 1);
        ExpectShows(pack, level, 0);
    }
    // Taken after the steps that succeed, so only the refused step below could change the count.
    int calls = platform.waitCalls;
    std::vector<uint8_t> before = Picture();
    EXPECT_EQ(doc.LevelUp(), 0);
    EXPECT_EQ(doc.GetLevel(), 5);
    EXPECT_EQ(platform.waitCalls, calls) << "no wait cursor at the limit";
    EXPECT_TRUE(Picture() == before);

    // Goes down past the level the pack opened at; level 1 is the lowest, and a step from there is
    // refused.
    for (int level : {4, 3, 2, 1}) {
        ASSERT_EQ(doc.LevelDown(), 1);
        ExpectShows(pack, level, 0);
    }
    calls = platform.waitCalls;
    before = Picture();
    EXPECT_EQ(doc.LevelDown(), 0);
    EXPECT_EQ(doc.GetLevel(), 1);
    EXPECT_EQ(platform.waitCalls, calls);
    EXPECT_TRUE(Picture() == before);
    EXPECT_EQ(platform.waitDepth, 0);
    EXPECT_TRUE(platform.messages.empty());
}

// Every change of the picture is announced once, with the new picture already in place;
// a step at the limit and an open that fails announce nothing.
TEST_F(DocumentTest, AnnouncesEachChangeOfThePicture)
{
    std::vector<CSize> announced;
    // The handler reads the size while the signal is being sent, so an announcement made before
    // the new picture was in place would record the old size.
    QObject::connect(&doc, &CMivoDoc::PictureChanged, [&] { announced.push_back(doc.GetDocSize()); });
    const QString portrait = Write(QStringLiteral("p.pcd"), PhotoPack(2, 1).bytes);
    ASSERT_TRUE(doc.OnOpenDocument(portrait));
    EXPECT_EQ(doc.LevelUp(), 0);
    EXPECT_EQ(doc.LevelDown(), 1);
    EXPECT_EQ(doc.LevelDown(), 0);
    EXPECT_FALSE(doc.OnOpenDocument(dir.filePath(QStringLiteral("missing.pcd"))));
    // A hundred zero bytes can be read but are no valid pack: the open returns true, yet the
    // picture is gone, which counts as a change.
    EXPECT_TRUE(doc.OnOpenDocument(Write(QStringLiteral("bad.pcd"), std::vector<uint8_t>(100))));
    EXPECT_TRUE(doc.OnNewDocument());
    // In order: the open at level 2, the step down to level 1, the invalid pack and the new
    // document. The last two leave no picture, hence the empty sizes.
    EXPECT_EQ(announced, (std::vector<CSize>{{256, 384}, {128, 192}, {}, {}}));
}

TEST_F(DocumentTest, BuildsTheHigherLevelsOncePerPack)
{
    const auto& first = PhotoPack(5, 0, 1);
    const QString path = Write(QStringLiteral("first.pcd"), first.bytes);
    ASSERT_TRUE(doc.OnOpenDocument(path));
    ASSERT_EQ(doc.LevelUp(), 1);
    ASSERT_EQ(doc.LevelUp(), 1);
    // With the file gone, only cached planes can give these pictures back.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(doc.LevelDown(), 1);
    ASSERT_EQ(doc.LevelUp(), 1);
    ExpectShows(first, 5, 0);
    // Goes down to level 3 this time, so that level 4 has to come back from its cached planes
    // after both higher levels were left.
    ASSERT_EQ(doc.LevelDown(), 1);
    ASSERT_EQ(doc.LevelDown(), 1);
    ASSERT_EQ(doc.LevelUp(), 1);
    ExpectShows(first, 4, 0);
    EXPECT_TRUE(platform.messages.empty());

    // A new pack reads its own regions into the same plane buffers.
    const uint8_t* planes4 = doc.GetPictureState().m_p4BasePlanes.get();
    const uint8_t* planes5 = doc.GetPictureState().m_p16BasePlanes.get();
    const auto& second = PhotoPack(5, 0, 2);
    ASSERT_TRUE(doc.OnOpenDocument(Write(QStringLiteral("second.pcd"), second.bytes)));
    // The buffers still hold the first pack's planes, so the flag must be down after an open;
    // otherwise the next step up could take the old planes for the new pack's.
    EXPECT_FALSE(doc.GetPictureState().m_b4BaseDone);
    ASSERT_EQ(doc.LevelUp(), 1);
    ExpectShows(second, 4, 0);
    ASSERT_EQ(doc.LevelUp(), 1);
    ExpectShows(second, 5, 0);
    EXPECT_EQ(doc.GetPictureState().m_p4BasePlanes.get(), planes4);
    EXPECT_EQ(doc.GetPictureState().m_p16BasePlanes.get(), planes5);
}

struct SaveCase {
    uint8_t orientation;
    int level;
    CSize size;
    // Headers of 54 bytes plus 3 bytes a pixel: 192 x 128 x 3 + 54 = 73782. Every width in the
    // table gives a row length divisible by 4, so no row padding is added.
    qint64 fileSize;
};

void PrintTo(const SaveCase& c, std::ostream* os)
{
    *os << "level " << c.level << ", orientation " << int(c.orientation);
}

class DocumentSaveTest : public DocumentTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(DocumentSaveTest, SaveWritesThePictureByteForByte)
{
    const SaveCase& c = GetParam();
    const auto& pack = PhotoPack(5, c.orientation);
    const QString packPath = Write(QStringLiteral("a.pcd"), pack.bytes);
    ASSERT_TRUE(doc.OnOpenDocument(packPath));
    // The pack opens at level 3, so at most one of these loops does any work. The fatal assertion
    // also ends the test if a step is refused, where the loop would otherwise go on for ever.
    while (doc.GetLevel() < c.level)
        ASSERT_EQ(doc.LevelUp(), 1);
    while (doc.GetLevel() > c.level)
        ASSERT_EQ(doc.LevelDown(), 1);
    EXPECT_EQ(doc.GetDocSize(), c.size);

    const QString target = dir.filePath(QStringLiteral("out.bmp"));
    ASSERT_TRUE(test::WriteFile(target, {1, 2, 3})); // an older file is replaced whole
    // One answer for one dialog. A second question would get an empty name, the same as a
    // cancelled dialog.
    platform.saveAnswers = {target};
    doc.OnFileSave();
    const QByteArray written = ReadFile(target);
    EXPECT_EQ(written.size(), c.fileSize);
    const std::vector<uint8_t> expected = ExpectedDib(pack, c.level, c.orientation);
    // With both ends of both ranges given, std::equal compares the lengths too, so missing or
    // extra bytes fail as well.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), reinterpret_cast<const uint8_t*>(written.constData()),
                           reinterpret_cast<const uint8_t*>(written.constData()) + written.size()));
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(platform.lastSaveRequest.defaultExtension, QStringLiteral("bmp"));
    EXPECT_EQ(platform.lastSaveRequest.initialName, QStringLiteral("*.bmp"));
    EXPECT_EQ(platform.lastSaveRequest.filter, QStringLiteral("Filter Name (*.bmp)"));
    // The two files are the pack and the saved bitmap.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "no temporary file left behind";

    // Save As behaves alike; neither changes the document's name.
    const QString other = dir.filePath(QStringLiteral("other.bmp"));
    platform.saveAnswers = {other};
    doc.OnFileSaveAs();
    EXPECT_EQ(ReadFile(other), written);
    // Two commands, two dialogs: Save asks for a name too, although the document already has a
    // path.
    EXPECT_EQ(platform.saveAsked, 2);
    EXPECT_EQ(doc.GetTitle(), QStringLiteral("a.pcd"));
    EXPECT_EQ(doc.GetPathName(), QFileInfo(packPath).absoluteFilePath());
}

INSTANTIATE_TEST_SUITE_P(Levels, DocumentSaveTest,
                         ::testing::Values(SaveCase{0, 1, {192, 128}, 73782}, SaveCase{0, 2, {384, 256}, 294966},
                                           SaveCase{0, 3, {768, 512}, 1179702},
                                           SaveCase{0, 4, {1536, 1024}, 4718646},
                                           SaveCase{0, 5, {3072, 2048}, 18874422},
                                           SaveCase{1, 3, {512, 768}, 1179702}, SaveCase{3, 3, {512, 768}, 1179702},
                                           SaveCase{1, 5, {2048, 3072}, 18874422}),
                         [](const auto& c) {
                             return "Level" + std::to_string(c.param.level) + "Orientation" +
                                    std::to_string(c.param.orientation);
                         });

TEST_F(DocumentTest, SaveWithoutPictureAsksNothing)
{
    doc.OnFileSave();
    doc.OnFileSaveAs();
    EXPECT_EQ(platform.saveAsked, 0);
    EXPECT_TRUE(platform.messages.empty());
}

TEST_F(DocumentTest, CancelledSaveWritesNothing)
{
    ASSERT_TRUE(doc.OnOpenDocument(Write(QStringLiteral("a.pcd"), PhotoPack(3).bytes)));
    // No answer is queued, so the dialog returns an empty name, which the document has to take as
    // a cancel.
    doc.OnFileSave();
    EXPECT_EQ(platform.saveAsked, 1);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.pcd")});
}

struct BadTarget {
    const char* name;
    bool makeDirectory; // the target path is an existing folder
};

void PrintTo(const BadTarget& c, std::ostream* os)
{
    *os << c.name;
}

class DocumentSaveFailureTest : public DocumentTest, public ::testing::WithParamInterface<BadTarget> {};

TEST_P(DocumentSaveFailureTest, FailedSaveReportsTheCauseAndKeepsWhatWasThere)
{
    ASSERT_TRUE(doc.OnOpenDocument(Write(QStringLiteral("a.pcd"), PhotoPack(3).bytes)));
    const QString target = dir.filePath(QString::fromLatin1(GetParam().name));
    // Only the folder row prepares anything. In the other row the parent folder "missing" does not
    // exist, so the target cannot be created.
    if (GetParam().makeDirectory) {
        ASSERT_TRUE(QDir(dir.path()).mkpath(target));
    }
    platform.saveAnswers = {target};
    doc.OnFileSave();
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_TRUE(platform.messages[0].text.startsWith(QStringLiteral("Cannot save ") + target + QStringLiteral(": ")))
        << platform.messages[0].text.toStdString();
    // Longer than the prefix alone, so some cause must follow the colon; its wording is left open.
    EXPECT_GT(platform.messages[0].text.size(), (QStringLiteral("Cannot save ") + target + QStringLiteral(": ")).size());
    // isDir is false for a path that does not exist, which is what the row with the missing folder
    // expects. In the other row the folder must have survived the save.
    EXPECT_EQ(QFileInfo(target).isDir(), GetParam().makeDirectory);
    // Lists files only, so the target folder does not count, while a temporary file left in this
    // folder would.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.pcd")});
}

INSTANTIATE_TEST_SUITE_P(Targets, DocumentSaveFailureTest,
                         ::testing::Values(BadTarget{"missing/out.bmp", false}, BadTarget{"folder.bmp", true}),
                         [](const auto& c) { return c.param.makeDirectory ? "TargetIsAFolder" : "FolderMissing"; });

struct InvalidCase {
    const char* name;
    size_t length; // 0: whole pack
    size_t patchOffset;
    uint8_t patchValue;
    int code;
};

void PrintTo(const InvalidCase& c, std::ostream* os)
{
    *os << c.name << ", code " << c.code;
}

class DocumentInvalidTest : public DocumentTest, public ::testing::WithParamInterface<InvalidCase> {};

TEST_P(DocumentInvalidTest, InvalidPackOverValidOneLeavesNoPicture)
{
    const InvalidCase& c = GetParam();
    // A good pack comes first, so that a picture, size or title left over from it would be caught
    // below.
    ASSERT_TRUE(doc.OnOpenDocument(Write(QStringLiteral("good.pcd"), PhotoPack(3).bytes)));
    std::vector<uint8_t> bad = PhotoPack(3).bytes;
    if (c.length)
        bad.resize(c.length);
    // Runs for every row, so the offset must lie within the pack even after it was shortened. The
    // short row just sets byte 0 to 0.
    bad[c.patchOffset] = c.patchValue;
    const QString badPath = Write(QStringLiteral("bad.pcd"), bad);

    EXPECT_TRUE(doc.OnOpenDocument(badPath)) << "the file opened, so the open counts";
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, QStringLiteral("File Invalid %1").arg(c.code));
    EXPECT_EQ(platform.messages[0].icon, MessageIcon::Information);
    EXPECT_FALSE(doc.HasPicture());
    EXPECT_EQ(doc.GetDocSize(), CSize{});
    EXPECT_EQ(doc.GetTitle(), QStringLiteral("bad.pcd"));
    EXPECT_EQ(doc.LevelUp(), 0);
    doc.OnFileSave();
    EXPECT_EQ(platform.saveAsked, 0);
}

// The two signature rows keep the full length and change one byte each, the first of the signature
// and the one 7 further on. They must report different codes, 4 and 5.
INSTANTIATE_TEST_SUITE_P(Packs, DocumentInvalidTest,
                         ::testing::Values(InvalidCase{"short", 45055, 0, 0, 1},
                                           InvalidCase{"signature", 0, kSignatureOffset, 'X', 4},
                                           InvalidCase{"signature end", 0, kSignatureOffset + 7, 1, 5}),
                         test::CaseName());

TEST_F(DocumentTest, FailedOpenKeepsTheOldPackAndItsPath)
{
    // The pack goes up to level 5 and opens at 3, which leaves a level to step up to after the
    // failed open.
    const auto& pack = PhotoPack(5);
    const QString path = Write(QStringLiteral("a.pcd"), pack.bytes);
    ASSERT_TRUE(doc.OnOpenDocument(path));
    const std::vector<uint8_t> before = Picture();
    const QString missing = dir.filePath(QStringLiteral("missing.pcd"));

    EXPECT_FALSE(doc.OnOpenDocument(missing));
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_TRUE(platform.messages[0].text.startsWith(QStringLiteral("Cannot open ") + missing))
        << platform.messages[0].text.toStdString();
    EXPECT_EQ(doc.GetPathName(), QFileInfo(path).absoluteFilePath());
    EXPECT_EQ(doc.GetTitle(), QStringLiteral("a.pcd"));
    EXPECT_TRUE(Picture() == before);
    // The residual data still comes from the pack that is shown.
    ASSERT_EQ(doc.LevelUp(), 1);
    ExpectShows(pack, 4, 0);
}

// What happens to the pack on disk between opening it and stepping up to 4Base.
struct ChangeCase {
    const char* name;
    // A lambda without captures converts to this pointer. It returns void, so fatal assertions are
    // allowed inside, but a failing one leaves only the lambda and the test continues.
    void (*change)(const QString& path);
    bool opensAgain; // a valid pack is there afterwards
};

void PrintTo(const ChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class DocumentChangedPackTest : public DocumentTest, public ::testing::WithParamInterface<ChangeCase> {};

// Reading the residual data from another file would mix two packs in one picture.
TEST_P(DocumentChangedPackTest, LevelStepFailsAndTheDocumentStaysAsItWas)
{
    const auto& pack = PhotoPack(5);
    const QString path = Write(QStringLiteral("a.pcd"), pack.bytes);
    // An older time stamp, so that a rewrite within the same clock tick still shows.
    QFile stamped(path);
    // The file has to be open for its time to be set. ReadWrite keeps the contents, whereas
    // WriteOnly alone would empty the pack.
    ASSERT_TRUE(stamped.open(QIODevice::ReadWrite));
    ASSERT_TRUE(stamped.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000), QFileDevice::FileModificationTime));
    stamped.close();
    // Opened only after the time was set, so that the old stamp is the one the document meets.
    ASSERT_TRUE(doc.OnOpenDocument(path));
    const std::vector<uint8_t> before = Picture();
    const CSize sizeBefore = doc.GetDocSize();
    GetParam().change(path);

    EXPECT_EQ(doc.LevelUp(), 0);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, QStringLiteral("Cannot show 4Base: the pack has changed on disk."));
    EXPECT_EQ(platform.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(doc.GetLevel(), 3);
    EXPECT_EQ(doc.GetDocSize(), sizeBefore);
    EXPECT_TRUE(Picture() == before);
    // A failed step must not mark the level as built, or a later step could show planes that were
    // never filled.
    EXPECT_FALSE(doc.GetPictureState().m_b4BaseDone);
    EXPECT_EQ(platform.waitDepth, 0);
    if (!GetParam().opensAgain)
        return;

    // Opened anew, the pack on disk is the one shown, and its levels can be built.
    ASSERT_TRUE(doc.OnOpenDocument(path));
    ASSERT_EQ(doc.LevelUp(), 1);
    // The rows that leave a valid pack behind write the one with seed 2, so this must be the new
    // pack's picture, not the first one's.
    ExpectShows(PhotoPack(5, 0, 2), 4, 0);
}

// The truncated pack still reaches one sector into the 4Base region, so a check that the region
// merely begins inside the file would not notice the change.
INSTANTIATE_TEST_SUITE_P(
    Changes, DocumentChangedPackTest,
    ::testing::Values(
        ChangeCase{"Removed", [](const QString& p) { ASSERT_TRUE(QFile::remove(p)); }, false},
        ChangeCase{"Truncated", [](const QString& p) { ASSERT_TRUE(QFile(p).resize(k4BaseRegionOffset + kSectorSize)); },
                   false},
        ChangeCase{"ReplacedByAnother",
                   [](const QString& p) {
                       // Written beside the pack and renamed over it, so the path now names a
                       // different file. RewrittenInPlace instead keeps the file and changes its
                       // contents.
                       ASSERT_TRUE(test::WriteFile(p + ".new", PhotoPack(5, 0, 2).bytes));
                       ASSERT_TRUE(std::rename((p + ".new").toLocal8Bit().constData(), p.toLocal8Bit().constData()) == 0);
                   },
                   true},
        ChangeCase{"RewrittenInPlace", [](const QString& p) { ASSERT_TRUE(test::WriteFile(p, PhotoPack(5, 0, 2).bytes)); },
                   true},
        // Opening a pipe would wait for a writer: the step must end at once all the same.
        ChangeCase{"ReplacedByPipe",
                   [](const QString& p) {
                       // mkfifo fails if the name exists, so the pack has to go first.
                       ASSERT_TRUE(QFile::remove(p));
                       ASSERT_EQ(::mkfifo(p.toLocal8Bit().constData(), 0600), 0);
                   },
                   false}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(DocumentTest, DecoderMessagesShowAsWarningsOncePerPack)
{
    std::vector<uint8_t> bytes = PhotoPack(5).bytes;
    bytes[k4BaseRegionOffset + k4BaseStreamOffset] = 0; // the first sync is gone
    ASSERT_TRUE(doc.OnOpenDocument(Write(QStringLiteral("a.pcd"), bytes)));
    EXPECT_EQ(doc.LevelUp(), 1) << "the planes are shown as they stand";
    ASSERT_EQ(platform.messages.size(), 1u);
    // The decoder's text reaches the user unchanged. This conversion reads up to a terminating
    // zero, so the message constants must have one.
    EXPECT_EQ(platform.messages[0].text, QString::fromLatin1(kMsgMakerError.data()));
    EXPECT_EQ(platform.messages[0].icon, MessageIcon::Warning);
    // Down to level 3 and up again: the planes were already built, damage and all, so the second
    // visit to level 4 must not repeat the warning.
    ASSERT_EQ(doc.LevelDown(), 1);
    ASSERT_EQ(doc.LevelUp(), 1);
    EXPECT_EQ(platform.messages.size(), 1u);
}

// Every entry of the three 16Base code tables has length 17: hundreds of "huffman code
// error" messages, then nothing decodes until the planes run out. One box for each kind,
// then one that counts the rest.
TEST_F(DocumentTest, DamagedTableGivesAFewBoxesNotHundreds)
{
    std::vector<uint8_t> bytes = PhotoPack(5).bytes;
    const uint8_t* d = bytes.data() + DescriptorOffset(kLevel16Base);
    // Bytes 3 and 4 of the descriptor give the region's first sector, high byte first: 1 and 2
    // would mean sector 258. The first code table lies at a fixed offset from there.
    size_t at = static_cast<size_t>((d[3] * 256 + d[4]) * kSectorSize + k16BaseTableOffset);
    int entries = 0;
    for (int table = 0; table < 3; ++table) {
        // A table is one byte holding the number of entries less one, then 4 bytes for each entry.
        // A stored 9 means 10 entries, and the next table begins 41 bytes on.
        const int count = bytes[at] + 1;
        for (int i = 0; i < count; ++i)
            bytes[at + 1 + 4 * static_cast<size_t>(i)] = 16; // length 17
        entries += count;
        at += 1 + 4 * static_cast<size_t>(count);
    }
    // Makes sure the damage is large enough for the test to mean something; with a handful of
    // entries, few boxes would prove nothing.
    ASSERT_GT(entries, 100);
    ASSERT_TRUE(doc.OnOpenDocument(Write(QStringLiteral("a.pcd"), bytes)));
    ASSERT_EQ(doc.LevelUp(), 1);
    EXPECT_EQ(platform.messages.size(), 0u) << "4Base is whole";

    ASSERT_EQ(doc.LevelUp(), 1);
    std::vector<QString> texts;
    for (const auto& m : platform.messages) {
        texts.push_back(m.text);
        EXPECT_EQ(m.icon, MessageIcon::Warning);
    }
    // The first code error has a box of its own, so the closing box counts one less than the
    // entries: 300 damaged entries would give 299. The order of the boxes is checked too.
    EXPECT_EQ(texts, (std::vector<QString>{
                         QString::fromLatin1(kMsgCodeError.data()),
                         QString::fromLatin1(kMsgOutLimit.data()),
                         QStringLiteral("%1 more messages of the same kind followed: huffman code error.").arg(entries - 1),
                     }));
    EXPECT_EQ(doc.GetLevel(), 5);
}

// Neither may wait for a writer or read without end; the document keeps its pack.
TEST_F(DocumentTest, PipeAndDeviceAreRefusedAtOnce)
{
    ASSERT_TRUE(doc.OnOpenDocument(Write(QStringLiteral("a.pcd"), PhotoPack(3).bytes)));
    const QString pipe = dir.filePath(QStringLiteral("pipe.pcd"));
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    EXPECT_FALSE(doc.OnOpenDocument(pipe));
    EXPECT_FALSE(doc.OnOpenDocument(QStringLiteral("/dev/zero")));
    ASSERT_EQ(platform.messages.size(), 2u);
    EXPECT_EQ(platform.messages[0].text, QStringLiteral("Cannot open %1: not a regular file (a named pipe)").arg(pipe));
    EXPECT_EQ(platform.messages[1].text, QStringLiteral("Cannot open /dev/zero: not a regular file (a character device)"));
    EXPECT_EQ(doc.GetTitle(), QStringLiteral("a.pcd"));
    EXPECT_TRUE(doc.HasPicture());
}

// A name that is not UTF-8 opens, its residual data is read from it, and its title is
// shown with a replacement character.
TEST_F(DocumentTest, NameThatIsNotUtf8Opens)
{
    // The byte E9 starts a three-byte sequence in UTF-8 and the dot cannot continue it, so the
    // name is invalid. The dot also ends the hex escape, as it is no hex digit.
    const QByteArray name = PathToNative(dir.path()) + "/caf\xE9.pcd";
    const auto& pack = PhotoPack(5);
    {
        // Created from the raw bytes, so that the file's name does not depend on the path
        // conversion being tested.
        FILE* f = std::fopen(name.constData(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(pack.bytes.data(), 1, pack.bytes.size(), f), pack.bytes.size());
        ASSERT_EQ(std::fclose(f), 0);
    }
    ASSERT_TRUE(doc.OnOpenDocument(PathFromNative(name)));
    // The streamed text is evaluated only when the check fails, and then there is a first message
    // to read.
    EXPECT_EQ(platform.messages.size(), 0u) << platform.messages[0].text.toStdString();
    EXPECT_EQ(doc.GetTitle(), QStringLiteral("caf") + QChar(QChar::ReplacementCharacter) + QStringLiteral(".pcd"));
    // The title may lose the odd byte, but the stored path must still give back the exact name on
    // disk.
    EXPECT_EQ(PathToNative(doc.GetPathName()), name);
    ExpectShows(pack, 3, 0);
    ASSERT_EQ(doc.LevelUp(), 1);
    ExpectShows(pack, 4, 0);
}

TEST_F(DocumentTest, NewDocumentFreesThePicture)
{
    ASSERT_TRUE(doc.OnOpenDocument(Write(QStringLiteral("a.pcd"), PhotoPack(3).bytes)));
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_FALSE(doc.HasPicture());
    EXPECT_EQ(doc.GetPictureState().m_pFileBuf, nullptr);
    EXPECT_EQ(doc.GetDocSize(), CSize{});
    EXPECT_EQ(doc.GetTitle(), QStringLiteral("mivo"));
    // With no pack, both steps are refused just as they are at a limit.
    EXPECT_EQ(doc.LevelUp(), 0);
    EXPECT_EQ(doc.LevelDown(), 0);
}

} // namespace
} // namespace mivo
