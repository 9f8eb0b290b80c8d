// mivo-convert on disc images of packs up to 16Base, whose residual regions are read from
// the image by several workers at once: an ISO image of 2048-byte sectors, raw 2352-byte
// Mode 2 Form 1 sectors named .iso, and a cue sheet with its bin. Each writes under
// OUT/IMAGE-NAME/ the same files, byte for byte, as converting the disc's folder does.
#include "CaseNames.h"
#include "ConvertRunner.h"
#include "DiscImages.h"
#include "ImageReadBack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

namespace mivo::test {
namespace {

namespace fs = std::filesystem;
using namespace mivo::testdisc;

// Every file under root, by its path relative to root, with its bytes.
std::map<std::string, std::vector<uint8_t>> Tree(const fs::path& root)
{
    std::map<std::string, std::vector<uint8_t>> files;
    if (!fs::exists(root))
        return files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file())
            files[fs::relative(e.path(), root).generic_string()] = ReadFileBytes(e.path().string());
    }
    return files;
}

class DiscConvert : public ConvertTest {
protected:
    // A disc folder named `name` under src/: four packs of the build's set, the overview
    // pack and a text file, as on a Photo CD.
    fs::path MakeDiscFolder(const std::string& name) const
    {
        const fs::path disc = m_dir / "src" / name;
        fs::create_directories(disc / "PHOTO_CD" / "IMAGES");
        const std::pair<int, int> packs[] = {{4, 0}, {5, 1}, {3, 2}, {1, 3}};
        int n = 0;
        for (const auto& [level, orientation] : packs) {
            char file[32];
            std::snprintf(file, sizeof file, "IMG%04d.PCD", ++n);
            fs::copy_file(Pack(level, orientation), disc / "PHOTO_CD" / "IMAGES" / file);
        }
        fs::copy_file(Pack(1, 0), disc / "PHOTO_CD" / "OVERVIEW.PCD");
        WriteText(disc / "README.TXT", "A disc for the tests.\n");
        return disc;
    }

    std::vector<uint8_t> MakeCookedImage(const fs::path& folder) const
    {
        std::string error;
        const fs::path iso = m_dir / "made.iso";
        EXPECT_TRUE(MakeIso(folder, iso, error)) << error;
        return ReadBytes(iso);
    }
};

struct ImageCase {
    const char* name;
    // Writes the image of the disc "disc" into dir; returns the argument to convert.
    std::function<fs::path(const fs::path& dir, const std::vector<uint8_t>& cooked)> write;
};

void PrintTo(const ImageCase& c, std::ostream* os)
{
    *os << c.name;
}

const ImageCase kImages[] = {
    {"iso",
     [](const fs::path& dir, const std::vector<uint8_t>& cooked) {
         WriteBytes(dir / "disc.iso", cooked);
         return dir / "disc.iso";
     }},
    {"raw_mode2_iso",
     [](const fs::path& dir, const std::vector<uint8_t>& cooked) {
         WriteBytes(dir / "disc.iso", WrapSectors(cooked));
         return dir / "disc.iso";
     }},
    {"cue_bin",
     [](const fs::path& dir, const std::vector<uint8_t>& cooked) {
         WriteBytes(dir / "disc.bin", WrapSectors(cooked));
         WriteText(dir / "disc.cue", CueSheet("disc.bin"));
         return dir / "disc.cue";
     }},
};

class DiscImageConvert : public DiscConvert, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(DiscImageConvert, HigherLevelsOnFourWorkersMatchTheFolder)
{
    const fs::path folder = MakeDiscFolder("disc");
    const std::vector<uint8_t> cooked = MakeCookedImage(folder);
    fs::create_directories(m_dir / "images");
    const fs::path image = GetParam().write(m_dir / "images", cooked);

    const RunResult fromFolder = Run({"-f", "bmp", "-j", "4", "-r", "-o", Path("want"), folder.string()});
    ASSERT_EQ(fromFolder.exitCode, 0) << fromFolder.err;
    const RunResult fromImage = Run({"-f", "bmp", "-j", "4", "-o", Path("got"), image.string()});
    EXPECT_EQ(fromImage.exitCode, 0) << fromImage.err;

    const auto want = Tree(m_dir / "want");
    const auto got = Tree(m_dir / "got");
    ASSERT_EQ(want.size(), 4u);
    EXPECT_TRUE(want.count("disc/PHOTO_CD/IMAGES/IMG0002.bmp"));
    std::vector<std::string> wantNames;
    std::vector<std::string> gotNames;
    for (const auto& [name, bytes] : want)
        wantNames.push_back(name);
    for (const auto& [name, bytes] : got)
        gotNames.push_back(name);
    EXPECT_EQ(gotNames, wantNames);
    for (const auto& [name, bytes] : want) {
        const auto it = got.find(name);
        if (it != got.end()) {
            EXPECT_TRUE(it->second == bytes) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Images, DiscImageConvert, ::testing::ValuesIn(kImages), CaseName());

// Rock Ridge names longer than a directory record holds, of packs and of a folder: each
// pack converts under its whole name, as from the disc's folder.
TEST_F(DiscConvert, LongRockRidgeNamesConvertWhole)
{
    const fs::path folder = m_dir / "src" / "long";
    const std::string sub = "Folder " + std::string(143, 'f');
    fs::create_directories(folder / sub);
    for (const std::string& start : {std::string(96, 'a'), std::string(166, 'b'), std::string(236, 'c'),
                                     std::string(150, 'd') + "_one", std::string(150, 'd') + "_two"}) {
        fs::copy_file(Pack(1, 0), folder / (start + ".pcd"));
        fs::copy_file(Pack(1, 1), folder / sub / (start + ".pcd"));
    }
    std::string error;
    fs::create_directories(m_dir / "images");
    const fs::path image = m_dir / "images" / "long.iso";
    ASSERT_TRUE(MakeIso(folder, image, error, true)) << error;

    const RunResult fromFolder = Run({"-f", "bmp", "-r", "-o", Path("want"), folder.string()});
    ASSERT_EQ(fromFolder.exitCode, 0) << fromFolder.err;
    const RunResult fromImage = Run({"-f", "bmp", "-o", Path("got"), image.string()});
    EXPECT_EQ(fromImage.exitCode, 0) << fromImage.err;
    const auto want = Tree(m_dir / "want");
    const auto got = Tree(m_dir / "got");
    ASSERT_EQ(want.size(), 10u);
    EXPECT_TRUE(want.count("long/" + sub + "/" + std::string(236, 'c') + ".bmp"));
    EXPECT_TRUE(got == want);
}

// A damaged image is one error line and a failed run; nothing is written for it, and the
// packs given beside it still convert.
TEST_F(DiscConvert, DamagedImageIsOneErrorAndTheRestGoesOn)
{
    const fs::path folder = MakeDiscFolder("disc");
    std::vector<uint8_t> cooked = MakeCookedImage(folder);
    cooked.resize(cooked.size() / 2);
    WriteBytes(m_dir / "cut.iso", cooked);

    const RunResult r = Run({"-f", "bmp", "-o", Path("out"), Path("cut.iso"), Pack(3, 0)});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("cut.iso"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("truncated"), std::string::npos) << r.err;
    const auto out = Tree(m_dir / "out");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.begin()->first, "L3O0.bmp");
}

} // namespace
} // namespace mivo::test
