// libFuzzer entry, built once per target with MIVO_FUZZ_BODY naming its body; see
// scripts/fuzz.sh.
#include "PackFuzzing.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!mivo::fuzzing::MIVO_FUZZ_BODY({data, size}))
        std::abort();
    return 0;
}
