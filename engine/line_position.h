// Reading a delay line at a fractional position, for the modules whose read
// heads move by fractions of a sample (the tune shifter, half-time).
#pragma once

#include <cmath>
#include <cstddef>

#include "engine/engine_state.h"

// A fractional read position wrapped into a line of `length` samples: the
// cell before it, the cell after it (wrapping at the end) and the distance
// past the first. The floating remainder is only needed far outside the line;
// a position less than one length away (always the case for read heads that
// trail the write head by less than a line) wraps by one exact addition, with
// the same result.
struct LinePosition {
    size_t index;
    size_t next;
    float frac;
};

inline LinePosition wrapPosition(double position, size_t length) {
    const auto n = static_cast<double>(length);
    double p = position;
    if (p >= n || p <= -n) p = std::fmod(p, n);
    if (p < 0.0) p += n;
    auto i = static_cast<size_t>(p);
    const auto frac = static_cast<float>(p - static_cast<double>(i));
    // A tiny negative remainder plus the length can round up to the length.
    if (i >= length) i -= length;
    return {i, i + 1 == length ? 0 : i + 1, frac};
}

// Linear interpolation between the two cells.
inline float readLine(const Buffer &line, LinePosition at) {
    return line[at.index] * (1.0f - at.frac) + line[at.next] * at.frac;
}
