// Marks a function whose loops gain from wider vector units: the compiler builds it for
// AVX2 too, and the loader picks the clone the processor runs. Plain elsewhere.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#define MIVO_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define MIVO_VECTOR_CLONES
#endif
