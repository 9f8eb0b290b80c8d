// Disc images for tests. The raw sector layout and its EDC/ECC follow ECMA-130.
#include "DiscImages.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>

// Builds and checks disc images: 2048-byte blocks become raw 2352-byte sectors with address, EDC
// and P/Q parity, and xorriso turns a folder into an ISO image. WrapSectors fills a sector from
// front to back, because each later field covers earlier ones. Its checksum and parity come from
// one set of lookup tables, which the parity check also uses, though with different arithmetic.
// MakeIso reports failure through its return value and error text, while WrapSectors and the file
// helpers throw.
extern char** environ;

namespace mivo::testdisc {

namespace {

constexpr int kLeadInFrames = 150; // LSN 0 is at 00:02:00

struct GaloisTables {
    std::array<uint8_t, 256> times2{}; // x * alpha in GF(2^8), polynomial 0x11D
    std::array<uint8_t, 256> divide3{}; // y such that y * (alpha + 1) == x
    std::array<uint32_t, 256> edc{};
    std::array<uint8_t, 255> power{}; // alpha^i
    GaloisTables()
    {
        for (int i = 0; i < 256; ++i) {
            // Doubling in the field is a shift, reduced by the polynomial when the top bit falls
            // out: 0x80 becomes 0x100 ^ 0x11D = 0x1D.
            const int j = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
            times2[static_cast<size_t>(i)] = static_cast<uint8_t>(j);
            // i ^ j is i times (alpha + 1). That product differs for every i, so the loop fills
            // all 256 entries.
            divide3[static_cast<size_t>(i ^ j)] = static_cast<uint8_t>(i);
            uint32_t e = static_cast<uint32_t>(i);
            // Advances the checksum by eight bits, lowest bit first, so SectorEdc can take a whole
            // byte per lookup.
            for (int k = 0; k < 8; ++k)
                e = (e >> 1) ^ ((e & 1) ? 0xD8018001u : 0u);
            edc[static_cast<size_t>(i)] = e;
        }
        uint8_t p = 1;
        for (auto& v : power) {
            v = p;
            p = times2[p];
        }
    }
    // Doubles alphaPower times; a power of 0 returns the value unchanged. Only the parity check
    // uses it, which keeps that check apart from the way ComputeParity works.
    uint8_t Multiply(uint8_t a, int alphaPower) const
    {
        uint8_t r = a;
        for (int i = 0; i < alphaPower; ++i)
            r = times2[r];
        return r;
    }
};

const GaloisTables& Tables()
{
    // Built on first use and then shared; initialisation of a local static is thread-safe.
    static const GaloisTables tables;
    return tables;
}

// One parity set (P or Q) over the 2340 bytes after the sync: each major vector gives
// two parity bytes per byte plane.
void ComputeParity(const uint8_t* src, int majorCount, int minorCount, int majorMult, int minorInc, uint8_t* dest)
{
    const GaloisTables& t = Tables();
    const int size = majorCount * minorCount;
    for (int major = 0; major < majorCount; ++major) {
        // The low bit of major picks the byte plane and the rest picks the vector. For Q, with a
        // majorMult of 86, major 3 starts at byte 87.
        int index = (major >> 1) * majorMult + (major & 1);
        uint8_t a = 0;
        uint8_t b = 0;
        for (int minor = 0; minor < minorCount; ++minor) {
            const uint8_t v = src[index];
            index += minorInc;
            // Keeps the Q diagonals inside the block: with a size of 2236, index 2200 steps to
            // 2288 and wraps to 52. P never gets this far, since its last index is 2063 of 2064.
            if (index >= size)
                index -= size;
            a ^= v;
            b ^= v;
            // Doubling after each addition gives earlier bytes higher powers of alpha, while b
            // stays the plain sum.
            a = t.times2[a];
        }
        // Solves for the two parity bytes that make both sums of the code word zero. The second is
        // the first ^ b, which leaves one equation, divided here by alpha + 1.
        a = t.divide3[t.times2[a] ^ b];
        dest[major] = a;
        dest[major + majorCount] = static_cast<uint8_t>(a ^ b);
    }
}

void PutMsf(uint8_t* header, int64_t lsn)
{
    const int64_t frames = lsn + kLeadInFrames;
    // Packs two decimal digits into a byte. LSN 16 is frame 166, or 00:02:16, and its last byte is
    // 0x16.
    auto bcd = [](int64_t v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); };
    header[0] = bcd(frames / (60 * 75));
    header[1] = bcd((frames / 75) % 60);
    header[2] = bcd(frames % 75);
}

} // namespace

uint32_t SectorEdc(std::span<const uint8_t> bytes)
{
    const GaloisTables& t = Tables();
    uint32_t edc = 0;
    for (uint8_t v : bytes)
        edc = (edc >> 8) ^ t.edc[(edc ^ v) & 0xFF];
    return edc;
}

