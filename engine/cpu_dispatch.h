// Processor-specific builds of hot functions, on x86, where one binary runs
// on processors of several vector widths. GCC and clang build each listed
// target and pick one when the library loads, through a resolver that runs
// while the dynamic linker relocates the library. Sanitizer runtimes are not
// up yet at that moment, so instrumented builds keep the one generic build.
// Elsewhere (64-bit ARM: every such processor has NEON's 128-bit vectors)
// there is one build and nothing to pick.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define ORVELIN_LOAD_TIME_DISPATCH 1
#else
#define ORVELIN_LOAD_TIME_DISPATCH 0
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVELIN_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORVELIN_SANITIZED_BUILD 1
#endif
#endif

#if ORVELIN_LOAD_TIME_DISPATCH && !defined(ORVELIN_SANITIZED_BUILD)
#define ORVELIN_ALSO_FOR_AVX2 __attribute__((target_clones("avx2", "default")))
#else
#define ORVELIN_ALSO_FOR_AVX2
#endif
