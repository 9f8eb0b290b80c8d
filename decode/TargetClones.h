// Processor-specific code follows one convention, written here:
// - The usual form is plain C++ whose loops the compiler vectorises, on a function marked
//   MIVO_VECTOR_CLONES (AVX2 and the baseline) or MIVO_WIDE_VECTOR_CLONES (AVX-512 too,
//   for the float stage). The compiler builds one clone per target from the one source
//   (target_clones) and the loader picks the clone the processor runs.
// - Intrinsics only where they beat what the compiler makes of the plain form, measured
//   (the pixel row's interleave, the residual add, the float stage's AVX-512 transfer):
//   the kernel is marked MIVO_TARGET("avx2") (or "avx512f") beside its plain form, and
//   MIVO_CPU_HAS("avx2") chooses between them once, into a function-local static. Nothing
//   else asks the processor: no cpuid of our own, no ifunc by hand.
// - Compile options per file only tune code (the float stage's -fno-trapping-math and the
//   vector width its AVX-512 clone prefers) and never enable an instruction set (no -mavx2,
//   no -march): code so built would run only on a processor that has it.
// MIVO_X86_VECTORS is 1 where this applies, x86-64 with GCC or Clang; elsewhere the marks
// are empty and only the plain forms are built.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#define MIVO_X86_VECTORS 1
#define MIVO_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#define MIVO_WIDE_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#define MIVO_TARGET(isa) __attribute__((target(isa)))
#define MIVO_CPU_HAS(isa) __builtin_cpu_supports(isa)
#else
#define MIVO_X86_VECTORS 0
#define MIVO_VECTOR_CLONES
#define MIVO_WIDE_VECTOR_CLONES
#endif
