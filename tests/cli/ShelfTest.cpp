// A shelf of discs: the same packs give the same bytes whatever -j, so that a
// re-conversion can be checked against a manifest; and a shelf spread over GNU parallel,
// each job with a manifest of its own, gives the archive and the records of one run.
#include "CaseNames.h"
#include "ConvertRunner.h"
#include "DiscImages.h"
#include "ImageReadBack.h"
#include "ManifestLines.h"
#include "ProcessRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace mivo::test {
namespace {

namespace fs = std::filesystem;


class Reproducible : public ConvertTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(Reproducible, SamePacksGiveTheSameBytesAtAnyJobs)
{
    std::vector<std::string> packs;
    for (int level = 2; level <= 5; ++level)
        for (int o = 0; o < 2; ++o)
            packs.push_back(Pack(level, o));
    std::map<std::string, std::map<std::string, std::vector<uint8_t>>> trees;
    for (const char* jobs : {"1", "2", "8", ""}) {
        const std::string out = std::string("j") + (*jobs ? jobs : "default");
        std::vector<std::string> args = {"--quiet", "-f", GetParam(), "-o", out};
        if (*jobs)
            args.insert(args.end(), {"-j", jobs});
        args.insert(args.end(), packs.begin(), packs.end());
        ASSERT_EQ(Run(args).exitCode, 0);
        trees[out] = FilesUnder(Path(out));
    }
    ASSERT_EQ(trees["j1"].size(), packs.size());
    for (const auto& [out, files] : trees)
        EXPECT_TRUE(files == trees["j1"]) << out << " differs from -j 1";
}

INSTANTIATE_TEST_SUITE_P(Formats, Reproducible, ::testing::Values("png", "tiff", "jpeg", "bmp"),
                         NamedBy([](const char* f) { return f; }));

bool OnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= folders.size();) {
        const size_t colon = std::min(folders.find(':', start), folders.size());
        const fs::path candidate = fs::path(folders.substr(start, colon - start)) / program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return true;
        start = colon + 1;
    }
    return false;
}

// The pack records of a manifest, each as its JSON text, sorted: one run and jobs side by
// side write them in other orders.
std::vector<std::string> PackLines(const std::vector<Json>& records)
{
    std::vector<std::string> lines;
    for (const Json& r : RecordsOf(records, "pack"))
        lines.push_back(r.dump());
    std::sort(lines.begin(), lines.end());
    return lines;
}

class ParallelShelf : public ConvertTest, public ::testing::WithParamInterface<const char*> {
protected:
    static constexpr int kDiscs = 8;

    // discs/discN.iso, each with two or three packs of the build's set and an overview.
    void MakeShelf()
    {
        fs::create_directories(Path("discs"));
        for (int d = 1; d <= kDiscs; ++d) {
            const fs::path folder = m_dir / ("folder" + std::to_string(d));
            fs::create_directories(folder / "PHOTO_CD" / "IMAGES");
            for (int p = 1; p <= 2 + d % 2; ++p)
                fs::copy_file(Pack(1 + (d + p) % 3, (d * p) % 4),
                              folder / "PHOTO_CD" / "IMAGES" / ("IMG000" + std::to_string(p) + ".PCD"));
            fs::copy_file(Pack(1, 0), folder / "PHOTO_CD" / "OVERVIEW.PCD");
            std::string error;
            ASSERT_TRUE(testdisc::MakeIso(folder, Path("discs/disc" + std::to_string(d) + ".iso"), error)) << error;
        }
    }
};

// As the README spreads a shelf: GNU parallel, four jobs, one disc each, into one archive,
// a manifest per disc, joined at the end.
TEST_P(ParallelShelf, FourJobsGiveTheArchiveAndRecordsOfOneRun)
{
    if (!OnPath("parallel"))
        GTEST_SKIP() << "GNU parallel is not installed";
    MakeShelf();
    std::vector<std::string> single = {"--quiet", "-f", GetParam(), "--manifest", "single.jsonl", "-o", "single"};
    for (int d = 1; d <= kDiscs; ++d)
        single.push_back("discs/disc" + std::to_string(d) + ".iso");
    ASSERT_EQ(Run(single).exitCode, 0);

    fs::create_directories(Path("home/.parallel"));
    WriteFile("home/.parallel/will-cite", {});
    const std::string script = std::string("mkdir -p manifests && parallel -j 4 '") + MIVO_CONVERT +
                               "' --quiet -f " + GetParam() +
                               " --manifest 'manifests/{/.}.jsonl' -o archive {} ::: discs/*.iso"
                               " && cat manifests/*.jsonl > joined.jsonl";
    fs::create_directories(Path("scratch"));
    const ProcessResult shelf = RunProcess({"/bin/sh", "-c", script},
                                           {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + Path("home"), "SHELL=/bin/sh"},
                                           m_dir, Path("scratch"));
    ASSERT_EQ(shelf.exitCode, 0) << shelf.err;

    const auto archive = FilesUnder(Path("archive"));
    EXPECT_EQ(archive.size(), 20U);
    EXPECT_TRUE(archive == FilesUnder(Path("single")));
    const std::vector<Json> joined = ReadManifest(Path("joined.jsonl"));
    EXPECT_EQ(RecordsOf(joined, "run").size(), static_cast<size_t>(kDiscs));
    EXPECT_EQ(RecordsOf(joined, "summary").size(), static_cast<size_t>(kDiscs));
    EXPECT_EQ(PackLines(joined), PackLines(ReadManifest(Path("single.jsonl"))));

    const RunResult check = Run({"--verify", "joined.jsonl", "-o", "archive"});
    EXPECT_EQ(check.exitCode, 0) << check.out;
    EXPECT_EQ(check.summary, "20 fine, 0 changed, 0 missing, 0 not read, 0 bad lines in T s\n");
}

INSTANTIATE_TEST_SUITE_P(Formats, ParallelShelf, ::testing::Values("png", "tiff"),
                         NamedBy([](const char* f) { return f; }));

} // namespace
} // namespace mivo::test
