// The LV2 plug-in in a host of ours, loaded through lilv from the built
// bundle: block sizes and shared buffers, activation again, independent
// instances, odd port values, the rack through the worker, saved state and
// the presets.
#include <gtest/gtest.h>

#include <lv2/state/state.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>

#include "formats/lv2/plugin/lv2_presets.h"
#include "tests/support/lv2_host.h"

namespace {

// A voice-like tone a little sharp of A3 that glides up, on both sides.
StereoBuffers voice(size_t frames = 44100, double rate = 44100.0) {
    StereoBuffers signal;
    double phase = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double hz = 222.0 + 30.0 * static_cast<double>(i) / static_cast<double>(frames);
        phase += 2.0 * std::numbers::pi * hz / rate;
        const auto v = static_cast<float>(0.4 * std::sin(phase) + 0.15 * std::sin(2.0 * phase));
        signal.left.push_back(v);
        signal.right.push_back(0.8f * v);
    }
    return signal;
}

class Lv2PluginTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(world.plugin(), nullptr) << "the bundle at " ORVELIN_TEST_LV2_BUNDLE " did not load"; }

    StereoBuffers rendered(Lv2Instance &instance, size_t block, bool inPlace = false) {
        StereoBuffers signal = voice();
        instance.process(signal, block, inPlace);
        return signal;
    }

    Lv2World world;
};

TEST_F(Lv2PluginTest, AnyBlockSizeAndSharedBuffersGiveTheSameSamples) {
    Lv2Instance reference(world);
    ASSERT_TRUE(reference.valid());
    const StereoBuffers expected = rendered(reference, 512);
    struct Case {
        size_t block;
        bool inPlace;
    };
    for (const Case c : {Case{1, false}, Case{64, false}, Case{4096, false}, Case{5000, false}, Case{333, true},
                         Case{4096, true}}) {
        Lv2Instance instance(world);
        const StereoBuffers got = rendered(instance, c.block, c.inPlace);
        EXPECT_EQ(got.left, expected.left) << "block " << c.block << (c.inPlace ? " in place" : "");
        EXPECT_EQ(got.right, expected.right) << "block " << c.block << (c.inPlace ? " in place" : "");
    }
    EXPECT_NE(expected.left, voice().left) << "the default rack changes the sound";
}

// A host deactivates and activates an instance to start it afresh (Ardour
// does so after its first runs, before a session plays): it must then sound
// as a new instance does, with nothing left of what it heard, not even the
// place of the next pitch analysis among the frames, and keep its rack.
TEST_F(Lv2PluginTest, ActivatedAgainItSoundsAsANewInstance) {
    const std::string rack = R"([{"name":"TUNE"},{"name":"SATURACJA"},{"name":"COMP"}])";
    Lv2Instance fresh(world);
    fresh.sendRack(rack);
    const StereoBuffers expected = rendered(fresh, 512);
    struct Before {
        const char *what;
        StereoBuffers signal;
    };
    const Before cases[] = {
        {"a voice, ended mid-way through an analysis", voice(10007)},
        {"64 frames of silence", {std::vector<float>(64), std::vector<float>(64)}},
    };
    for (const Before &c : cases) {
        Lv2Instance reused(world);
        reused.sendRack(rack);
        StereoBuffers before = c.signal;
        reused.process(before, 512);
        lilv_instance_deactivate(reused.lilv());
        lilv_instance_activate(reused.lilv());
        const StereoBuffers got = rendered(reused, 512);
        EXPECT_EQ(got.left, expected.left) << c.what;
        EXPECT_EQ(got.right, expected.right) << c.what;
    }
}

