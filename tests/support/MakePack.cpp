// mivo-make-pack: writes a photo-like image pack made by our test writer.
#include "PackWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Exits with 2 for a bad command line, 1 when the pack cannot be written and 0 on success.
int main(int argc, char** argv)
{
    mivo::testpack::PhotoPackOptions options;
    const char* out = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read the value as an
        // option or a file name.
        auto value = [&]() -> long {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "mivo-make-pack: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return std::strtol(argv[++i], nullptr, 10);
        };
        // The range is not checked here: MakePhotoPack clamps the level, so 9 gives 5 and 0 gives
        // 1.
        if (arg == "--level")
            options.highestLevel = static_cast<int>(value());
        else if (arg == "--orientation")
            options.orientation = static_cast<uint8_t>(value());
        else if (arg == "--seed")
            options.seed = static_cast<uint32_t>(value());
        else if (!out && arg[0] != '-')
            out = argv[i];
        else {
            std::fprintf(stderr, "usage: mivo-make-pack [--level 1..5] [--orientation 0..3] [--seed N] OUT.pcd\n");
            return 2;
        }
    }
    if (!out) {
        std::fprintf(stderr, "usage: mivo-make-pack [--level 1..5] [--orientation 0..3] [--seed N] OUT.pcd\n");
        return 2;
    }
    const mivo::testpack::PhotoPack pack = mivo::testpack::MakePhotoPack(options);
    FILE* f = std::fopen(out, "wb");
    // Closing is part of the test because buffered bytes may reach the disk only then, and a full
    // disk can first show there.
    if (!f || std::fwrite(pack.bytes.data(), 1, pack.bytes.size(), f) != pack.bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "mivo-make-pack: cannot write %s: %s\n", out, std::strerror(errno));
        return 1;
    }
    return 0;
}
