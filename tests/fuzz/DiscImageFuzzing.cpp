// The disc image fuzz harness, shared by the fuzz target and the replay test.
#include "DiscImageFuzzing.h"

#include "DiscImage.h"
#include "DiscImages.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace mivo::fuzzing {

namespace {

// A folder for one input's files, named after the process and gone with the input. A
// fuzzing process is often ended in the middle of an input, so each process first removes
// the folders of processes that have ended.
class InputFolder {
public:
    // The static base is set up once per process, so old folders are swept only when the first
    // input arrives.
    InputFolder()
    {
        static const std::filesystem::path base = [] {
            const std::filesystem::path b = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
            std::error_code ec;
            // Errors go into ec instead of being thrown; a folder that cannot be listed just ends
            // the sweep.
            for (std::filesystem::directory_iterator it(b, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                if (name.rfind(kPrefix, 0) != 0)
                    continue;
                char* rest = nullptr;
                const long pid = std::strtol(name.c_str() + std::strlen(kPrefix), &rest, 10);
                // Signal 0 delivers nothing and only asks whether the process exists. ESRCH means
                // it is gone; any other error, such as a lack of permission, keeps the folder. The
                // pid must be positive because zero and negative values address process groups.
                if (pid > 0 && *rest == '\0' && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
                    std::error_code ignored;
                    std::filesystem::remove_all(it->path(), ignored);
                }
            }
            return b;
        }();
        // The name depends on the process alone, so only one InputFolder may exist in a process at
        // a time.
        m_path = base / (kPrefix + std::to_string(::getpid()));
        std::filesystem::create_directories(m_path);
    }
    ~InputFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    InputFolder(const InputFolder&) = delete;
    InputFolder& operator=(const InputFolder&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

private:
    static constexpr const char* kPrefix = "mivo-disc-fuzz-";
    std::filesystem::path m_path;
};

// Puts 16 zero sectors in front and pads the end to a whole sector. With 2048-byte sectors, 3000
// input bytes give 32768 + 3000, rounded up to 18 sectors or 36864 bytes.
std::vector<uint8_t> WholeSectors(std::span<const uint8_t> after16)
{
    constexpr size_t kFront = 16 * testdisc::kUserBytes;
    const size_t sectors = (kFront + after16.size() + testdisc::kUserBytes - 1) / testdisc::kUserBytes;
    std::vector<uint8_t> cooked(sectors * testdisc::kUserBytes, 0);
    std::copy(after16.begin(), after16.end(), cooked.begin() + kFront);
    return cooked;
}

// Reads the file from front to back, then tries two seeks with short reads. The budget is shared
// with the caller, so all files of an image draw on the same amount.
void ReadFile(const DiscImage& image, const DiscFile& f, int64_t& budget)
{
    const auto file = image.OpenFile(f);
    const int64_t length = file->Length();
    std::vector<uint8_t> buffer(65536);
    const auto readSome = [&](int64_t count) {
        count = std::min<int64_t>({count, budget, static_cast<int64_t>(buffer.size())});
        const int64_t n = file->Read(buffer.data(), count);
        // More bytes than asked for could have overrun the buffer, so this counts as a failure of
        // the reader.
        if (n > count)
            std::abort();
        budget -= std::max<int64_t>(n, 0);
        return n;
    };
    while (budget > 0 && readSome(65536) > 0) {
    }
    // For a file shorter than 2000 bytes the target is negative: length 500 gives 250 - 1000 =
    // -750. Seeking before the start is thus tried too.
    file->Seek(length / 2 - 1000, SeekFrom::Start);
    readSome(5000);
    file->Seek(-3, SeekFrom::Current);
    readSome(7);
}

} // namespace

void ReadDiscImage(std::span<const uint8_t> input)
{
    if (input.empty())
        return;
    // Declared before the image, so it is destroyed after it and the files are removed only once
    // the image is closed.
    const InputFolder folder;
    const std::filesystem::path& dir = folder.Path();
    const std::span<const uint8_t> rest = input.subspan(1);
    std::filesystem::path open;
    // The remainder lets every byte value choose a kind; 7, for example, gives 2, the raw Mode 1
    // image.
    switch (input[0] % 5) {
    case 0:
        open = dir / "disc.iso";
        testdisc::WriteBytes(open, WholeSectors(rest));
        break;
    case 1:
        open = dir / "disc.iso";
        testdisc::WriteBytes(open, testdisc::WrapSectors(WholeSectors(rest), testdisc::RawMode::Mode2Form1));
        break;
    case 2:
        open = dir / "disc.iso";
        testdisc::WriteBytes(open, testdisc::WrapSectors(WholeSectors(rest), testdisc::RawMode::Mode1));
        break;
    case 3: {
        const auto nul = std::find(rest.begin(), rest.end(), uint8_t{0});
        const size_t cueBytes = static_cast<size_t>(nul - rest.begin());
        open = dir / "disc.cue";
        testdisc::WriteBytes(open, rest.first(cueBytes));
        // Skips the zero byte that ends the cue sheet. Without one the sheet takes all of rest,
        // and the min keeps the offset at its end, so disc.bin holds just the 16 zero sectors.
        const std::span<const uint8_t> sectors = rest.subspan(std::min(rest.size(), cueBytes + 1));
        testdisc::WriteBytes(dir / "disc.bin", testdisc::WrapSectors(WholeSectors(sectors)));
        break;
    }
    default:
        open = dir / "disc.img";
        testdisc::WriteBytes(open, rest);
        break;
    }
    std::string error;
    const auto image = DiscImage::Open(open.string(), error);
    if (!image) {
        if (error.empty())
            std::abort(); // a failure always says why
        return;
    }
    // 16 MiB for all files together, which with the limit of 256 files bounds the time one input
    // can take.
    int64_t budget = 16 << 20;
    size_t files = 0;
    for (const DiscFile& f : image->Files()) {
        if (++files > 256 || budget <= 0)
            break;
        ReadFile(*image, f, budget);
    }
}

} // namespace mivo::fuzzing
