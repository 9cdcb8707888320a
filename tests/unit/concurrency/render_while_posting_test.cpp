// The page changes settings and the rack while the audio thread renders: one
// thread renders without pause while this one posts settings and rack
// messages through the headless entry and reads the meters. Every field
// crosses threads as a whole atomic; under the thread sanitizer this test
// proves there is no data race, and in any build that the output stays
// finite and within full scale.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "bridge/headless_entry.h"
#include "formats/au/factory.h"
#include "formats/au/meter_export.h"
#include "formats/au/orvelin_au.h"
#include "formats/au/render_entry.h"

namespace {

// Drives one unit from two threads for at least 1.5 seconds. The audio thread fills 256-frame
// stereo blocks with a sine, renders them and checks the same buffers, while the test thread
// cycles through settings and racks. Apart from the unit, they share three atomics: one ends the
// loop, one counts blocks and one carries a failure back. The unit is initialised before the
// thread starts and closed only after the join.
struct Buffers {
    explicit Buffers(uint32_t frames) : left(frames), right(frames) {
        list.count = 2;
        list.buffers[0] = {1, 4 * frames, left.data()};
        list.buffers[1] = {1, 4 * frames, right.data()};
    }
    // The list points into these vectors, so a copy of the struct would still point at the first
    // one's samples.
    std::vector<float> left, right;
    // Stands in for an AudioBufferList with room for two channels; the cast at the render call
    // relies on the count coming first and the buffers after it.
    struct {
        uint32_t count;
        AudioBuffer buffers[2];
    } list{};
};

const char *const kRacks[] = {
    R"([{"name":"TUNE"},{"name":"COMP"},{"name":"REVERB"}])",
    R"([{"name":"HALFTIME"},{"name":"SATURACJA","amount":2},{"name":"MIX"},{"name":"METER"}])",
    R"([{"name":"COMP"},{"name":"COMP"},{"name":"TUNE","active":false},{"name":"REVERB"},
       {"name":"HALFTIME"},{"name":"MIX"},{"name":"VOX"},{"name":"METER"},{"name":"TUNE"}])",
    R"([])",
};

// The fields repeat at different periods, so their combinations keep changing. Round 17 gives a
// reverbMix of 1.0, a threshold of -31, mode 2, rootKey 5 and bypass on.
std::string settingsMessage(int round) {
    const double t = round * 0.37;
    return "{\"retuneMs\":" + std::to_string(50 + 50 * std::sin(t)) +
           ",\"transposeSt\":" + std::to_string(12 * std::sin(t * 1.3)) +
           ",\"satAmt\":" + std::to_string(0.5 + 0.5 * std::cos(t)) +
           ",\"reverbMix\":" + std::to_string(round % 3 * 0.5) +
           ",\"compThreshDb\":" + std::to_string(-48 + round % 49) +
           ",\"meterSimMode\":" + std::to_string(round % 5) +
           ",\"rootKey\":" + std::to_string(round % 12) +
           ",\"scaleMinor\":" + (round % 2 == 0 ? "true" : "false") +
           ",\"bypass\":" + (round % 17 == 0 ? "true" : "false") + "}";
}

}  // namespace

TEST(RenderWhilePosting, NoRaceAndTheOutputStaysInRange) {
    AudioComponentPlugInInterface *self = OrvelinVarovAUFactory(nullptr);
    ASSERT_EQ(self->Open(self, self), 0);
    ASSERT_EQ(auInit(self), 0);

    std::atomic<bool> stop{false};
    std::atomic<int> renders{0};
    std::atomic<bool> outOfRange{false};
    std::thread audio([&] {
        Buffers buffers(256);
        AudioUnitRenderActionFlags flags = 0;
        AudioTimeStamp stamp{};
        uint64_t position = 0;
        while (!stop.load()) {
            for (uint32_t i = 0; i < 256; ++i, ++position) {
                const auto v = static_cast<float>(0.9 * std::sin(0.0314 * static_cast<double>(position)));
                buffers.left[i] = v;
                buffers.right[i] = -v;
            }
            buffers.list.buffers[0].mData = buffers.left.data();
            buffers.list.buffers[1].mData = buffers.right.data();
            if (auRender(self, &flags, &stamp, 0, 256, reinterpret_cast<AudioBufferList *>(&buffers.list)) != 0) {
                // A failed render sets the same flag as a sample out of range.
                outOfRange = true;
            }
            for (uint32_t i = 0; i < 256; ++i) {
                // Written as a negated comparison because NaN compares false with everything, so
                // it counts as a failure too.
                if (!(std::fabs(buffers.left[i]) <= 1.0f) || !(std::fabs(buffers.right[i]) <= 1.0f)) {
                    outOfRange = true;
                }
            }
            renders.fetch_add(1);
        }
    });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    int round = 0;
    OrvelinVarovMeters meters{};
    while (std::chrono::steady_clock::now() < deadline || renders.load() < 50) {
        // These checks must not return early: destroying a thread that is still joinable ends the
        // whole process.
        EXPECT_EQ(OrvelinVarovPostPageMessage("dspParam", settingsMessage(round).c_str()), 0);
        EXPECT_EQ(OrvelinVarovPostPageMessage("dspRack", kRacks[round % 4]), 0);
        EXPECT_EQ(OrvelinVarovReadMeters(&meters, sizeof meters), 0);
        EXPECT_LE(meters.peakDb, 0.0f);
        ++round;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        // Gives up 20 seconds past the deadline, so a renderer too slow to reach 50 blocks fails
        // the count below.
        if (std::chrono::steady_clock::now() > deadline + std::chrono::seconds(20)) break;
    }
    stop = true;
    audio.join();
    EXPECT_FALSE(outOfRange.load());
    EXPECT_GE(renders.load(), 50);
    EXPECT_GE(round, 50);

    // The last round may have left bypass on or another meter mode set, so both are put back
    // before closing.
    OrvelinVarovPostPageMessage("dspParam", R"({"bypass":false,"meterSimMode":0})");
    self->Close(self);
}