// Sectors are numbered from LSN 0 in input order. Input that is not a multiple of the block size
// throws, and empty input gives an empty image.
std::vector<uint8_t> WrapSectors(std::span<const uint8_t> cooked, RawMode mode)
{
    if (cooked.size() % kUserBytes != 0)
        throw std::invalid_argument("WrapSectors: not whole sectors");
    const size_t count = cooked.size() / kUserBytes;
    // The zero fill matters: the reserved bytes after the Mode 1 EDC and the zero subheader fields
    // are never written below.
    std::vector<uint8_t> raw(count * kRawBytes, 0);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* s = raw.data() + i * kRawBytes;
        s[0] = 0x00;
        std::memset(s + 1, 0xFF, 10);
        s[11] = 0x00;
        PutMsf(s + 12, static_cast<int64_t>(i));
        const uint8_t* data = cooked.data() + i * kUserBytes;
        uint32_t edc = 0;
        uint8_t* edcAt = nullptr;
        if (mode == RawMode::Mode1) {
            s[15] = 1;
            std::memcpy(s + 16, data, kUserBytes);
            // Mode 1 covers everything from the sync to the end of the data. Mode 2 below starts
            // at the subheader, so its EDC does not depend on the address.
            edc = SectorEdc({s, 16 + kUserBytes});
            edcAt = s + 16 + kUserBytes;
        } else {
            s[15] = 2;
            // Subheader, twice: file 0, channel 0, submode data (0x08), coding 0; the last
            // sector of the image ends the record and the file (EOR 0x01, EOF 0x80).
            const uint8_t submode = (i + 1 == count) ? 0x89 : 0x08;
            for (int k = 0; k < 2; ++k) {
                s[16 + 4 * k + 2] = submode;
            }
            std::memcpy(s + 24, data, kUserBytes);
            edc = SectorEdc({s + 16, 8 + kUserBytes});
            edcAt = s + 24 + kUserBytes;
        }
        // Stored lowest byte first. This must precede the parity, which covers the EDC as well.
        for (int k = 0; k < 4; ++k)
            edcAt[k] = static_cast<uint8_t>(edc >> (8 * k));
        // Mode 2 parity is computed as if the address were zero, so that it survives a copy
        // to another place on the disc.
        uint8_t header[4];
        std::memcpy(header, s + 12, 4);
        if (mode == RawMode::Mode2Form1)
            std::memset(s + 12, 0, 4);
        // P must come before Q. P covers 2064 bytes from offset 12 and puts its 172 bytes at
        // 0x81C; Q covers 2236 bytes, those included, and goes at 0x8C8.
        ComputeParity(s + 12, 86, 24, 2, 86, s + 0x81C);
        ComputeParity(s + 12, 52, 43, 86, 88, s + 0x8C8);
        // Puts back the address that Mode 2 blanked; for Mode 1 this changes nothing.
        std::memcpy(s + 12, header, 4);
    }
    return raw;
}

bool SectorEccMatches(std::span<const uint8_t, kRawBytes> sector)
{
    // Checks the syndromes of every P and Q code word directly, independently of how the
    // parity was made: S0 = sum of v_k, S1 = sum of alpha^(n-1-k) v_k, both zero.
    std::array<uint8_t, kRawBytes> s{};
    std::memcpy(s.data(), sector.data(), kRawBytes);
    if (s[15] == 2)
        std::memset(s.data() + 12, 0, 4);
    const GaloisTables& t = Tables();
    // Code words are made of 16-bit words counted from byte 12, and each byte of a word belongs to
    // its own plane.
    auto byteAt = [&](int word, int plane) { return s[static_cast<size_t>(12 + 2 * word + plane)]; };
    auto check = [&](auto wordOf, int n) {
        uint8_t s0 = 0;
        uint8_t s1 = 0;
        for (int plane = 0; plane < 2; ++plane) {
            s0 = 0;
            s1 = 0;
            for (int k = 0; k < n; ++k) {
                const uint8_t v = byteAt(wordOf(k), plane);
                s0 ^= v;
                s1 ^= t.Multiply(v, n - 1 - k);
            }
            if (s0 != 0 || s1 != 0)
                return false;
        }
        return true;
    };
    // P has 43 columns of 24 data words and 2 parity words, each 43 words apart.
    for (int c = 0; c < 43; ++c) {
        if (!check([c](int k) { return c + 43 * k; }, 26))
            return false;
    }
    // Q has 26 diagonals that step 44 words and wrap at 1118, the words of data and P parity. For
    // d = 1 and k = 30 that is 1363 % 1118 = 245. The two parity words follow at 1118 + d and 26
    // words later.
    for (int d = 0; d < 26; ++d) {
        if (!check([d](int k) { return k < 43 ? (43 * d + 44 * k) % 1118 : 1118 + d + 26 * (k - 43); }, 45))
            return false;
    }
    return true;
}

std::string CueSheet(const std::string& bin, RawMode mode)
{
    // The index is a position within the bin file, so 00:00:00 is its first sector, even though
    // that sector's own header says 00:02:00.
    return "FILE \"" + bin + "\" BINARY\n  TRACK 01 " + (mode == RawMode::Mode1 ? "MODE1/2352" : "MODE2/2352") +
           "\n    INDEX 01 00:00:00\n";
}

bool MakeIso(const std::filesystem::path& folder, const std::filesystem::path& image, std::string& error,
             bool rockRidge)
{
    std::vector<std::string> args = {"xorriso", "-as", "mkisofs", "-quiet", "-V", "MIVO_TEST", "-o", image.string()};
    if (rockRidge)
        args.push_back("-R");
    args.push_back(folder.string());
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change from here until the process is
    // spawned.
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its banner goes nowhere; failures show in the exit status.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "xorriso", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // posix_spawnp returns the error number instead of setting errno.
        error = std::string("cannot run xorriso: ") + std::strerror(rc);
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait; only other errors give up.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            error = std::string("waitpid: ") + std::strerror(errno);
            return false;
        }
    }
    // Being killed by a signal counts as failure, as does a non-zero exit status.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "xorriso failed on " + folder.string();
        return false;
    }
    return true;
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // One check covers both a failed open and a failed write, since writing to a stream that did
    // not open leaves it in the failed state.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

void WriteText(const std::filesystem::path& path, const std::string& text)
{
    WriteBytes(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

} // namespace mivo::testdisc