TEST_F(Lv2PluginTest, TwoInstancesWithDifferentSettingsStayIndependent) {
    Lv2Instance alone(world);
    alone.set("key", 0);
    alone.set("scale", 0);
    const StereoBuffers aloneOut = rendered(alone, 256);

    Lv2Instance first(world), second(world);
    first.set("key", 0);
    first.set("scale", 0);
    second.set("key", 1);
    second.set("scale", 0);
    second.set("reverb", 1.0f);
    StereoBuffers a = voice(), b = voice();
    for (size_t start = 0; start < a.left.size(); start += 256) {
        StereoBuffers partA{{a.left.begin() + static_cast<long>(start), a.left.begin() + static_cast<long>(std::min(start + 256, a.left.size()))},
                            {a.right.begin() + static_cast<long>(start), a.right.begin() + static_cast<long>(std::min(start + 256, a.right.size()))}};
        StereoBuffers partB = partA;
        first.process(partA, 256);
        second.process(partB, 256);
        std::copy(partA.left.begin(), partA.left.end(), a.left.begin() + static_cast<long>(start));
        std::copy(partB.left.begin(), partB.left.end(), b.left.begin() + static_cast<long>(start));
    }
    EXPECT_EQ(a.left, aloneOut.left) << "another instance changed this one's sound";
    EXPECT_NE(a.left, b.left);
    EXPECT_NE(first.meter("pitch_note"), second.meter("pitch_note"));
}

TEST_F(Lv2PluginTest, MetersReportTheBlock) {
    Lv2Instance instance(world);
    instance.set("key", 9);
    instance.set("scale", 0);  // A major: the voice's A3 is in it
    // Without the reverb, whose tail outlasts the test and whose echo moves
    // between the sides.
    instance.sendRack(R"([{"name":"TUNE"},{"name":"COMP"}])");
    StereoBuffers signal = voice(22050);
    instance.process(signal, 1024);
    EXPECT_GT(instance.meter("peak_l"), -20.0f);
    EXPECT_GT(instance.meter("peak_l"), instance.meter("peak_r"));  // the right side is quieter
    EXPECT_GT(instance.meter("rms_l"), -30.0f);
    EXPECT_LT(instance.meter("rms_l"), instance.meter("peak_l"));
    EXPECT_LT(instance.meter("gain_reduction"), 0.0f);
    EXPECT_NEAR(instance.meter("correlation"), 1.0f, 0.05f);
    EXPECT_GT(instance.meter("pitch_hz"), 200.0f);
    EXPECT_LT(instance.meter("pitch_hz"), 260.0f);
    EXPECT_GE(instance.meter("pitch_note"), 57.0f);
    EXPECT_EQ(instance.latency(), 0.0f);

    // A second of silence: long enough for the DC blockers' slow tails too.
    StereoBuffers silence{std::vector<float>(44100), std::vector<float>(44100)};
    instance.process(silence, 1024);
    EXPECT_EQ(instance.meter("peak_l"), -96.0f);
    EXPECT_EQ(instance.meter("rms_r"), -96.0f);
}

// A host hands its UI only the newest meter values, so a clip is counted,
// not flagged: "clips" counts the run() calls whose output reached full
// scale on either side, whatever came after them, and no clean ones.
TEST_F(Lv2PluginTest, TheClipsPortCountsClippedRuns) {
    Lv2Instance instance(world);
    instance.sendRack(R"([{"name":"Banjo"}])");  // passes the sound through
    auto tone = [](size_t frames, float leftAmplitude, float rightAmplitude) {
        StereoBuffers signal;
        for (size_t i = 0; i < frames; ++i) {
            const auto v = static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / 44100.0));
            signal.left.push_back(leftAmplitude * v);
            signal.right.push_back(rightAmplitude * v);
        }
        return signal;
    };
    struct Step {
        const char *what;
        StereoBuffers signal;
        size_t block;
        float count;
    };
    Step steps[] = {
        {"clean runs", tone(4096, 0.5f, 0.5f), 512, 0.0f},
        {"one clipped run", tone(512, 3.0f, 0.5f), 512, 1.0f},
        {"clean runs after it", tone(4096, 0.5f, 0.5f), 512, 1.0f},
        {"clipped on the right only", tone(1024, 0.5f, 3.0f), 512, 3.0f},
        // Longer than the plug-in's own runs: one run() call, counted once.
        {"one long run", tone(10000, 3.0f, 3.0f), 10000, 4.0f},
        {"silence", StereoBuffers{std::vector<float>(2048), std::vector<float>(2048)}, 256, 4.0f},
    };
    for (Step &step : steps) {
        instance.process(step.signal, step.block);
        EXPECT_EQ(instance.meter("clips"), step.count) << step.what;
    }
    // Another instance keeps its own count.
    Lv2Instance other(world);
    StereoBuffers clean = tone(1024, 0.5f, 0.5f);
    other.process(clean, 512);
    EXPECT_EQ(other.meter("clips"), 0.0f);
}

