// The two formats side by side, each loaded as its hosts load it: the Audio
// Unit through its bundle's factory and render entry, the LV2 plug-in through
// lilv. Same engine, same default rack, same signal and block size; their
// real-time factors ("rtf") should agree within noise.
#include <benchmark/benchmark.h>
#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "bench/voice_signal.h"
#include "tools/unit_loader/bundle_loader.h"
#include "tools/unit_loader/hosted_unit.h"
#include "tools/live/realtime_render.h"
#include "formats/lv2/plugin/lv2_ports.h"

namespace {

constexpr double kRate = 44100.0;

// Both formats report through this one formula, which keeps their figures comparable. Each
// iteration must process exactly one block: 4096 frames count as 92.9 ms of audio.
void reportRate(benchmark::State &state, size_t block) {
    state.counters["rtf"] = benchmark::Counter(static_cast<double>(block) / kRate,
                                               benchmark::Counter::kIsIterationInvariantRate);
}

// Loads the bundle, hosts a unit from it and prepares the render before timing starts; a failure
// in loading or preparing marks the run as skipped with its message. The locals are destroyed in
// reverse order, so the render goes before the unit and the unit before the bundle.
void audioUnitRender(benchmark::State &state) {
    const auto block = static_cast<size_t>(state.range(0));
    LoadedBundle bundle;
    std::string error;
    if (!loadBundle(ORVELIN_BENCH_BUNDLE, bundle, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    HostedUnit unit(bundle);
    RealtimeRender render;
    if (!render.prepare(unit, kRate, static_cast<uint32_t>(block), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const VoiceSignal signal(kRate);
    std::vector<float> left(block), right(block);
    size_t position = 0;
    for (auto _ : state) {
        if (position + block > signal.left.size()) position = 0;
        // Input is read straight from the signal, with no copy in this loop; lv2Run makes its copy
        // explicitly to match.
        render.process(signal.left.data() + position, signal.right.data() + position, left.data(), right.data(),
                       static_cast<uint32_t>(block));
        benchmark::DoNotOptimize(left.data());
        position += block;
    }
    reportRate(state, block);
}

// The host's side of the LV2 URID map: numbers start at 1, since 0 is not a valid URID. A URI seen
// before keeps its number, because emplace leaves an existing entry alone and returns it: the
// first URI gets 1, the second 2, and the first asked again still 1.
struct Urids {
    std::map<std::string, LV2_URID> ids;
    // Static so that it fits the C callback type; the handle is the Urids object whose address is
    // put in the LV2_URID_Map.
    static LV2_URID map(LV2_URID_Map_Handle handle, const char *uri) {
        auto &ids = static_cast<Urids *>(handle)->ids;
        return ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second;
    }
};

void lv2Run(benchmark::State &state) {
    const auto block = static_cast<size_t>(state.range(0));
    LilvWorld *world = lilv_world_new();
    // lilv expects a bundle URI to end with a slash, hence the one appended to the path.
    LilvNode *bundleUri = lilv_new_file_uri(world, nullptr, ORVELIN_BENCH_LV2_BUNDLE "/");
    lilv_world_load_bundle(world, bundleUri);
    LilvNode *pluginUri = lilv_new_uri(world, std::string(kPluginUri).c_str());
    const LilvPlugin *plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), pluginUri);
    Urids urids;
    LV2_URID_Map map{&urids, &Urids::map};
    const LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature *features[] = {&mapFeature, nullptr};
    // A plug-in that was not found also leaves the instance null, so the one check below covers
    // both failures.
    LilvInstance *instance = plugin != nullptr ? lilv_plugin_instantiate(plugin, kRate, features) : nullptr;
    if (instance == nullptr) {
        state.SkipWithError("the LV2 bundle did not load");
    } else {
        // The plug-in keeps pointers into these vectors once the ports are connected, so they must
        // not be resized while the instance lives.
        std::vector<float> controls(kSettingPorts.size()), meters(kMeterPorts.size());
        for (size_t s = 0; s < controls.size(); ++s) {
            const SettingRange &range = kSettingRanges[s];
            // The enabled control is forced to 1 whatever its default, so that the processing is
            // measured; the other settings run at their defaults.
            controls[s] = static_cast<float>(range.key == kEnabledKey ? 1.0 : range.defaultValue);
            lilv_instance_connect_port(instance, settingPort(s), &controls[s]);
        }
        for (size_t m = 0; m < meters.size(); ++m) {
            lilv_instance_connect_port(instance, kFirstMeter + static_cast<uint32_t>(m), &meters[m]);
        }
        // Nothing here reads the latency, but LV2 requires a port to be connected before run
        // unless it is marked optional.
        float latency = 0.0f;
        lilv_instance_connect_port(instance, kLatencyPort, &latency);
        const VoiceSignal signal(kRate);
        std::vector<float> inLeft(block), inRight(block), left(block), right(block);
        lilv_instance_connect_port(instance, kInLeft, inLeft.data());
        lilv_instance_connect_port(instance, kInRight, inRight.data());
        lilv_instance_connect_port(instance, kOutLeft, left.data());
        lilv_instance_connect_port(instance, kOutRight, right.data());
        // Activation comes after all ports are connected and before the first run, and is undone
        // before the instance is freed.
        lilv_instance_activate(instance);
        size_t position = 0;
        for (auto _ : state) {
            if (position + block > signal.left.size()) position = 0;
            // The host's own copy into its buffers, as the Audio Unit's
            // input callback makes one.
            std::copy_n(signal.left.begin() + static_cast<long>(position), block, inLeft.begin());
            std::copy_n(signal.right.begin() + static_cast<long>(position), block, inRight.begin());
            lilv_instance_run(instance, static_cast<uint32_t>(block));
            benchmark::DoNotOptimize(left.data());
            position += block;
        }
        lilv_instance_deactivate(instance);
        // Freed inside this block, while the buffers its ports point to still exist, and before
        // the world below.
        lilv_instance_free(instance);
        reportRate(state, block);
    }
    // Reached after a failed load too, since that branch only marks the run as skipped. The nodes
    // belong to the world, so they go first.
    lilv_node_free(pluginUri);
    lilv_node_free(bundleUri);
    lilv_world_free(world);
}

// Both formats run the same three block sizes, so their rows can be compared pair by pair.
BENCHMARK(audioUnitRender)->Arg(64)->Arg(512)->Arg(4096)->ArgName("block")->Unit(benchmark::kMicrosecond);
BENCHMARK(lv2Run)->Arg(64)->Arg(512)->Arg(4096)->ArgName("block")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
