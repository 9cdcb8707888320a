// The rack's module kinds, one row each: the name a slot of the page's
// "dspRack" message selects it by, what it is, the functions the render runs
// it with, the state it works on, and the buffers it needs before it may run.
// Four kinds open a page in the editor and process no sound: their rows have
// no functions, and a slot of theirs passes the sound on unchanged. The rack
// message and the render read this table; so should anything else that names
// or lists modules.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/call_values.h"
#include "engine/compressor.h"
#include "engine/dsp_block.h"
#include "engine/engine_state.h"
#include "engine/halftime.h"
#include "engine/playback_sim.h"
#include "engine/polish.h"
#include "engine/reverb.h"
#include "engine/saturator.h"
#include "engine/stereo_pair.h"
#include "engine/tune.h"

// The rack's input over a run of frames, before any module: half-time
// records its history from it.
struct RackInput {
    const float *left;
    const float *right;
};

// One frame through a module. `minGain` is the call's deepest compressor
// gain, which a compressor lowers.
using ModuleFrameStep = StereoPair (*)(EngineState &state, const CallValues &values, StereoPair x,
                                       float &minGain);
// A run of frames through a module, in place; `input` holds the rack's input
// for the same frames.
using ModuleRunStep = void (*)(EngineState &state, const CallValues &values, float *left,
                               float *right, uint32_t frames, RackInput input, float &minGain);

// A buffer the module works in and the length below which it must not run.
struct BufferNeed {
    Buffer EngineState::*buffer = nullptr;
    size_t least = 0;
};

struct ModuleRow {
    RackKind kind;
    // The keyword a slot name must contain, in capitals.
    std::string_view wireName;
    std::string_view label;
    // False for a kind that only opens a page: its functions are null. (A
    // column of its own rather than a test of the functions: a sanitizer
    // build cannot compare function addresses while compiling.)
    bool processesSound;
    ModuleFrameStep frame;
    ModuleRunStep run;
    // Kinds with the same owner work on the same state (polish shares the
    // tune module's input high-pass memory).
    RackKind stateOwner;
    std::array<BufferNeed, 2> needs{};
};

// The shapes of the table from each module's own functions.
namespace module_steps {

// A per-sample function of the state, the call's values and the sample.
template <StereoPair (*step)(EngineState &, const CallValues &, StereoPair)>
StereoPair fromFrame(EngineState &state, const CallValues &values, StereoPair x, float &) {
    return step(state, values, x);
}

// The same per-sample function over a run of frames.
template <StereoPair (*step)(EngineState &, const CallValues &, StereoPair)>
[[gnu::always_inline]] inline void overFrames(EngineState &state, const CallValues &values,
                                              float *left, float *right, uint32_t frames,
                                              RackInput, float &) {
    for (uint32_t i = 0; i < frames; ++i) {
        const StereoPair y = step(state, values, StereoPair{left[i], right[i]});
        left[i] = y.l;
        right[i] = y.r;
    }
}

// A module's own function over a run of frames.
template <void (*run)(EngineState &, const CallValues &, float *, float *, uint32_t)>
void fromRun(EngineState &state, const CallValues &values, float *left, float *right,
             uint32_t frames, RackInput, float &) {
    run(state, values, left, right, frames);
}

inline void compressorRun(EngineState &state, const CallValues &values, float *left, float *right,
                          uint32_t frames, RackInput, float &minGain) {
    processCompressorRun(state, values, left, right, frames, minGain);
}

// Frame by frame the render records the history around the whole rack; over
// a run of frames half-time records it itself, from the rack's input.
inline void halftimeRun(EngineState &state, const CallValues &values, float *left, float *right,
                        uint32_t frames, RackInput input, float &) {
    for (uint32_t i = 0; i < frames; ++i) {
        recordHistory(state, input.left[i], input.right[i]);
        const StereoPair y = processHalftime(state, values, StereoPair{left[i], right[i]});
        advanceHistory(state);
        left[i] = y.l;
        right[i] = y.r;
    }
}

}  // namespace module_steps

