// The decisions behind window fading, free of any toolkit: the editor's
// window (and each child plug-in window) dims while the pointer is away.
#pragma once

inline constexpr double kOpacityPointerInside = 1.0;
inline constexpr double kOpacityPointerOutside = 0.24;
// A window this close to its target is left alone, so a steady pointer starts
// no further animations.
inline constexpr double kFadeThreshold = 0.05;
inline constexpr double kFadeSeconds = 0.14;
inline constexpr unsigned kHoverTimerMs = 120;

struct ScreenFrame {
    double x = 0;  // left edge, screen coordinates growing right and down
    double y = 0;  // top edge
    double width = 0;
    double height = 0;
};

// Left and top edges belong to the frame, right and bottom ones do not, so
// that two windows side by side never both hold the pointer.
constexpr bool pointInFrame(double x, double y, const ScreenFrame &frame) {
    return x >= frame.x && x < frame.x + frame.width && y >= frame.y && y < frame.y + frame.height;
}

constexpr double fadeTarget(bool pointerInside) {
    return pointerInside ? kOpacityPointerInside : kOpacityPointerOutside;
}

constexpr bool fadeNeeded(double current, double target) {
    const double difference = current > target ? current - target : target - current;
    return difference > kFadeThreshold;
}

// Opacity along a fade that started at `from`, `elapsed` seconds in: eased in
// and out, and exactly `to` once the fade is over.
constexpr double fadeOpacityAt(double from, double to, double elapsed, double duration = kFadeSeconds) {
    if (duration <= 0 || elapsed >= duration) return to;
    if (elapsed <= 0) return from;
    const double t = elapsed / duration;
    const double eased = t * t * (3.0 - 2.0 * t);
    return from + (to - from) * eased;
}
