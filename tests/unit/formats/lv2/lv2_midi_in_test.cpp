// The notes-in port of the LV2 plug-in, in our lilv host: MIDI notes at
// frames inside a block decide the note the voice is tuned to, the same at
// any block size; the host deactivating, its transport stopping and All
// Notes Off let go of them; the MIDI setting can turn them off; and the
// plug-in tells the host when a MIDI note chose the note.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/lv2_host.h"
#include "tests/support/test_signals.h"

namespace {

constexpr double kRate = 44100.0;
constexpr size_t kBlock = 512;

// A3 sung 20 cents sharp: E minor, the default key, aims at A3 (57).
std::vector<float> voice(double seconds) { return sineWave(220.0 * std::exp2(0.2 / 12.0), kRate, static_cast<size_t>(seconds * kRate), 0.5f); }

double midiOfHz(double hz) { return 69.0 + 12.0 * std::log2(hz / 440.0); }

// A message for the block starting at frame `frame` / kBlock, at its offset.
struct TimedMessage {
    uint64_t frame;
    uint8_t status, data1, data2;
};

// What happens between blocks, before the block starting at `frame`.
struct HostStep {
    uint64_t frame;
    std::function<void(Lv2Instance &)> call;
};

struct Heard {
    std::vector<float> left;
    float note = 0, fromMidi = 0;
};

Heard play(Lv2World &world, const std::vector<TimedMessage> &messages, const std::vector<HostStep> &steps,
           size_t block, float midiMode = 1.0f) {
    Lv2Instance instance(world, kRate);
    instance.set("midi_mode", midiMode);
    instance.sendRack(R"([{"name":"TUNE"}])");
    const std::vector<float> x = voice(1.5);
    StereoBuffers out{x, x};
    size_t nextMessage = 0, nextStep = 0;
    for (size_t start = 0; start < x.size(); start += block) {
        const size_t n = std::min(block, x.size() - start);
        for (; nextStep < steps.size() && steps[nextStep].frame <= start; ++nextStep) steps[nextStep].call(instance);
        for (; nextMessage < messages.size() && messages[nextMessage].frame < start + n; ++nextMessage) {
            const TimedMessage &m = messages[nextMessage];
            instance.sendMidi(static_cast<uint32_t>(m.frame - start), m.status, m.data1, m.data2);
        }
        StereoBuffers part{{out.left.begin() + static_cast<long>(start), out.left.begin() + static_cast<long>(start + n)},
                           {out.right.begin() + static_cast<long>(start), out.right.begin() + static_cast<long>(start + n)}};
        instance.process(part, n);
        std::copy(part.left.begin(), part.left.end(), out.left.begin() + static_cast<long>(start));
    }
    return {out.left, instance.meter("pitch_note"), instance.meter("pitch_from_midi")};
}

double lastPitch(const Heard &heard) {
    return midiOfHz(zeroCrossingFrequency(heard.left, kRate, heard.left.size() - 11025));
}

class Lv2MidiIn : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(world.plugin(), nullptr); }
    Lv2World world;
};

TEST_F(Lv2MidiIn, HeldNotesSteerTheTunerUntilTheHostLetsGo) {
    const uint64_t half = 22050 + 100;  // inside a block
    const auto at = [](uint64_t frame) { return frame - frame % kBlock; };
    struct Case {
        std::string name;
        std::vector<TimedMessage> messages;
        std::vector<HostStep> steps;
        float midiMode;
        double sounds;
        bool fromMidi;
    };
    const std::vector<Case> cases = {
        {"no MIDI", {}, {}, 1, 57, false},
        {"a note at a frame inside a block", {{300, 0x90, 59, 100}}, {}, 1, 59, true},
        {"the newest of two", {{300, 0x90, 59, 100}, {half, 0x91, 55, 90}}, {}, 1, 55, true},
        {"released", {{300, 0x90, 59, 100}, {half, 0x80, 59, 0}}, {}, 1, 57, false},
        {"all notes off", {{300, 0x90, 59, 100}, {half, 0xb0, 123, 0}}, {}, 1, 57, false},
        {"all sound off", {{300, 0x90, 59, 100}, {half, 0xb0, 120, 0}}, {}, 1, 57, false},
        {"deactivated and activated",
         {{300, 0x90, 59, 100}},
         {{at(half), [](Lv2Instance &i) {
               i.deactivate();
               i.activate();
           }}},
         1, 57, false},
        {"the transport stops",
         {{300, 0x90, 59, 100}},
         {{0, [](Lv2Instance &i) { i.sendTransport(true); }}, {at(half), [](Lv2Instance &i) { i.sendTransport(false); }}},
         1, 57, false},
        {"MIDI off", {{300, 0x90, 59, 100}}, {}, 0, 57, false},
        {"chord", {{300, 0x90, 48, 100}, {300, 0x90, 55, 100}}, {}, 2, 55, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Heard heard = play(world, c.messages, c.steps, kBlock, c.midiMode);
        EXPECT_NEAR(lastPitch(heard), c.sounds, 0.1);
        EXPECT_EQ(heard.note, static_cast<float>(c.sounds));
        EXPECT_EQ(heard.fromMidi, c.fromMidi ? 1.0f : 0.0f);
    }
}

TEST_F(Lv2MidiIn, AnyBlockSizeGivesTheSameOutput) {
    const std::vector<TimedMessage> messages = {
        {300, 0x90, 59, 100}, {10001, 0xe0, 0, 80}, {20000, 0x90, 55, 100}, {33333, 0x80, 55, 0}, {50000, 0xb0, 123, 0}};
    const Heard whole = play(world, messages, {}, 4096);
    for (const size_t block : {1, 64, 333}) {
        SCOPED_TRACE(block);
        EXPECT_EQ(play(world, messages, {}, block).left, whole.left);
    }
}

TEST_F(Lv2MidiIn, WithoutTheNotesPortItPlaysByKeyAndScale) {
    Lv2Instance instance(world, kRate);
    instance.sendRack(R"([{"name":"TUNE"}])");
    instance.disconnectAtomPorts();
    const std::vector<float> x = voice(1.0);
    StereoBuffers signal{x, x};
    instance.process(signal, kBlock);
    EXPECT_NEAR(midiOfHz(zeroCrossingFrequency(signal.left, kRate, signal.left.size() - 11025)), 57, 0.1);
}

}  // namespace
