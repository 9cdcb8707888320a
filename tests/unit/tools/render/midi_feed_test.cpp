// The MIDI messages of --target-midi on their way into the plug-in, through
// a stand-in unit that serves only the MIDI call: each message goes before
// the render call it falls in, at its frame there; after the input's end
// only what lets notes go; refusals are counted; and a unit without the
// call is named as such.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/render/render_session.h"
#include "tools/unit_loader/hosted_unit.h"

namespace {

struct Received {
    int call;
    uint32_t status, data1, data2, offset;
    bool operator==(const Received &) const = default;
};

struct StandIn {
    bool servesMidi = true;
    size_t takesPerCall = 1000;
    int call = 0;
    std::vector<Received> received;
};
StandIn standIn;

OSStatus openUnit(void *, AudioComponentInstance) { return 0; }
OSStatus closeUnit(void *) { return 0; }

OSStatus midiEvent(void *, uint32_t status, uint32_t data1, uint32_t data2, uint32_t offset) {
    const auto inThisCall = std::count_if(standIn.received.begin(), standIn.received.end(),
                                          [](const Received &r) { return r.call == standIn.call; });
    if (static_cast<size_t>(inThisCall) >= standIn.takesPerCall) return kAudio_ParamError;
    standIn.received.push_back({standIn.call, status, data1, data2, offset});
    return 0;
}

AudioComponentMethod lookup(int16_t selector) {
    if (selector != kMusicDeviceMIDIEventSelect || !standIn.servesMidi) return nullptr;
    return reinterpret_cast<AudioComponentMethod>(&midiEvent);
}

AudioComponentPlugInInterface standInInterface{openUnit, closeUnit, lookup, nullptr};

AudioComponentPlugInInterface *makeStandIn(const AudioComponentDescription *) { return &standInInterface; }

LoadedBundle standInBundle() {
    LoadedBundle bundle;
    bundle.factory = makeStandIn;
    return bundle;
}

// A rate at which whole frames are exact in seconds.
constexpr double kRate = 1024.0;

double at(double frame) { return frame / kRate; }

// Render calls of 10 frames over an input of `inputFrames`, as the session
// makes them.
std::vector<Received> feedThrough(const std::vector<MidiInputMessage> &messages, size_t inputFrames,
                                  SessionResult &result) {
    standIn.call = 0;
    standIn.received.clear();
    HostedUnit unit(standInBundle());
    MidiFeed feed{&messages};
    for (size_t start = 0; start < inputFrames; start += 10, ++standIn.call) {
        const size_t frames = std::min<size_t>(10, inputFrames - start);
        feed.deliver(unit, kRate, start, frames, start + frames >= inputFrames, result);
    }
    return standIn.received;
}

TEST(MidiFeed, EachMessageGoesBeforeItsRenderCallAtItsFrameThere) {
    const std::vector<MidiInputMessage> messages{
        {at(0), 0x90, 60, 100},      // call 0, offset 0
        {at(9.9), 0xe0, 0, 64},      // rounded down: call 0, offset 9
        {at(10), 0x80, 60, 0},       // call 1, offset 0
        {at(34.5), 0xb0, 1, 20},     // call 3, offset 4
        {at(34.5), 0x90, 62, 90},    // at one frame, in order
        {at(36.2), 0x80, 62, 0},     // after the input's end: note offs,
        {at(37), 0x90, 64, 80},      // not note ons,
        {at(38), 0xb0, 1, 0},        // nor other controllers,
        {at(39), 0xb1, 123, 0},      // All Notes Off
        {at(40), 0xb1, 120, 0},      // and All Sound Off
    };
    SessionResult result;
    const std::vector<Received> expected{
        {0, 0x90, 60, 100, 0}, {0, 0xe0, 0, 64, 9}, {1, 0x80, 60, 0, 0}, {3, 0xb0, 1, 20, 4},
        {3, 0x90, 62, 90, 4},  {3, 0x80, 62, 0, 5}, {3, 0xb1, 123, 0, 5}, {3, 0xb1, 120, 0, 5},
    };
    // 36 frames: the last call is 6 frames long, and its last frame is 5.
    EXPECT_EQ(feedThrough(messages, 36, result), expected);
    EXPECT_EQ(result.refusedMidi, 0u);
}

TEST(MidiFeed, MessagesTheUnitRefusesAreCountedAndTheRestStillGo) {
    standIn.takesPerCall = 2;
    const std::vector<MidiInputMessage> messages{
        {at(1), 0xb0, 7, 1}, {at(2), 0xb0, 7, 2}, {at(3), 0xb0, 7, 3}, {at(4), 0xb0, 7, 4}, {at(15), 0xb0, 7, 5},
    };
    SessionResult result;
    const std::vector<Received> received = feedThrough(messages, 20, result);
    standIn.takesPerCall = 1000;
    const std::vector<Received> expected{{0, 0xb0, 7, 1, 1}, {0, 0xb0, 7, 2, 2}, {1, 0xb0, 7, 5, 5}};
    EXPECT_EQ(received, expected);
    EXPECT_EQ(result.refusedMidi, 2u);
    EXPECT_DOUBLE_EQ(result.firstRefusedMidiSeconds, at(3));
}

TEST(MidiFeed, WithoutMessagesTheUnitIsNeverAskedForItsMidiCall) {
    standIn.servesMidi = false;
    HostedUnit unit(standInBundle());
    EXPECT_FALSE(unit.takesMidi());
    SessionResult result;
    MidiFeed none;
    none.deliver(unit, kRate, 0, 10, true, result);  // would throw if it called
    try {
        unit.midiEvent(0x90, 60, 100, 0);
        ADD_FAILURE() << "a unit without the MIDI call took a message";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(std::string(e.what()), "the plug-in takes no MIDI: its Audio Unit hands out no MIDI event call");
    }
    standIn.servesMidi = true;
    EXPECT_TRUE(HostedUnit(standInBundle()).takesMidi());
}

}  // namespace
