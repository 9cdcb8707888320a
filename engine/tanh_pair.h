// The hyperbolic tangent of two floats at once, for the stereo saturation
// stages. Both are worked out in double precision side by side and rounded to
// float once, which gives the correctly rounded tanh in all but the rarest
// cases (the C library's tanhf is itself up to an ulp off); no branch, no
// call, and well under a third of the library's cost per channel.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/engine_state.h"

namespace tanh_detail {

using Doubles = double __attribute__((vector_size(16)));
using Words = int64_t __attribute__((vector_size(16)));

// tanh(9.5) lies within half an ulp of 1, so larger inputs give 1 exactly.
inline constexpr double kLargest = 9.5;
// Below 2^-12, 1 − 2 / (e^2x + 1) would lose digits; x − x³/3 is exact
// enough there (the next term is below 2^-36 of the result).
inline constexpr double kSmall = 0x1p-12;
inline constexpr double kLog2E = 0x1.71547652b82fep0;
// ln 2 in two parts: k × the first is exact for every k used here.
inline constexpr double kLn2High = 0x1.62e42fefa3800p-1;
inline constexpr double kLn2Low = 0x1.ef35793c76730p-45;
// Adding 1.5 × 2^52 rounds to a whole number and leaves it in the low bits.
inline constexpr double kRoundingShift = 0x1.8p52;

inline Doubles splat(double v) { return Doubles{v, v}; }

// e^y for 0 ≤ y ≤ 19: y = k ln 2 + r with |r| ≤ ln 2 / 2, e^r from its
// Taylor series to r^11 (relative error below 1e-13), times 2^k.
inline Doubles exponential(Doubles y) {
    const Doubles shifted = y * splat(kLog2E) + splat(kRoundingShift);
    const Doubles k = shifted - splat(kRoundingShift);
    const Doubles r = (y - k * splat(kLn2High)) - k * splat(kLn2Low);
    Doubles p = splat(1.0 / 39916800.0);
    p = p * r + splat(1.0 / 3628800.0);
    p = p * r + splat(1.0 / 362880.0);
    p = p * r + splat(1.0 / 40320.0);
    p = p * r + splat(1.0 / 5040.0);
    p = p * r + splat(1.0 / 720.0);
    p = p * r + splat(1.0 / 120.0);
    p = p * r + splat(1.0 / 24.0);
    p = p * r + splat(1.0 / 6.0);
    p = p * r + splat(0.5);
    p = p * r + splat(1.0);
    p = p * r + splat(1.0);
    Words bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    Words rounding;
    const Doubles shift = splat(kRoundingShift);
    std::memcpy(&rounding, &shift, sizeof rounding);
    const Words scaleBits = (bits - rounding + 1023) << 52;
    Doubles scale;
    std::memcpy(&scale, &scaleBits, sizeof scale);
    return p * scale;
}

}  // namespace tanh_detail

// tanh is odd: it is worked out on |x| and the sign bit put back, so −0
// stays −0. Infinities give ±1.
inline StereoPair tanhPair(StereoPair x) {
    using namespace tanh_detail;
    const Doubles v{static_cast<double>(x.l), static_cast<double>(x.r)};
    Words bits;
    std::memcpy(&bits, &v, sizeof bits);
    const Words sign = bits & INT64_MIN;
    const Words magnitudeBits = bits & INT64_MAX;
    Doubles magnitude;
    std::memcpy(&magnitude, &magnitudeBits, sizeof magnitude);
    const Doubles clamped = magnitude < splat(kLargest) ? magnitude : splat(kLargest);
    const Doubles large = 1.0 - 2.0 / (exponential(clamped + clamped) + 1.0);
    const Doubles small = magnitude - magnitude * magnitude * magnitude * (1.0 / 3.0);
    const Doubles t = magnitude < splat(kSmall) ? small : large;
    Words resultBits;
    std::memcpy(&resultBits, &t, sizeof resultBits);
    resultBits |= sign;
    Doubles result;
    std::memcpy(&result, &resultBits, sizeof result);
    return {static_cast<float>(result[0]), static_cast<float>(result[1])};
}
