// Speed of the engine, reported as real-time factor: seconds of audio
// processed per second of CPU ("rtf" counter). Every module alone, the
// default rack, a full rack, the bypass floor and the pitch analysis, across
// sample rates, block sizes and instance counts.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "bench/voice_signal.h"
#include "engine/call_values.h"
#include "engine/dsp_block.h"
#include "engine/engine_state.h"
#include "engine/pitch_tracker.h"
#include "engine/render_cycle.h"
#include "engine/tanh_pair.h"

namespace {

// installRack casts any other non-negative choice straight to RackKind, so the two named racks
// need numbers that no RackKind value uses.
enum RackChoice : int64_t { Bypass = -1, DefaultRack = 100, FullRack = 101 };

// Writes the process-wide settings and rack that every engine instance renders with. A choice that
// is neither negative nor a named rack stands for the single module of that RackKind value.
void installRack(int64_t choice) {
    gDsp.bypass = choice == Bypass;
    std::vector<RackKind> kinds;
    if (choice == DefaultRack) {
        kinds = {RackKind::Tune, RackKind::Comp, RackKind::Reverb};
    } else if (choice == FullRack) {
        kinds = {RackKind::Tune, RackKind::Comp, RackKind::Saturacja, RackKind::Reverb,
                 RackKind::Halftime, RackKind::Mix, RackKind::Meter};
    } else if (choice >= 0) {
        kinds = {static_cast<RackKind>(choice)};
    } else {
        // Bypass lands here: one module is still installed and active, so the measurement has a
        // rack that is not empty while gDsp.bypass is set.
        kinds = {RackKind::Tune};
    }
    // Slots are filled from 0 up and later ones are left alone. After a full rack of seven, the
    // default rack rewrites slots 0 to 2 and only the count of 3 excludes the old entries in slots
    // 3 to 6.
    for (size_t s = 0; s < kinds.size(); ++s) {
        gRackSlots[s].kind = static_cast<int32_t>(kinds[s]);
        gRackSlots[s].active = true;
    }
    gRackCount = static_cast<int32_t>(kinds.size());
}

// Arguments: rack choice, sample rate, block size, instances.
void renderRack(benchmark::State &state) {
    installRack(state.range(0));
    // Set only when the meter is measured alone; the full rack also holds a meter but runs with
    // mode 0.
    gDsp.meterSimMode = state.range(0) == static_cast<int64_t>(RackKind::Meter) ? 4 : 0;
    const auto rate = static_cast<double>(state.range(1));
    const auto block = static_cast<size_t>(state.range(2));
    const auto instances = static_cast<size_t>(state.range(3));
    const VoiceSignal signal(rate);
    std::vector<EngineState> engines(instances);
    // Each instance has its own state, set up outside the timed loop, while all of them share the
    // one global rack.
    for (EngineState &engine : engines) engineInit(engine, rate, static_cast<uint32_t>(block));
    std::vector<float> left(block), right(block);
    size_t position = 0;
    for (auto _ : state) {
        // Restart when a whole block no longer fits. At 44.1 kHz the signal has 88200 samples, so
        // 21 blocks of 4096 are read (up to 86016) before the position returns to 0.
        if (position + block > signal.left.size()) position = 0;
        for (EngineState &engine : engines) {
            // The render overwrites these buffers, so they are refilled for each engine; otherwise
            // the second instance would process the first one's output. The copy is therefore part
            // of the measured time.
            std::copy_n(signal.left.begin() + static_cast<long>(position), block, left.begin());
            std::copy_n(signal.right.begin() + static_cast<long>(position), block, right.begin());
            renderCycle(engine, processWideBlock(), left.data(), right.data(), static_cast<uint32_t>(block), rate);
            benchmark::DoNotOptimize(left.data());
        }
        position += block;
    }
    const double audioSeconds = static_cast<double>(block) / rate;
    // The library multiplies this by the iterations and divides by the CPU time. A block of 512 at
    // 44.1 kHz is 11.6 ms of audio, so an iteration of 100 µs gives 116.
    state.counters["rtf"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsIterationInvariantRate);
    // Counts the audio of all instances together. If eight instances take 800 µs for that same
    // block, "rtf" is 14.5 and this counter is 116, so a steady value here means that cost grows
    // in line with the instance count.
    state.counters["rtf_per_instance"] = benchmark::Counter(
        audioSeconds * static_cast<double>(instances), benchmark::Counter::kIsIterationInvariantRate);
    // These globals outlive the function, so a benchmark that runs later would inherit them. The
    // installed rack itself stays in place.
    gDsp.bypass = false;
    gDsp.meterSimMode = 0;
}

// The order inside Args must match the state.range indices that renderRack reads. Ten racks, three
// rates and three block sizes give 90 runs with one instance, and the default rack adds two more
// with 2 and 8.
void rackArguments(benchmark::internal::Benchmark *b) {
    const std::vector<int64_t> racks{Bypass,
                                     static_cast<int64_t>(RackKind::Tune),
                                     static_cast<int64_t>(RackKind::Comp),
                                     static_cast<int64_t>(RackKind::Saturacja),
                                     static_cast<int64_t>(RackKind::Reverb),
                                     static_cast<int64_t>(RackKind::Halftime),
                                     static_cast<int64_t>(RackKind::Mix),
                                     static_cast<int64_t>(RackKind::Meter),
                                     DefaultRack,
                                     FullRack};
    for (int64_t rack : racks) {
        for (int64_t rate : {44100, 48000, 96000}) {
            for (int64_t block : {64, 512, 4096}) b->Args({rack, rate, block, 1});
        }
    }
    for (int64_t instances : {2, 8}) b->Args({DefaultRack, 44100, 512, instances});
    b->ArgNames({"rack", "rate", "block", "instances"});
}

BENCHMARK(renderRack)->Apply(rackArguments)->Unit(benchmark::kMicrosecond);

// One analysis of the pitch tracker on a voiced window, as the tune module
// runs it every 192 analysed samples (at 96 kHz, every 384 render samples
// of a window heard at 48 kHz).
void pitchAnalysis(benchmark::State &state) {
    const auto rate = static_cast<double>(state.range(0));
    EngineState engine;
    engineInit(engine, rate, 512);
    const CallValues values = computeCallValues(readSettingsSnapshot(processWideBlock()), rate, engine);
    // The signal is generated at the analysis rate, not the render rate, because the tracker sees
    // samples at that rate.
    const VoiceSignal signal(values.analysisRate);
    // The window length follows maxLag, which comes from the computed call values, so the values
    // must exist before the window is cut.
    const std::vector<float> window(signal.left.begin(),
                                    signal.left.begin() + values.maxLag + 514);
    for (auto _ : state) {
        benchmark::DoNotOptimize(findPitchPeriod(window, values));
    }
    // One analysis serves 192 analysed samples of audio.
    state.counters["rtf"] = benchmark::Counter(192.0 / static_cast<double>(values.analysisRate),
                                               benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(pitchAnalysis)->Arg(44100)->Arg(96000)->Unit(benchmark::kMicrosecond);

// The saturation stages' tanh of a stereo frame: the C library's, once per
// channel, against the two-lane double-precision one the engine uses.
std::vector<StereoPair> saturationInputs() {
    std::vector<StereoPair> inputs(4096);
    for (size_t i = 0; i < inputs.size(); ++i) {
        const auto t = static_cast<float>(i) / static_cast<float>(inputs.size());
        // The left channel swings to about 6 and the right to 3, so the inputs cover both the
        // nearly straight part of tanh and the part where it flattens close to 1. Both tanh
        // benchmarks use the same values.
        inputs[i] = {6.0f * std::sin(40.0f * t), 3.0f * std::cos(29.0f * t)};
    }
    return inputs;
}

void tanhLibrary(benchmark::State &state) {
    const std::vector<StereoPair> inputs = saturationInputs();
    for (auto _ : state) {
        for (const StereoPair x : inputs) {
            benchmark::DoNotOptimize(StereoPair{std::tanh(x.l), std::tanh(x.r)});
        }
    }
    // An item is a stereo pair, so one item stands for two tanh results, here and in tanhEngine.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(inputs.size()));
}

void tanhEngine(benchmark::State &state) {
    const std::vector<StereoPair> inputs = saturationInputs();
    for (auto _ : state) {
        for (const StereoPair x : inputs) benchmark::DoNotOptimize(tanhPair(x));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(inputs.size()));
}

BENCHMARK(tanhLibrary)->Unit(benchmark::kMicrosecond);
BENCHMARK(tanhEngine)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
