// The process-wide live settings block and effect rack: the only channel
// between the editor (main thread) and the render (audio thread). Every field
// is an individual lock-free atomic, written whole with a sequentially
// consistent store and read whole; there is no consistency between fields.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "engine/meter_scale.h"
#include "engine/settings_table.h"

struct DspBlock {
    // Settings, written by the page's settings message or a host's control
    // ports, one field per row of the settings table, starting at its default.
#define ORVELIN_SETTING_FIELD(key, kind, lower, upper, byDefault, ...) \
    std::atomic<SettingValue<SettingKind::kind>> key{static_cast<SettingValue<SettingKind::kind>>(byDefault)};
    ORVELIN_SETTINGS(ORVELIN_SETTING_FIELD)
#undef ORVELIN_SETTING_FIELD

    // Meters, written by the render at the end of every call.
    std::atomic<float> peakDb{kSilenceDb};
    std::atomic<float> rmsDb{kSilenceDb};
    std::atomic<float> grDb{0.0f};
    std::atomic<float> peakL{0.0f};
    std::atomic<float> peakR{0.0f};
    std::atomic<float> phaseCorr{1.0f};
    // Each side's mean square over the call, for hosts that show both sides.
    std::atomic<float> meanSquareL{0.0f};
    std::atomic<float> meanSquareR{0.0f};
    // How many render calls ended with an output sample held at full scale.
    // Readers compare it with the count they last saw: a clip between two
    // readings is not lost, and no reader takes it from another. Wraps.
    std::atomic<uint32_t> clippedCalls{0};

    // Pitch cells, written by the pitch tracker.
    std::atomic<int32_t> noteMidi{-1};
    std::atomic<float> rawMidi{0.0f};
    std::atomic<int32_t> targetMidi{0};
    std::atomic<float> cents{0.0f};
    // Whether a held MIDI note chose the target, rather than key and scale.
    std::atomic<bool> targetFromMidi{false};

    std::array<std::atomic<float>, kBandCount> bands{};
};

static_assert(std::atomic<float>::is_always_lock_free);
static_assert(std::atomic<int32_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<uint32_t>::is_always_lock_free);

enum class RackKind : int32_t {
    None = 0,
    Vox = 1,
    Reverb = 2,
    Halftime = 3,
    Tune = 4,
    Saturacja = 5,
    Chop = 6,
    Melody = 7,
    Guitarra = 8,
    Comp = 9,
    Meter = 10,
    Mix = 11,
};

struct RackSlot {
    std::atomic<int32_t> kind{0};
    std::atomic<float> amount{0.65f};
    std::atomic<bool> active{true};
};

inline constexpr int kMaxRackSlots = 8;

using RackSlots = std::array<RackSlot, kMaxRackSlots>;

extern DspBlock gDsp;
extern RackSlots gRackSlots;
extern std::atomic<int32_t> gRackCount;

// The settings, rack and published readings one render works with. The
// Audio Unit has one, process-wide, shared by every instance and the editor;
// a plug-in format with per-instance settings gives each instance its own.
struct LiveBlock {
    DspBlock &dsp;
    RackSlots &rackSlots;
    std::atomic<int32_t> &rackCount;
};

// gDsp, gRackSlots and gRackCount.
LiveBlock processWideBlock();

// A settings block, rack and count owned together, with the same starting
// values as the process-wide ones and the default rack (TUNE, COMP, REVERB).
struct OwnedLiveBlock {
    OwnedLiveBlock();
    OwnedLiveBlock(const OwnedLiveBlock &) = delete;
    OwnedLiveBlock &operator=(const OwnedLiveBlock &) = delete;

    LiveBlock view() { return {dsp, rackSlots, rackCount}; }

    DspBlock dsp;
    RackSlots rackSlots;
    std::atomic<int32_t> rackCount{0};
};

// Installs TUNE, COMP, REVERB the first time it runs in the process; later
// calls do nothing. Main thread only.
void initDefaultRackOnce();
