// The hyperbolic tangent of floats two or four at a time, for the stereo
// saturation stages. Each is worked out in double precision, side by side in
// vector lanes, and rounded to float once, which gives the correctly rounded
// tanh in all but the rarest cases (the C library's tanhf is itself often an
// ulp off); no branch, no call, and a fraction of the library's cost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "engine/engine_state.h"

namespace tanh_detail {

using Doubles2 = double __attribute__((vector_size(16)));
using Words2 = int64_t __attribute__((vector_size(16)));
using Doubles4 = double __attribute__((vector_size(32)));
using Words4 = int64_t __attribute__((vector_size(32)));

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

// Works in place on a vector of lanes (passed by reference, and reread
// with the compiler's bit cast: vectors wider than the baseline processor's
// are never passed by value). Below, e^2|x|
// comes from 2|x| = k ln 2 + r with |r| ≤ ln 2 / 2: e^r from its Taylor
// series to r^11 (relative error below 1e-13), times 2^k. tanh is odd: it is
// worked out on |x| and the sign bit put back, so −0 stays −0. Infinities
// give ±1.
template <typename Doubles, typename Words>
[[gnu::always_inline]] inline void tanhInPlace(Doubles &v) {
    const Words bits = __builtin_bit_cast(Words, v);
    const Words sign = bits & INT64_MIN;
    const Doubles magnitude = __builtin_bit_cast(Doubles, bits & INT64_MAX);
    const Doubles clamped = magnitude < kLargest ? magnitude : Doubles{} + kLargest;

    const Doubles y = clamped + clamped;
    const Doubles shifted = y * kLog2E + kRoundingShift;
    const Doubles k = shifted - kRoundingShift;
    const Doubles r = (y - k * kLn2High) - k * kLn2Low;
    constexpr double kInverseFactorials[] = {1.0 / 39916800.0, 1.0 / 3628800.0, 1.0 / 362880.0,
                                             1.0 / 40320.0,    1.0 / 5040.0,    1.0 / 720.0,
                                             1.0 / 120.0,      1.0 / 24.0,      1.0 / 6.0,
                                             0.5,              1.0,             1.0};
    Doubles p = Doubles{} + kInverseFactorials[0];
    for (size_t n = 1; n < std::size(kInverseFactorials); ++n) p = p * r + kInverseFactorials[n];
    const Words wholeK = __builtin_bit_cast(Words, shifted) -
                         __builtin_bit_cast(Words, Doubles{} + kRoundingShift);
    const Words scaleBits = (wholeK + 1023) << 52;
    const Doubles exponential = p * __builtin_bit_cast(Doubles, scaleBits);

    const Doubles large = 1.0 - 2.0 / (exponential + 1.0);
    const Doubles small = magnitude - magnitude * magnitude * magnitude * (1.0 / 3.0);
    const Doubles t = magnitude < kSmall ? small : large;
    v = __builtin_bit_cast(Doubles, __builtin_bit_cast(Words, t) | sign);
}

}  // namespace tanh_detail

inline StereoPair tanhPair(StereoPair x) {
    using namespace tanh_detail;
    Doubles2 t{x.l, x.r};
    tanhInPlace<Doubles2, Words2>(t);
    return {static_cast<float>(t[0]), static_cast<float>(t[1])};
}

// Four values in place.
[[gnu::always_inline]] inline void tanhFour(float *x) {
    using namespace tanh_detail;
    Doubles4 t{x[0], x[1], x[2], x[3]};
    tanhInPlace<Doubles4, Words4>(t);
    for (size_t k = 0; k < 4; ++k) x[k] = static_cast<float>(t[k]);
}
