// The scale of the published meter readings. The engine writes them; the
// page feed, the LV2 meter ports and UI, the editor process and the
// programs' meter logs read them, so all of them take these from here.
#pragma once

#include <cstddef>

// The meters' floor, silence included: about the range of sixteen-bit audio,
// below which the page's meters draw nothing.
inline constexpr float kSilenceDb = -96.0f;

// Spectrum bands: seven low-pass splits of the mid signal make eight, which
// fill the meter filters' one eight-lane vector and the page's band display.
inline constexpr std::size_t kBandCount = 8;
