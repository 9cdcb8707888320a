// What every side of the editor agrees on: the GTK editor, the LV2 UI
// (which links only Xlib), the editor process it starts, and orvelin-host.
// Constants only, with no toolkit include, so that each of them can take
// these from here.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

// The size the page is laid out for; any other size scales it to fit.
inline constexpr int kEditorWidth = 960;
inline constexpr int kEditorHeight = 640;

// The page's background (its --bg in index.html), shown by the native side
// until the page first paints so that no white flash shows. The page cannot
// include this: change both together.
inline constexpr std::uint32_t kEditorBackgroundRgb = 0x111318;
inline constexpr double kEditorBackgroundRed = static_cast<double>((kEditorBackgroundRgb >> 16) & 0xFF) / 255.0;
inline constexpr double kEditorBackgroundGreen = static_cast<double>((kEditorBackgroundRgb >> 8) & 0xFF) / 255.0;
inline constexpr double kEditorBackgroundBlue = static_cast<double>(kEditorBackgroundRgb & 0xFF) / 255.0;

// How often the page is given a meter reading: 25 a second moves smoothly
// and costs the web process little.
inline constexpr std::chrono::milliseconds kEditorMeterInterval{40};

// Lines between the editor process and the UI library: a longer one is a
// fault of the sender and is dropped whole.
inline constexpr std::size_t kLongestEditorLine = 256 * 1024;
// What the editor process keeps for a UI that is not reading: beyond this it
// sends nothing more, and the UI notices the silence on its side.
inline constexpr std::size_t kEditorProcessQueueLimit = 8 * 1024 * 1024;
