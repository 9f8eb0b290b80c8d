// libFuzzer entry: build with -DMIVO_FUZZ=ON and clang; see scripts/fuzz.sh.
#include "PackFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> pack = mivo::fuzzing::MakeFuzzPack({data, size});
    mivo::fuzzing::DecodeEveryLevel(pack);
    return 0;
}
