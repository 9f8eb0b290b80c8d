// Paths keep the bytes of names that are not UTF-8, and show them as text.
#include "NativePath.h"

#include <gtest/gtest.h>

#include <string>

namespace mivo {
namespace {

// Sends file names as raw bytes through the conversion to a path and back, and checks separately
// how the path is shown. The bytes must survive exactly, even where the shown text has lost them,
// so the two checks can differ for one name.
struct NameCase {
    const char* name;
    QByteArray bytes;
    QString shown;
};

class NativePathTest : public testing::TestWithParam<NameCase> {};

TEST_P(NativePathTest, BytesComeBackAndTextIsShown)
{
    const QString path = PathFromNative(GetParam().bytes);
    EXPECT_EQ(PathToNative(path), GetParam().bytes);
    EXPECT_EQ(DisplayPath(path), GetParam().shown);
}

const QString kBad = QString(QChar(QChar::ReplacementCharacter));

// Each byte that does not decode is shown as one replacement character: the cut sequence of two
// bytes gives two. In the last row four bytes form a valid character and only the fifth is
// replaced.
INSTANTIATE_TEST_SUITE_P(
    Names, NativePathTest,
    testing::Values(NameCase{"Ascii", "/tmp/a b.pcd", QStringLiteral("/tmp/a b.pcd")},
                    NameCase{"Utf8", "/tmp/caf\xC3\xA9-\xF0\x9F\x93\xB7.pcd", QString::fromUtf8("/tmp/caf\xC3\xA9-\xF0\x9F\x93\xB7.pcd")},
                    NameCase{"Latin1Byte", "/tmp/caf\xE9.pcd", "/tmp/caf" + kBad + ".pcd"},
                    NameCase{"CutSequence", "a\xE2\x82", "a" + kBad + kBad},
                    NameCase{"Overlong", "\xC0\xAF", kBad + kBad},
                    NameCase{"EncodedSurrogate", "\xED\xB2\x80", kBad + kBad + kBad},
                    NameCase{"PastUnicode", "\xF4\x90\x80\x80", kBad + kBad + kBad + kBad},
                    NameCase{"SupplementaryThenBadByte", "\xF0\x90\x82\x80\x80", QString::fromUtf8("\xF0\x90\x82\x80") + kBad}),
    [](const testing::TestParamInfo<NameCase>& p) { return std::string(p.param.name); });

} // namespace
} // namespace mivo
