// The recent-file list, its menu texts and the INI profile it lives in.
#include "CaseNames.h"
#include "ProfileFile.h"
#include "RecentFileList.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace mivo {
namespace {

// Checks the recent-file list in three settings: the shortening of a path, the order and limit of
// the entries in memory, and their way through an INI file. The path cases form a table that runs
// through one parameterised test. The profile tests share a fixture with its own temporary folder
// and list, and pass the list through WriteList and then Save before they look at the text on
// disk.
struct AbbreviateCase {
    const char* path;
    const char* shown;
};

// GoogleTest finds this overload through the struct's namespace, so a failing case shows its path
// instead of the raw bytes of two pointers.
void PrintTo(const AbbreviateCase& c, std::ostream* os)
{
    *os << c.path;
}

class AbbreviatePathTest : public ::testing::TestWithParam<AbbreviateCase> {};

TEST_P(AbbreviatePathTest, KeepsTheFileNameWithinThirtyCharacters)
{
    const QString shown = AbbreviatePath(QString::fromUtf8(GetParam().path), 30);
    EXPECT_EQ(shown.toStdString(), GetParam().shown);
    EXPECT_LE(shown.size(), 30);
}

// The second result has 27 characters. In the third, keeping "/summer-holiday" would give 34, so
// that folder goes too. In the fifth, "/more" would make 31.
INSTANTIATE_TEST_SUITE_P(
    Paths, AbbreviatePathTest,
    ::testing::Values(AbbreviateCase{"/tmp/a.pcd", "/tmp/a.pcd"},
                      AbbreviateCase{"/home/user/pictures/holiday/beach.pcd", "/home/.../holiday/beach.pcd"},
                      AbbreviateCase{"/home/user/pictures/summer-holiday/beach.pcd", "/home/.../beach.pcd"},
                      AbbreviateCase{"/srv/a-very-long-file-name-of-a-pack-1.pcd", "a-very-long-file-name-of-a-..."},
                      AbbreviateCase{"relative/folder/and/more/folders/x.pcd", "relative/.../folders/x.pcd"}),
    test::NamedBy([](const AbbreviateCase& c) { return c.path; }));

TEST(RecentFileList, KeepsTheNewestFourWithoutDuplicates)
{
    CRecentFileList list(QStringLiteral("Recent File List"), QStringLiteral("File%1"), 4, 30);
    // After "/c" the list is c, b, a. The second "/a" only moves up, giving a, c, b; "/d" fills
    // the fourth place and "/e" pushes "/b" out.
    for (const char* p : {"/a", "/b", "/c", "/a", "/d", "/e"})
        list.Add(QString::fromLatin1(p));
    EXPECT_EQ(list.Entries(), (QStringList{"/e", "/d", "/a", "/c"}));
    list.Remove(1);
    EXPECT_EQ(list.Entries(), (QStringList{"/e", "/a", "/c"}));
}

class ProfileTest : public ::testing::Test {
protected:
    QString Path() const { return dir.filePath(QStringLiteral("mivo.INI")); }
    // A file that cannot be opened reads as empty text, so the comparison fails instead of the
    // test crashing.
    QByteArray Text() const
    {
        QFile file(Path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QTemporaryDir dir;
    CRecentFileList list{QStringLiteral("Recent File List"), QStringLiteral("File%1"), 4, 30};
};

TEST_F(ProfileTest, WritesTheSectionAndKeysAsTheyAreNamed)
{
    {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // File2 is left out on purpose: reading has to go past the gap, and writing numbers the
        // entries afresh from File1.
        file.write("[Settings]\nPreviewPages=1\n\n[Recent File List]\nFile1=/old one.pcd\nFile3=/old three.pcd\n");
    }
    CProfileFile profile(Path());
    ASSERT_TRUE(profile.Load());
    list.ReadList(profile);
    EXPECT_EQ(list.Entries(), (QStringList{"/old one.pcd", "/old three.pcd"}));

    list.Add(QStringLiteral("/new pack.pcd"));
    list.WriteList(profile);
    ASSERT_TRUE(profile.Save());
    EXPECT_EQ(Text().toStdString(), "[Settings]\nPreviewPages=1\n\n[Recent File List]\nFile1=/new pack.pcd\n"
                                    "File2=/old one.pcd\nFile3=/old three.pcd\n\n");

    // A second profile object and a new list show that the entries come back from the disk.
    CProfileFile again(Path());
    ASSERT_TRUE(again.Load());
    CRecentFileList read(QStringLiteral("Recent File List"), QStringLiteral("File%1"), 4, 30);
    read.ReadList(again);
    EXPECT_EQ(read.Entries(), (QStringList{"/new pack.pcd", "/old one.pcd", "/old three.pcd"}));
}

TEST_F(ProfileTest, AShorterListRemovesTheKeysItNoLongerUses)
{
    CProfileFile profile(Path());
    for (const char* p : {"/1", "/2", "/3", "/4"})
        list.Add(QString::fromLatin1(p));
    list.WriteList(profile);
    // The list is newest first, so the two removals take "/4" and "/3". The second WriteList must
    // then clear File3 and File4, which the first one set.
    list.Remove(0);
    list.Remove(0);
    list.WriteList(profile);
    ASSERT_TRUE(profile.Save());
    EXPECT_EQ(Text().toStdString(), "[Recent File List]\nFile1=/2\nFile2=/1\n\n");
}

TEST_F(ProfileTest, MissingFileReadsAsEmptyAndSaveMakesItsFolder)
{
    CProfileFile profile(dir.filePath(QStringLiteral("config/sub/mivo.INI")));
    // Load() reports success for a missing file, so a first start is no error.
    ASSERT_TRUE(profile.Load());
    list.ReadList(profile);
    EXPECT_TRUE(list.Entries().isEmpty());
    list.Add(QStringLiteral("/x.pcd"));
    list.WriteList(profile);
    EXPECT_TRUE(profile.Save());
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("config/sub/mivo.INI"))));
}

} // namespace
} // namespace mivo
