/*
 * Drives a plug-in instance through a whole sound held in memory and collects its output and meter
 * readings. Setup runs in a fixed order: page messages, stream format, frame limit, input
 * callback, then initialization. Each turn of the loop asks the unit for one block; the unit pulls
 * its input through the callback, and the output and a meter reading are stored before the next
 * block. A failing step stops the run with a reason in `error`, and the result may then be partly
 * filled.
 */
#include "host/render_session.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <exception>

#include "host/hosted_unit.h"

namespace {

// The callback's view of the input. `position` moves on with the frames handed over, not with the
// time stamp, so the sound is delivered in sequence however the plug-in divides its requests.
struct InputFeed {
    const StereoAudio *audio = nullptr;
    size_t position = 0;

    static OSStatus render(void *refCon, AudioUnitRenderActionFlags *, const AudioTimeStamp *,
                           uint32_t, uint32_t frames, AudioBufferList *list) {
        auto *feed = static_cast<InputFeed *>(refCon);
        // The input is written as two separate channel buffers, so a list with fewer is refused
        // before the second one is touched.
        if (list->mNumberBuffers < 2) return kAudio_ParamError;
        auto *left = static_cast<float *>(list->mBuffers[0].mData);
        auto *right = static_cast<float *>(list->mBuffers[1].mData);
        // Taking the minimum first keeps the unsigned subtraction from wrapping round once the
        // input is used up.
        const size_t available = feed->audio->frames() - std::min(feed->position, feed->audio->frames());
        const size_t n = std::min<size_t>(frames, available);
        std::memcpy(left, feed->audio->left.data() + feed->position, n * sizeof(float));
        std::memcpy(right, feed->audio->right.data() + feed->position, n * sizeof(float));
        // A request reaching past the end is filled up with silence: with 100 frames left and 512
        // asked for, 412 zeros follow in each channel, so no stale samples are processed.
        std::fill(left + n, left + frames, 0.0f);
        std::fill(right + n, right + frames, 0.0f);
        feed->position += n;
        return 0;
    }
};

// Counts CPU time over all threads of the process, so time spent waiting or given to other
// programs does not spoil the speed figure.
double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::string statusText(const char *what, OSStatus status) {
    return std::string(what) + " failed with status " + std::to_string(status);
}

}  // namespace

// `setup.block` must not be zero: it divides the frame count and is the step of the loop. An input
// without frames still goes through the whole setup and succeeds with empty output and no meters.
bool runRenderSession(const LoadedBundle &bundle, const StereoAudio &input, const SessionSetup &setup,
                      SessionResult &result, std::string &error, const ProgressFunction &progress) {
    auto post = reinterpret_cast<OrvelinVarovPostPageMessageProc>(
        bundleSymbol(bundle, ORVELIN_POST_PAGE_MESSAGE_ENTRY));
    auto readMeters = reinterpret_cast<OrvelinVarovReadMetersProc>(
        bundleSymbol(bundle, ORVELIN_READ_METERS_ENTRY));
    // Both entries are required before an instance is made, so a bundle without them fails with a
    // clear reason instead of a call through a null pointer.
    if (post == nullptr || readMeters == nullptr) {
        error = bundle.libraryPath + " lacks the headless page-message or meter entries";
        return false;
    }
    try {
        HostedUnit unit(bundle);
        // The page's messages come after Open, which installs the default rack.
        if (setup.rackJson && post("dspRack", setup.rackJson->c_str()) != 0) {
            error = "the plug-in refused the rack message";
            return false;
        }
        if (setup.settingsJson && post("dspParam", setup.settingsJson->c_str()) != 0) {
            error = "the plug-in refused the settings message";
            return false;
        }
        if (OSStatus s = unit.setStreamFormat(input.sampleRate); s != 0) {
            error = statusText("setting the stream format", s);
            return false;
        }
        // The limit matches the largest block the loop asks for; the last block may be smaller.
        if (OSStatus s = unit.setMaximumFrames(setup.block); s != 0) {
            error = statusText("setting the frame limit", s);
            return false;
        }
        // The unit is given the address of this local, so it must stay in place for as long as
        // rendering goes on.
        InputFeed feed{&input, 0};
        if (OSStatus s = unit.setRenderCallback(&InputFeed::render, &feed); s != 0) {
            error = statusText("setting the render callback", s);
            return false;
        }
        if (OSStatus s = unit.initialize(); s != 0) {
            error = statusText("initializing the plug-in", s);
            return false;
        }

        const size_t frames = input.frames();
        result.output.sampleRate = input.sampleRate;
        result.output.left.assign(frames, 0.0f);
        result.output.right.assign(frames, 0.0f);
        result.meters.clear();
        // Room for one reading per block, including a partial last one: 1000 frames in blocks of
        // 512 give 1000 / 512 + 1 = 2.
        result.meters.reserve(frames / setup.block + 1);

        std::vector<float> left(setup.block), right(setup.block);
        // A count followed by two buffers, passed below as an AudioBufferList, whose own
        // declaration has room for a single buffer.
        struct {
            uint32_t count;
            AudioBuffer buffers[2];
        } list{};
        AudioUnitRenderActionFlags flags = 0;
        AudioTimeStamp stamp{};
        const double started = processCpuSeconds();
        size_t reported = 0;
        for (size_t done = 0; done < frames;) {
            const auto n = static_cast<uint32_t>(std::min<size_t>(setup.block, frames - done));
            // The list is filled in afresh for each call, because the plug-in may change its
            // pointers and sizes. A buffer holds one channel of 4-byte floats, hence 4 * n bytes.
            list.count = 2;
            list.buffers[0] = {1, 4 * n, left.data()};
            list.buffers[1] = {1, 4 * n, right.data()};
            stamp.mSampleTime = static_cast<double>(done);
            const OSStatus s = unit.render(&flags, &stamp, 0, n,
                                           reinterpret_cast<AudioBufferList *>(&list));
            if (s != 0) {
                error = statusText("rendering", s);
                return false;
            }
            // The output is read through the list's pointers, not from `left` and `right`, since a
            // unit may put its own buffers there.
            const auto *outLeft = static_cast<const float *>(list.buffers[0].mData);
            const auto *outRight = static_cast<const float *>(list.buffers[1].mData);
            std::copy(outLeft, outLeft + n, result.output.left.begin() + static_cast<long>(done));
            std::copy(outRight, outRight + n, result.output.right.begin() + static_cast<long>(done));
            done += n;
            // The meters are read straight after the call they describe and stamped with its end:
            // the first block of 512 at 48000 Hz is stamped 0.0107 s.
            MeterFrame frame;
            frame.seconds = static_cast<double>(done) / input.sampleRate;
            readMeters(&frame.meters, sizeof frame.meters);
            result.meters.push_back(frame);
            // Reports at steps of roughly one percent. For 4800000 frames the threshold is 48001,
            // which blocks of 512 first reach after 94 calls; adding 1 keeps the threshold above
            // zero for short sounds.
            if (progress && done - reported >= frames / 100 + 1) {
                reported = done;
                progress(static_cast<double>(done) / static_cast<double>(frames));
            }
        }
        result.cpuSeconds = processCpuSeconds() - started;
        // The last stretch may fall short of the threshold, so the end is reported separately.
        if (progress) progress(1.0);
    } catch (const std::exception &e) {
        error = e.what();
        return false;
    }
    return true;
}
