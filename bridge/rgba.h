// A colour as the platform's drawing takes it: components from 0 to 1.
#pragma once

struct Rgba {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 1.0;
    friend bool operator==(const Rgba &, const Rgba &) = default;
};
