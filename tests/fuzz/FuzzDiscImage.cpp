// libFuzzer entry for the disc image reader: build with -DMIVO_FUZZ=ON and clang; see
// scripts/fuzz-disc.sh.
#include "DiscImageFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mivo::fuzzing::ReadDiscImage({data, size});
    return 0;
}
