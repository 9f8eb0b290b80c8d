// Writes the seed inputs of the fuzz targets into a corpus folder: real 4Base and
// 16Base residuals from our pack writer (a few rows of a photo each, so that the seeds
// stay small), and loader inputs at every length threshold.
//   mivo-fuzz-seeds tests/fuzz/corpus
#include "InfoBlock.h"
#include "PackLayout.h"
#include "PackWriter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace mivo;
using testpack::Planes;
using Rows = std::vector<std::vector<int8_t>>;
using Bytes = std::vector<uint8_t>;

// Creates the folder with its missing parents, and is content if it already exists. A file of the
// same name is replaced, so running the tool again renews the seeds in place.
void Save(const fs::path& folder, const std::string& name, const Bytes& bytes)
{
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Residuals of one plane: the photo at the higher level minus the doubled lower level.
template <typename Target, typename Doubled>
Rows PlaneResiduals(int rows, int width, Target target, Doubled doubled, std::array<uint64_t, 256>& freq)
{
    // Sized in full before filling, since the loops below write by index.
    Rows out(static_cast<size_t>(rows), std::vector<int8_t>(static_cast<size_t>(width)));
    for (int r = 0; r < rows; ++r) {
        for (int x = 0; x < width; ++x) {
            // The difference of two bytes can reach 255 either way, but a residual is one signed
            // byte. With 200 in the target and 40 in the doubled plane, 160 becomes 127.
            const auto v = static_cast<int8_t>(std::clamp(target(r, x) - doubled(r, x), -128, 127));
            out[r][x] = v;
            // Counted by bit pattern, so -1 lands in slot 255. The counts add to what `freq`
            // already holds, which is why the caller passes zeroed arrays.
            ++freq[static_cast<uint8_t>(v)];
        }
    }
    return out;
}

// What one region needs: the encoded Huffman tables, luma first and then C1 and C2 if there is
// chroma, and the bit stream holding the rows of those planes in the same order.
struct CodedStream {
    std::vector<Bytes> tables;
    Bytes stream;
};

// The first `rows` luma rows (and with chroma, the chroma of those row pairs) of width
// `width`, coded as the pack writer codes whole levels, closed by a header for row
// `height`.
CodedStream CodeRows(Planes& target, Planes& doubled, bool chroma, int rows, int width, int height)
{
    std::array<uint64_t, 256> fy{}, f1{}, f2{};
    // Besides returning the residuals this fills `fy`, so it must run before the Huffman code is
    // built from those counts.
    const Rows ly = PlaneResiduals(
        rows, width, [&](int r, int x) { return int{target.Luma(r, x)}; },
        [&](int r, int x) { return int{doubled.Luma(r, x)}; }, fy);
    const testpack::HuffmanCode cy = testpack::BuildHuffmanCode(fy);
    CodedStream coded;
    coded.tables.push_back(testpack::EncodeTable(cy.entries));
    testpack::BitWriter out;
    testpack::EncodePlaneRows(out, cy, 0, ly, 1);
    if (chroma) {
        // Chroma has half the rows and half the width: 3072 x 2 of luma goes with one row of 1536
        // values in each chroma plane. `rows` should be even, as the division drops an odd last
        // row.
        const Rows l1 = PlaneResiduals(
            rows / 2, width / 2, [&](int k, int x) { return int{target.C1(k, x)}; },
            [&](int k, int x) { return int{doubled.C1(k, x)}; }, f1);
        const Rows l2 = PlaneResiduals(
            rows / 2, width / 2, [&](int k, int x) { return int{target.C2(k, x)}; },
            [&](int k, int x) { return int{doubled.C2(k, x)}; }, f2);
        const testpack::HuffmanCode c1 = testpack::BuildHuffmanCode(f1), c2 = testpack::BuildHuffmanCode(f2);
        coded.tables.push_back(testpack::EncodeTable(c1.entries));
        coded.tables.push_back(testpack::EncodeTable(c2.entries));
        testpack::EncodePlaneRows(out, c1, 2, l1, 2);
        testpack::EncodePlaneRows(out, c2, 3, l2, 2);
    }
    // The closing header names `height`, not `rows`. The two differ when just the top of a picture
    // is coded, as in the pipeline seeds: 4 rows, closed at row 1024.
    out.PutSync();
    out.PutHeader(0, height);
    coded.stream = out.Bytes();
    return coded;
}

// Packs a stream in the form RunResidual takes apart: six control bytes, the tables joined
// together, then the stream. The selectors must yield the size the stream was coded for, because
// RunResidual works out width and height from them alone.
Bytes ResidualInput(bool chroma, uint8_t widthSelector, uint8_t heightSelector, const CodedStream& coded)
{
    Bytes tables;
    for (const Bytes& t : coded.tables)
        tables.insert(tables.end(), t.begin(), t.end());
    // The 7 seeds the pattern RunResidual fills its planes with. The table length follows, high
    // byte first: 300 is stored as 1, 44. Two bytes limit the joined tables to 65535.
    Bytes input = {static_cast<uint8_t>(chroma ? 1 : 0), widthSelector, heightSelector, 7,
                   static_cast<uint8_t>(tables.size() >> 8), static_cast<uint8_t>(tables.size())};
    input.insert(input.end(), tables.begin(), tables.end());
    input.insert(input.end(), coded.stream.begin(), coded.stream.end());
    return input;
}

// Builds the 11 control bytes RunLoader reads, then the file's bytes from the signature on.
// RunLoader supplies the zeros before the signature itself.
Bytes LoaderInput(uint64_t length, uint8_t faults, uint8_t faultyRead, uint8_t second, bool higher,
                  const testpack::InfoFields& info = {})
{
    Bytes input;
    // RunLoader drops the two lowest bits, so the length is shifted up to survive that. 2056 is
    // stored as 8224, low byte first: 0x20, 0x20, then six zeros.
    const uint64_t raw = length << 2;
    for (int i = 0; i < 8; ++i)
        input.push_back(static_cast<uint8_t>(raw >> (8 * i)));
    input.insert(input.end(), {faults, faultyRead, second});
    Bytes file(0x1800 - kSignatureOffset, 0);
    std::copy(kSignature.begin(), kSignature.end(), file.begin());
    if (higher) {
        // Descriptor offsets count from the start of the file while `file` starts at the
        // signature, hence the subtraction.
        file[DescriptorOffset(4) - kSignatureOffset + 4] = 0x90;
        file[DescriptorOffset(5) - kSignatureOffset + 4] = 0x90;
        file[DescriptorOffset(5) - kSignatureOffset + 6] = 0xA0;
    }
    // The info block is written into a front that begins at file offset 0, so one is assembled
    // here and its part from the signature on copied back.
    Bytes front(kSignatureOffset, 0);
    front.insert(front.end(), file.begin(), file.end());
    testpack::WriteInfoBlock(front, info);
    std::copy(front.begin() + kSignatureOffset, front.end(), file.begin());
    input.insert(input.end(), file.begin(), file.end());
    return input;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
        return 2;
    }
    const fs::path corpus = argv[1];
    // One seed for all three levels, so that the residuals are taken between sizes of the same
    // photo.
    constexpr uint32_t kSeed = 3;
    Planes base = testpack::MakePhotoPlanes(3, kSeed);
    Planes target4 = testpack::MakePhotoPlanes(4, kSeed);
    Planes doubled4 = testpack::ReferenceDouble(base);
    Planes target5 = testpack::MakePhotoPlanes(5, kSeed);
    Planes doubled5 = testpack::ReferenceDouble(target4);

    // Residual target: 4Base layout at 64 x 4 and 1536 x 2, 16Base layout at 3072 x 2
    // and 1600 x 4.
    Save(corpus / "residual", "seed-4base-64x4.bin", ResidualInput(false, 31, 1, CodeRows(target4, doubled4, false, 4, 64, 4)));
    Save(corpus / "residual", "seed-4base-1536x2.bin",
         ResidualInput(false, 255, 0, CodeRows(target4, doubled4, false, 2, 1536, 2)));
    Save(corpus / "residual", "seed-16base-3072x2.bin",
         ResidualInput(true, 200, 0, CodeRows(target5, doubled5, true, 2, 3072, 2)));
    // With chroma the same selector 31 means 1538 + 2 * 31 = 1600.
    Save(corpus / "residual", "seed-16base-1600x4.bin",
         ResidualInput(true, 31, 1, CodeRows(target5, doubled5, true, 4, 1600, 4)));

    // Pipeline: the first rows of real 4Base and 16Base regions in a pack.
    for (const bool with16Base : {false, true}) {
        testpack::PackBuilder pack(kBaseMinLength);
        const CodedStream c4 = CodeRows(target4, doubled4, false, 4, 1536, 1024);
        pack.Append4BaseRegion(testpack::MakeRegion(false, c4.tables, c4.stream));
        if (with16Base) {
            const CodedStream c5 = CodeRows(target5, doubled5, true, 2, 3072, 2048);
            pack.Append16BaseRegion(testpack::MakeRegion(true, c5.tables, c5.stream));
        }
        // Must be set before the descriptors are copied into the input below.
        pack.Descriptor(4)[2] = with16Base ? 1 : 0;
        const Bytes& bytes = pack.Bytes();
        // MakeFuzzPack builds the front of the pack itself, so the input carries just the two
        // 7-byte descriptors and whatever lies past the base length.
        Bytes input(pack.Descriptor(4), pack.Descriptor(4) + 7);
        input.insert(input.end(), pack.Descriptor(5), pack.Descriptor(5) + 7);
        input.insert(input.end(), bytes.begin() + kBaseMinLength, bytes.end());
        Save(corpus / "pipeline", with16Base ? "seed-16base.bin" : "seed-4base-rows.bin", input);
    }

    // Loader: every length threshold, huge sparse lengths, and each kind of file fault.
    const uint64_t lengths[] = {2056, 45055, 45056, 194559, 194560, 786431, 786432, 786432 + 0x9000,
                                uint64_t{1} << 31, uint64_t{1} << 40};
    // Lengths above 786432 ask for a second load at 64/256 of the first, which reuses the loader's
    // buffer: 823296 is followed by 205824. A zero means no second load.
    for (const uint64_t length : lengths)
        Save(corpus / "loader", "seed-length-" + std::to_string(length) + ".bin",
             LoaderInput(length, 0, 0, length > 786432 ? 64 : 0, length >= 786432));
    // One fault bit at a time. The read index, counted from 0, matters to faults 4 and 8; the
    // others act on seeks or on the length.
    for (const uint8_t faults : {1, 2, 4, 8, 16})
        for (const uint8_t read : {0, 1})
            Save(corpus / "loader", "seed-fault-" + std::to_string(faults) + "-" + std::to_string(read) + ".bin",
                 LoaderInput(786432, faults, read, 0, true));
    // And the information block filled: once as a real block might be, once with bytes
    // that no character set allows.
    testpack::InfoFields info;
    info.specificationMinor = 2;
    info.softwareRelease = {3, 1};
    info.scanTime = 771683696;
    info.modificationTime = 771683700;
    info.medium = 1;
    info.film = "EKTACHROME 100";
    info.scannerVendor = "KODAK";
    info.scannerProduct = "PCD FILM SCANNER";
    info.firmwareVersion = "2.05";
    info.firmwareDate = "04/11/93";
    info.serialNumber = "SN 77";
    info.pixelSizeBcd = 0x1200;
    info.workstation = "PIW 4200";
    info.characterSet = 4;
    info.photofinisher = "Foto M\xFCller";
    info.sceneBalanceRevision = {1, 0};
    info.sceneBalanceCommand = 3;
    Save(corpus / "loader", "seed-info-latin1.bin", LoaderInput(45056, 0, 0, 0, false, info));
    // `info` is reused, so fields not set again, such as the serial number, keep their earlier
    // values.
    info.characterSet = 5;
    // The explicit length keeps the zero byte and what follows it; without it the string would end
    // after six bytes.
    info.film = std::string("\x1B$B\x01\x80\xFF\0<&>\"", 11);
    info.photofinisher = std::string(60, '\x9F');
    // A and F are not decimal digits, so this has no BCD reading, unlike 0x1200 above.
    info.pixelSizeBcd = 0x1A0F;
    info.medium = 200;
    info.padding = 0;
    Save(corpus / "loader", "seed-info-hostile.bin", LoaderInput(45056, 0, 0, 0, false, info));
    return 0;
}
