// Hosts run at every rate from telephone to high-resolution studio rates and
// ask for odd slice sizes; whatever they ask, the render answers with finite
// samples within full scale and meters in range.
#include <cmath>

#include "tests/unit/formats/au/shell_fixture.h"

TEST_F(ShellTest, EveryRateAndSliceSizeStaysInRange) {
    restoreRack({RackKind::Tune, RackKind::Comp, RackKind::Saturacja, RackKind::Reverb,
                 RackKind::Halftime, RackKind::Mix, RackKind::Meter, RackKind::Comp});
    gDsp.meterSimMode = 4;
    for (double rate : {8000.0, 11025.0, 22050.0, 32000.0, 44100.0, 88200.0, 192000.0, 384000.0}) {
        au().outputFormat.mSampleRate = rate;
        au().inputFormat.mSampleRate = rate;
        // Set before auInit so that the largest slice below, 4099 frames, sits exactly on the
        // limit and is accepted.
        au().maxFrames = 4099;
        ASSERT_EQ(auInit(self), 0) << rate;
        StereoBuffers buffers(4099);
        // Runs on across slices, so the sine has no jump where one slice ends and the next begins.
        uint64_t position = 0;
        for (uint32_t frames : {1u, 7u, 333u, 4099u, 0u, 2u}) {
            for (uint32_t i = 0; i < frames; ++i, ++position) {
                const double t = static_cast<double>(position) / rate;
                // A peak of 1.4 is above full scale, so the bound of 1.0 checked below holds only
                // if the render limits its output.
                buffers.storage[0][i] = static_cast<float>(1.4 * std::sin(2.0 * 3.14159265 * 220.0 * t));
                buffers.storage[1][i] = static_cast<float>(0.9 * std::sin(2.0 * 3.14159265 * 331.0 * t));
            }
            ASSERT_EQ(render(frames, buffers.list()), 0) << rate << " Hz, " << frames;
            for (uint32_t i = 0; i < frames; ++i) {
                ASSERT_LE(std::fabs(buffers.storage[0][i]), 1.0f) << rate << " Hz, frame " << i;
                ASSERT_LE(std::fabs(buffers.storage[1][i]), 1.0f) << rate << " Hz, frame " << i;
            }
            EXPECT_LE(gDsp.peakDb.load(), 0.0f);
            EXPECT_GE(gDsp.phaseCorr.load(), -1.0f);
            for (const auto &band : gDsp.bands) {
                // Both comparisons are false for NaN, so this also catches a band that is not a
                // number.
                EXPECT_TRUE(band.load() >= 0.0f && band.load() <= 1.0f);
            }
        }
    }
    // The settings block outlives this test, so the mode is put back to 0 for whatever runs next
    // in the process.
    gDsp.meterSimMode = 0;
}
