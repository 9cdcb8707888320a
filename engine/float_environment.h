// The processor's floating-point environment during a render call: the one
// place that knows each processor's control register.
//
// Tails and filter memories that decay towards silence pass through the
// subnormal range, where every operation costs many times its usual time.
// For the render call, subnormal results are flushed to zero and subnormal
// inputs read as zero, as audio software does; the host's own setting is
// put back afterwards. Only values below 1.2e-38 (−758 dBFS) are affected.
// x86 keeps the two halves in two bits of MXCSR (flush-to-zero for results,
// denormals-are-zero for inputs); 64-bit ARM has one bit of FPCR, FZ, that
// does both, for single and double precision alike. Rounding stays to
// nearest on both, as the host left it.
#pragma once

#include <cstdint>

// The control register and the bits that flush, for each processor.
namespace float_environment {

#if defined(__x86_64__) || defined(__i386__)
using Control = unsigned;
inline constexpr Control kFlushToZero = 1u << 15;
inline constexpr Control kDenormalsAreZero = 1u << 6;
inline constexpr Control kFlushSubnormals = kFlushToZero | kDenormalsAreZero;
inline Control readControl() { return __builtin_ia32_stmxcsr(); }
inline void writeControl(Control value) { __builtin_ia32_ldmxcsr(value); }
#elif defined(__aarch64__)
using Control = uint64_t;
inline constexpr Control kFlushSubnormals = Control{1} << 24;  // FZ
// The memory clobber keeps the render's loads and stores on their side of
// the switch.
inline Control readControl() {
    Control value;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(value) : : "memory");
    return value;
}
inline void writeControl(Control value) { __asm__ __volatile__("msr fpcr, %0" : : "r"(value) : "memory"); }
#else
#error "No floating-point control register known for this processor"
#endif

}  // namespace float_environment

// Subnormals flushed while it lives; the setting before it is put back at its end.
class DenormalsAsZero {
public:
    DenormalsAsZero() : saved_(float_environment::readControl()) {
        float_environment::writeControl(saved_ | float_environment::kFlushSubnormals);
    }
    ~DenormalsAsZero() { float_environment::writeControl(saved_); }
    DenormalsAsZero(const DenormalsAsZero &) = delete;
    DenormalsAsZero &operator=(const DenormalsAsZero &) = delete;

private:
    float_environment::Control saved_;
};
