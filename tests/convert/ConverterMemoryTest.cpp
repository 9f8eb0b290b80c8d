// A conversion that runs out of memory fails that pack with a result, like any other
// failure, and leaves no file behind; the converter then goes on with the next pack.
// Allocations are made to fail above a size this test sets, through its own operator new.
#include "CaseNames.h"
#include "PackConverter.h"
#include "PackWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include <stdlib.h>

// Every form the code may call, arrays and nothrow included: a sanitizer's runtime
// brings its own of each, and would otherwise take the calls this one does not replace.
namespace {
std::atomic<size_t> g_largestAllocation{SIZE_MAX};

void* Allocate(std::size_t size)
{
    if (size > g_largestAllocation.load(std::memory_order_relaxed))
        return nullptr;
    return std::malloc(size != 0 ? size : 1);
}

void* AllocateOrThrow(std::size_t size)
{
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size)
{
    return AllocateOrThrow(size);
}

void* operator new[](std::size_t size)
{
    return AllocateOrThrow(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}

// GCC sees free() meet memory from operator new once it has inlined the two; here they
// are the same allocator.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace mivo {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMiB = size_t{1} << 20;

struct MemoryCase {
    const char* name;
    size_t largestAllocation;
    ColourMode colour;
    SampleDepth depth;
    ImageFormat format;
    bool trim;
    const char* error;
};

class OutOfMemory : public ::testing::TestWithParam<MemoryCase> {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "mivo-memory-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        g_largestAllocation = SIZE_MAX;
        fs::remove_all(m_dir);
    }
    fs::path m_dir;
};

TEST_P(OutOfMemory, FailsThePackWithAResultAndTheNextPackConverts)
{
    const MemoryCase& c = GetParam();
    static const testpack::PhotoPack pack = testpack::MakePhotoPack({5, 0, 4});
    MemoryPackFile file(pack.bytes);
    ConvertSettings settings;
    settings.colour = c.colour;
    settings.depth = c.depth;
    settings.format = c.format;
    settings.trim = c.trim;
    const std::string output = (m_dir / "out").string();

    PackConverter converter;
    g_largestAllocation = c.largestAllocation;
    ConvertResult failed;
    EXPECT_NO_THROW(failed = converter.Convert(file, output, settings));
    g_largestAllocation = SIZE_MAX;
    EXPECT_EQ(failed.outcome, ConvertResult::Outcome::Failed);
    EXPECT_EQ(failed.error, c.error);
    EXPECT_TRUE(fs::is_empty(m_dir)) << "a temporary or a partial output stayed";

    MemoryPackFile again(pack.bytes);
    const ConvertResult next = converter.Convert(again, output, settings);
    EXPECT_EQ(next.outcome, ConvertResult::Outcome::Written) << next.error;
}

// 16Base: planes of 9 MiB, a bitmap of 18 MiB, 16-bit samples of 36 MiB, float ones of 72.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutOfMemory,
    ::testing::Values(MemoryCase{"float samples", 40 * kMiB, ColourMode::Linear, SampleDepth::Float,
                                 ImageFormat::Tiff, false, "not enough memory to convert it"},
                      MemoryCase{"rolloff samples with the trim", 30 * kMiB, ColourMode::Rolloff, SampleDepth::Sixteen,
                                 ImageFormat::Png, true, "not enough memory to convert it"},
                      MemoryCase{"bitmap", 12 * kMiB, ColourMode::Display, SampleDepth::Eight, ImageFormat::Bmp,
                                 false, "cannot build 16Base: not enough memory for the level"}),
    test::CaseName());

} // namespace
} // namespace mivo
