// Processor-specific builds of hot functions. GCC and clang build each listed
// target and pick one when the library loads, through a resolver that runs
// while the dynamic linker relocates the library. Sanitizer runtimes are not
// up yet at that moment, so instrumented builds keep the one generic build.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVELIN_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORVELIN_SANITIZED_BUILD 1
#endif
#endif

#if defined(ORVELIN_SANITIZED_BUILD)
#define ORVELIN_ALSO_FOR_AVX2
#else
#define ORVELIN_ALSO_FOR_AVX2 __attribute__((target_clones("avx2", "default")))
#endif