// Every rate a host may run at, low and high: the sound stays finite and
// within full scale, and the voice is heard at its own pitch.
TEST_F(Lv2PluginTest, RunsAtEveryCommonSampleRate) {
    for (const double rate : {8000.0, 11025.0, 16000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0,
                              192000.0}) {
        Lv2Instance instance(world, rate);
        ASSERT_TRUE(instance.valid()) << rate;
        StereoBuffers signal = voice(static_cast<size_t>(rate), rate);
        instance.process(signal, 1000);
        for (size_t i = 0; i < signal.left.size(); ++i) {
            ASSERT_TRUE(std::isfinite(signal.left[i]) && std::fabs(signal.left[i]) <= 1.0f) << rate << " at " << i;
        }
        EXPECT_GT(instance.meter("pitch_hz"), 200.0f) << rate;
        EXPECT_LT(instance.meter("pitch_hz"), 270.0f) << rate;
    }
}

// Out-of-range values are clamped as the page's messages are; a value that
// is no number keeps the setting it had.
TEST_F(Lv2PluginTest, OddPortValuesNeverReachTheSound) {
    Lv2Instance reference(world);
    const StereoBuffers expected = rendered(reference, 512);
    {
        Lv2Instance instance(world);
        for (const SettingPort &port : kSettingPorts) {
            if (port.symbol != "enabled") instance.set(std::string(port.symbol), std::nanf(""));
        }
        const StereoBuffers got = rendered(instance, 512);
        EXPECT_EQ(got.left, expected.left) << "NaN changed a setting";
    }
    for (const float odd : {1e30f, -1e30f, INFINITY, -INFINITY}) {
        Lv2Instance instance(world);
        for (const SettingPort &port : kSettingPorts) instance.set(std::string(port.symbol), odd);
        const StereoBuffers got = rendered(instance, 512);
        for (size_t i = 0; i < got.left.size(); ++i) {
            ASSERT_TRUE(std::isfinite(got.left[i]) && std::fabs(got.left[i]) <= 1.0f) << odd << " at " << i;
            ASSERT_TRUE(std::isfinite(got.right[i]) && std::fabs(got.right[i]) <= 1.0f) << odd << " at " << i;
        }
    }
}

TEST_F(Lv2PluginTest, WithoutAtomPortsOrWorkerTheDefaultRackRuns) {
    Lv2Instance reference(world);
    const StereoBuffers expected = rendered(reference, 512);
    Lv2Instance noAtoms(world);
    noAtoms.disconnectAtomPorts();
    EXPECT_EQ(rendered(noAtoms, 512).left, expected.left);
    Lv2Instance noWorker(world, 44100.0, false);
    ASSERT_TRUE(noWorker.valid());
    noWorker.sendRack(R"([{"name":"HALFTIME"}])");
    EXPECT_EQ(rendered(noWorker, 512).left, expected.left);
    noWorker.run(0);
}

TEST_F(Lv2PluginTest, DisabledItPassesTheInputThrough) {
    Lv2Instance instance(world);
    instance.set("enabled", 0.0f);
    const StereoBuffers got = rendered(instance, 512);
    EXPECT_EQ(got.left, voice().left);
}

TEST_F(Lv2PluginTest, TheRackArrivesThroughTheWorkerAndIsToldBack) {
    Lv2Instance instance(world);
    instance.askForRack();
    instance.run(0);
    ASSERT_TRUE(instance.toldRack());
    EXPECT_EQ(*instance.toldRack(), R"([{"active":true,"amount":0.6,"name":"TUNE"},{"active":true,"amount":0.65,"name":"COMP"},{"active":true,"amount":0.45,"name":"REVERB"}])");

    instance.sendRack(R"([{"name":"Halftime","amount":0.3},{"name":"comp","active":false}])");
    instance.run(0);  // the worker's answer arrives after this run
    instance.run(0);
    EXPECT_EQ(*instance.toldRack(), R"([{"active":true,"amount":0.3,"name":"HALFTIME"},{"active":false,"amount":0.65,"name":"COMP"}])");

    // Text that is no rack changes nothing.
    instance.sendRack("not a rack");
    instance.run(0);
    instance.askForRack();
    instance.run(0);
    EXPECT_EQ(*instance.toldRack(), R"([{"active":true,"amount":0.3,"name":"HALFTIME"},{"active":false,"amount":0.65,"name":"COMP"}])");
}