// The modules that process sound first, in the order a voice usually passes
// them, then the page-only kinds; lists shown to users follow this order.
// Which keyword a slot name holding two of them selects is the kinds'
// numeric order instead (see rackKindForName).
inline constexpr std::array<ModuleRow, 11> kModules{{
    {RackKind::Tune, "TUNE", "pitch correction", true, &module_steps::fromFrame<processTune>,
     &module_steps::fromRun<processTuneRun>, RackKind::Tune,
     {{{&EngineState::shiftBufferL, kShiftLineLeast}}}},
    {RackKind::Comp, "COMP", "compressor", true, &processCompressor, &module_steps::compressorRun,
     RackKind::Comp},
    {RackKind::Saturacja, "SATURACJA", "saturator", true, &module_steps::fromFrame<processSaturator>,
     &module_steps::overFrames<processSaturator>, RackKind::Saturacja},
    {RackKind::Reverb, "REVERB", "reverb and echo", true, &module_steps::fromFrame<processReverb>,
     &module_steps::fromRun<processReverbRun>, RackKind::Reverb,
     {{{&EngineState::preDelayL, kReverbLineLeast}, {&EngineState::delayL, kReverbLineLeast}}}},
    {RackKind::Halftime, "HALFTIME", "half-time", true, &module_steps::fromFrame<processHalftime>,
     &module_steps::halftimeRun, RackKind::Halftime,
     {{{&EngineState::halfHistoryL, kHalftimeHistoryLeast}}}},
    {RackKind::Mix, "MIX", "polish", true, &module_steps::fromFrame<processPolish>,
     &module_steps::overFrames<processPolish>, RackKind::Tune},
    {RackKind::Meter, "METER", "playback simulation", true, &module_steps::fromFrame<processPlaybackSim>,
     &module_steps::overFrames<processPlaybackSim>, RackKind::Meter},
    {RackKind::Vox, "VOX", "vocal page", false, nullptr, nullptr, RackKind::Vox},
    {RackKind::Chop, "CHOP", "chop page", false, nullptr, nullptr, RackKind::Chop},
    {RackKind::Melody, "MELODY", "melody page", false, nullptr, nullptr, RackKind::Melody},
    {RackKind::Guitarra, "GUITARRA", "guitar page", false, nullptr, nullptr, RackKind::Guitarra},
}};

// What a program that lists modules but never runs them needs of each row,
// in the table's order. Reading it links no module code.
struct ModuleName {
    std::string_view wireName;
    std::string_view label;
    bool processesSound;
};

inline constexpr std::array<ModuleName, kModules.size()> kModuleNames = [] {
    std::array<ModuleName, kModules.size()> names{};
    for (size_t i = 0; i < kModules.size(); ++i) {
        names[i] = {kModules[i].wireName, kModules[i].label, kModules[i].processesSound};
    }
    return names;
}();

// The row of a kind; null for None and for numbers no kind has.
constexpr const ModuleRow *moduleRow(RackKind kind) {
    for (const ModuleRow &row : kModules) {
        if (row.kind == kind) return &row;
    }
    return nullptr;
}

// Whether a row processes sound at all.
constexpr bool processesSound(const ModuleRow &row) { return row.processesSound; }

// Whether a row processes sound and its buffers are sized in `state`.
inline bool moduleCanRun(const ModuleRow &row, const EngineState &state) {
    if (!processesSound(row)) return false;
    for (const BufferNeed &need : row.needs) {
        if (need.buffer != nullptr && (state.*need.buffer).size() < need.least) return false;
    }
    return true;
}

namespace module_table_checks {
constexpr bool rowsAreWhole() {
    for (size_t i = 0; i < kModules.size(); ++i) {
        const ModuleRow &row = kModules[i];
        if (row.kind == RackKind::None || row.wireName.empty() || row.label.empty()) return false;
        for (size_t j = 0; j < i; ++j) {
            if (kModules[j].kind == row.kind || kModules[j].wireName == row.wireName) return false;
        }
        // A kind works on its own state, or on that of a kind that owns its
        // own. (Compared by kind, not by address: a sanitizer build cannot
        // compare addresses while compiling.)
        bool ownerOwnsItself = false;
        for (const ModuleRow &owner : kModules) {
            if (owner.kind == row.stateOwner) ownerOwnsItself = owner.stateOwner == owner.kind;
        }
        if (!ownerOwnsItself) return false;
    }
    return true;
}
}  // namespace module_table_checks

static_assert(module_table_checks::rowsAreWhole(),
              "every row names a distinct kind and keyword and shares state only with a kind "
              "that owns it");