// What the host saves with its session brings the same rack back.
TEST_F(Lv2PluginTest, StateSavesAndRestoresTheRack) {
    Lv2Instance source(world);
    source.sendRack(R"([{"name":"SATURACJA","amount":0.9},{"name":"REVERB"}])");
    source.run(0);
    LV2_Feature map{LV2_URID__map, world.urids().map()};
    LV2_Feature unmap{LV2_URID__unmap, world.urids().unmap()};
    const LV2_Feature *features[] = {&map, &unmap, nullptr};
    LilvState *state = lilv_state_new_from_instance(world.plugin(), source.lilv(), world.urids().map(), nullptr, nullptr,
                                                    nullptr, nullptr, nullptr, nullptr, 0, features);
    ASSERT_NE(state, nullptr);
    char *text = lilv_state_to_string(world.world(), world.urids().map(), world.urids().unmap(), state, "urn:test:state", nullptr);
    lilv_state_free(state);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::string(text).find("SATURACJA"), std::string::npos) << text;
    LilvState *loaded = lilv_state_new_from_string(world.world(), world.urids().map(), text);
    lilv_free(text);
    ASSERT_NE(loaded, nullptr);

    Lv2Instance restored(world);
    lilv_state_restore(loaded, restored.lilv(), nullptr, nullptr, 0, features);
    lilv_state_free(loaded);
    restored.askForRack();
    restored.run(0);
    EXPECT_EQ(*restored.toldRack(), R"([{"active":true,"amount":0.9,"name":"SATURACJA"},{"active":true,"amount":0.65,"name":"REVERB"}])");
    Lv2Instance again(world);
    again.sendRack(R"([{"name":"SATURACJA","amount":0.9},{"name":"REVERB"}])");
    again.run(0);
    EXPECT_EQ(rendered(restored, 512).left, rendered(again, 512).left);
}

// A damaged session file never takes the sound away: the rack stays.
TEST_F(Lv2PluginTest, StateThatIsNoRackKeepsTheRack) {
    Lv2Instance instance(world);
    const auto *state =
        static_cast<const LV2_State_Interface *>(lilv_instance_get_extension_data(instance.lilv(), LV2_STATE__interface));
    ASSERT_NE(state, nullptr);
    struct Stored {
        std::string value;
        LV2_URID type;
    };
    const LV2_URID stringType = world.urids().id(LV2_ATOM__String);
    const LV2_URID intType = world.urids().id(LV2_ATOM__Int);
    for (const Stored &stored : {Stored{std::string("{\"name\":", 8), stringType}, Stored{std::string("[1,2", 5), stringType},
                                 Stored{std::string("\x01\x02\x03\x04", 4), intType}, Stored{std::string(), stringType}}) {
        auto retrieve = [](LV2_State_Handle handle, uint32_t, size_t *size, uint32_t *type, uint32_t *flags) -> const void * {
            const auto *s = static_cast<const Stored *>(handle);
            *size = s->value.size();
            *type = s->type;
            *flags = LV2_STATE_IS_POD;
            return s->value.data();
        };
        const size_t loggedBefore = instance.logged().size();
        state->restore(lilv_instance_get_handle(instance.lilv()), retrieve, const_cast<Stored *>(&stored), 0, nullptr);
        ASSERT_EQ(instance.logged().size(), loggedBefore + 1) << "the host is not told";
        EXPECT_NE(instance.logged().back().find("the rack stays as it was"), std::string::npos);
        instance.askForRack();
        instance.run(0);
        EXPECT_EQ(*instance.toldRack(), R"([{"active":true,"amount":0.6,"name":"TUNE"},{"active":true,"amount":0.65,"name":"COMP"},{"active":true,"amount":0.45,"name":"REVERB"}])");
    }
}

// A rack naming modules this version does not know keeps their slots, and
// they pass the sound through, as the page's messages do.
TEST_F(Lv2PluginTest, UnknownModulesInARackPassTheSoundThrough) {
    Lv2Instance instance(world);
    instance.sendRack(R"([{"name":"Banjo","amount":0.9,"future":true},{"name":"COMP"}])");
    instance.run(0);
    instance.run(0);
    EXPECT_EQ(*instance.toldRack(), R"([{"active":true,"amount":0.9,"name":""},{"active":true,"amount":0.65,"name":"COMP"}])");
    Lv2Instance compOnly(world);
    compOnly.sendRack(R"([{"name":"COMP"}])");
    compOnly.run(0);
    EXPECT_EQ(rendered(instance, 512).left, rendered(compOnly, 512).left);
}

// Every preset loads from the bundle with its rack and its port values.
TEST_F(Lv2PluginTest, EveryPresetLoadsItsRackAndPortValues) {
    LV2_Feature map{LV2_URID__map, world.urids().map()};
    const LV2_Feature *features[] = {&map, nullptr};
    for (const LV2Preset &preset : kPresets) {
        const std::string uri = std::string(kPluginUri) + "#preset-" + std::string(preset.name);
        LilvNode *node = lilv_new_uri(world.world(), uri.c_str());
        lilv_world_load_resource(world.world(), node);
        LilvState *state = lilv_state_new_from_world(world.world(), world.urids().map(), node);
        lilv_node_free(node);
        ASSERT_NE(state, nullptr) << uri;
        EXPECT_STREQ(lilv_state_get_label(state), std::string(preset.label).c_str());
        Lv2Instance instance(world);
        struct Ports {
            Lv2Instance *instance;
            int count = 0;
        } ports{&instance};
        lilv_state_restore(
            state, instance.lilv(),
            [](const char *symbol, void *data, const void *value, uint32_t size, uint32_t) {
                auto *p = static_cast<Ports *>(data);
                if (size == sizeof(float)) {
                    float v;
                    std::memcpy(&v, value, sizeof v);
                    p->instance->set(symbol, v);
                    ++p->count;
                }
            },
            &ports, 0, features);
        lilv_state_free(state);
        // Every setting of the first release; how MIDI steers the tuner
        // stays as the user set it.
        EXPECT_EQ(ports.count, static_cast<int>(kFirstReleaseSettingPorts)) << uri;
        instance.askForRack();
        instance.run(0);
        ASSERT_TRUE(instance.toldRack()) << uri;
        Lv2Instance expected(world);
        expected.sendRack(std::string(preset.rack));
        expected.run(0);
        expected.run(0);
        EXPECT_EQ(*instance.toldRack(), *expected.toldRack()) << uri;
    }
}

// The plug-in's library needs no UI toolkit and no HTTP library, and loading
// and running it brings none into the host's process.
TEST_F(Lv2PluginTest, TheLibraryNeedsNoUiToolkitAndNoHttpLibrary) {
    const char *forbidden[] = {"libgtk", "libgdk", "libwebkit", "libjavascriptcore", "libcurl"};
    FILE *pipe = popen("readelf -d '" ORVELIN_TEST_LV2_BUNDLE "/orvelin-varov.so' 2>&1", "r");
    ASSERT_NE(pipe, nullptr);
    std::string needed;
    char chunk[512];
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) needed += chunk;
    pclose(pipe);
    ASSERT_NE(needed.find("NEEDED"), std::string::npos) << needed;
    for (const char *library : forbidden) EXPECT_EQ(needed.find(library), std::string::npos) << library;

    Lv2Instance instance(world);
    rendered(instance, 512);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    bool sawPlugin = false;
    while (std::getline(maps, line)) {
        sawPlugin = sawPlugin || line.find("orvelin-varov.so") != std::string::npos;
        // (This test program links the bridge, which may bring the HTTP
        // library in itself; the library's own list above is the check.)
        for (const char *library : {"libgtk", "libgdk", "libwebkit", "libjavascriptcore"}) {
            EXPECT_EQ(line.find(library), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(sawPlugin);
}

// Some hosts end the feature list with a feature whose URI is null.
TEST_F(Lv2PluginTest, AFeatureListEndedByANullFeatureIsAccepted) {
    LV2_Feature map{LV2_URID__map, world.urids().map()};
    LV2_Feature end{nullptr, nullptr};
    const LV2_Feature *features[] = {&map, &end, nullptr};
    LilvInstance *instance = lilv_plugin_instantiate(world.plugin(), 48000.0, features);
    ASSERT_NE(instance, nullptr);
    lilv_instance_free(instance);
    const LV2_Feature *none[] = {nullptr};
    EXPECT_EQ(lilv_plugin_instantiate(world.plugin(), 48000.0, none), nullptr) << "urid:map is required";
}

}  // namespace
