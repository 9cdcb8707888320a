/*
 * Runs a source through the hosted plug-in into a sink, block by block, and gathers levels,
 * clipping, meters, notes and CPU time in a SessionResult. The plug-in pulls its input: each block
 * read is staged first, and the render call fetches it through a callback. `result.frames` is the
 * shared clock. It stays at the start of the current block while MIDI, output levels and note
 * events are handled, and moves on only before the meters are stamped. Setup has a fixed order
 * too: page messages, stream settings, initialization, then rendering.
 */
#include "tools/render/render_session.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "tools/unit_loader/hosted_unit.h"

namespace {

// Hands the plug-in the block the session read from the source.
struct StagedInput {
    // Borrowed from the session's block buffers and replaced before each render call; nothing is
    // owned here.
    const float *left = nullptr;
    const float *right = nullptr;
    size_t frames = 0;

    static OSStatus render(void *refCon, AudioUnitRenderActionFlags *, const AudioTimeStamp *,
                           uint32_t, uint32_t frames, AudioBufferList *list) {
        const auto *staged = static_cast<const StagedInput *>(refCon);
        // Both sides are written below, so a list with fewer than two buffers is refused before
        // the second is touched.
        if (list->mNumberBuffers < 2) return kAudio_ParamError;
        auto *left = static_cast<float *>(list->mBuffers[0].mData);
        auto *right = static_cast<float *>(list->mBuffers[1].mData);
        // The plug-in may ask for a different number of frames than were staged. Copying the
        // smaller number keeps within both buffers, and the remainder is filled with silence: 512
        // asked and 300 staged gives 212 zeros on each side.
        const size_t n = std::min<size_t>(frames, staged->frames);
        std::memcpy(left, staged->left, n * sizeof(float));
        std::memcpy(right, staged->right, n * sizeof(float));
        std::fill(left + n, left + frames, 0.0f);
        std::fill(right + n, right + frames, 0.0f);
        return 0;
    }
};

// CPU time of the whole process, all threads together, not time on the clock; waiting does not add
// to it, and only differences between two calls are of use.
double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::string statusText(const char *what, OSStatus status) {
    return std::string(what) + " failed with status " + std::to_string(status);
}

// The threshold 1e-6 is itself -120 dB, so the floor joins the curve without a step and the
// logarithm of zero is never taken.
double decibels(double linear) { return linear > 1e-6 ? 20.0 * std::log10(linear) : -120.0; }

}  // namespace

// Eight lanes side by side, so the loop vectorises; the power is summed in
// float within a call and in double across calls, plenty for a level shown
// to a tenth of a decibel. A NaN fails every comparison, so "not at most the
// largest float" catches it with the infinities.
void LevelMeter::add(const float *left, const float *right, size_t count) {
    constexpr size_t kLanes = 8;
    constexpr float kLargest = std::numeric_limits<float>::max();
    float peaks[kLanes] = {};
    float powers[kLanes] = {};
    uint32_t strange[kLanes] = {};
    uint32_t full[kLanes] = {};
    const auto lane = [&](size_t k, float l, float r) {
        // This is tested before the value is replaced by zero, so a bad sample counts as strange
        // but adds neither to the peak, the power nor the full-scale count.
        const bool finiteL = std::fabs(l) <= kLargest;
        const bool finiteR = std::fabs(r) <= kLargest;
        l = finiteL ? l : 0.0f;
        r = finiteR ? r : 0.0f;
        const float al = std::fabs(l);
        const float ar = std::fabs(r);
        const float louder = al > ar ? al : ar;
        peaks[k] = peaks[k] > louder ? peaks[k] : louder;
        // The mean of both sides' power: the same signal on both sides reads as its own level,
        // while on one side alone it reads about 3 dB lower.
        powers[k] += (l * l + r * r) * 0.5f;
        strange[k] += static_cast<uint32_t>(!finiteL) + static_cast<uint32_t>(!finiteR);
        // Counts samples rather than frames: a frame at full scale on both sides adds two.
        full[k] += static_cast<uint32_t>(al >= 1.0f) + static_cast<uint32_t>(ar >= 1.0f);
    };
    size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        for (size_t k = 0; k < kLanes; ++k) lane(k, left[i + k], right[i + k]);
    }
    // The frames left over after the last full group of eight, fewer than eight, so k stays within
    // the lanes. With a count of 20 the loop above stops at 16 and the last four go to lanes 0 to
    // 3.
    for (size_t k = 0; i < count; ++i, ++k) lane(k, left[i], right[i]);
    // Folds the lanes into the running totals, which carry on from call to call.
    for (size_t k = 0; k < kLanes; ++k) {
        peak = std::max(peak, peaks[k]);
        sumPower += static_cast<double>(powers[k]);
        nonFinite += strange[k];
        fullScale += full[k];
    }
    frames += count;
}

void ClipPlaces::add(const float *left, const float *right, size_t frames, double startSeconds, double sampleRate) {
    for (size_t i = 0; i < frames; ++i) {
        if (std::fabs(left[i]) < 1.0f && std::fabs(right[i]) < 1.0f) continue;
        const double seconds = startSeconds + static_cast<double>(i) / sampleRate;
        // A negative lastSeconds means nothing has clipped yet. Otherwise a new place begins only
        // when the gap since the last clipped frame exceeds kClipGapSeconds; as lastSeconds
        // outlives the call, clipping that runs across a block boundary remains one place.
        if (lastSeconds < 0.0 || seconds - lastSeconds > kClipGapSeconds) {
            if (count < kKeptStarts) starts[count] = seconds;
            ++count;
        }
        // Moves with every clipped frame, not just the first of a place, so the gap is measured
        // from the end of the clipping and not from its start.
        lastSeconds = seconds;
    }
}

double LevelMeter::peakDb() const { return decibels(peak); }

double LevelMeter::rmsDb() const {
    // Without frames there is no mean to take, and the floor is returned instead of dividing by
    // zero.
    return frames > 0 ? decibels(std::sqrt(sumPower / static_cast<double>(frames))) : -120.0;
}

namespace {

// Note offs, All Sound Off and All Notes Off: what may still reach the
// plug-in after the input ends, since it only lets go of notes.
bool releasesNotes(const MidiInputMessage &message) {
    // The low four bits hold the channel; masking them off lets 0x83, a note off on the fourth
    // channel, compare as 0x80.
    const int type = message.status & 0xf0;
    return type == 0x80 || (type == 0xb0 && (message.data1 == 120 || message.data1 == 123));
}

}  // namespace

void MidiFeed::deliver(HostedUnit &unit, double rate, size_t start, size_t frames, bool lastCall,
                       SessionResult &result) {
    // No messages were set for this session, so there is nothing to feed.
    if (messages == nullptr) return;
    const auto end = static_cast<double>(start + frames);
    // `next` keeps its place between calls, so each message is passed once. The messages must be
    // in order of time, because the loop stops at the first one that belongs to a later block.
    for (; next < messages->size(); ++next) {
        const MidiInputMessage &message = (*messages)[next];
        const double frame = std::floor(message.seconds * rate);
        if (frame >= end) break;
        // The offset counts from the start of the coming render call, which is why delivery
        // precedes rendering. At 48000 Hz a message at 0.5 s is frame 24000; in a block starting
        // at 23552 its offset is 448. A message due before the block is moved to its first frame,
        // as a negative value does not fit the unsigned offset.
        send(unit, message, static_cast<uint32_t>(std::max(frame - static_cast<double>(start), 0.0)), result);
    }
    if (!lastCall) return;
    // No render call follows to carry what is still waiting. Releases are pulled forward to the
    // last frame so that held notes are let go; other messages beyond the end are dropped.
    // `frames` must not be 0 here, and the render loop ends before it could be.
    for (; next < messages->size(); ++next) {
        if (releasesNotes((*messages)[next])) send(unit, (*messages)[next], static_cast<uint32_t>(frames - 1), result);
    }
}

void MidiFeed::send(HostedUnit &unit, const MidiInputMessage &message, uint32_t offset, SessionResult &result) {
    // A refused message does not stop the render: it is counted, and the time of the first is kept
    // for the summary's warning.
    if (unit.midiEvent(message.status, message.data1, message.data2, offset) == 0) return;
    if (result.refusedMidi++ == 0) result.firstRefusedMidiSeconds = message.seconds;
}

namespace {

// The plug-in's headless entries a session drives it through.
struct SessionEntries {
    OrvelinVarovPostPageMessageProc post = nullptr;
    OrvelinVarovReadMetersProc readMeters = nullptr;
    OrvelinVarovReadNoteEventsProc readNotes = nullptr;  // optional: without it no notes are heard
};

bool findSessionEntries(const LoadedBundle &bundle, SessionEntries &entries, std::string &error) {
    entries.post = reinterpret_cast<OrvelinVarovPostPageMessageProc>(
        bundleSymbol(bundle, ORVELIN_POST_PAGE_MESSAGE_ENTRY));
    entries.readMeters = reinterpret_cast<OrvelinVarovReadMetersProc>(
        bundleSymbol(bundle, ORVELIN_READ_METERS_ENTRY));
    if (entries.post == nullptr || entries.readMeters == nullptr) {
        error = bundle.libraryPath + " lacks the headless page-message or meter entries";
        return false;
    }
    // Looked up after the check because the session can do without it; when it is null,
    // takeHeardNotes returns at once.
    entries.readNotes = reinterpret_cast<OrvelinVarovReadNoteEventsProc>(
        bundleSymbol(bundle, ORVELIN_READ_NOTE_EVENTS_ENTRY));
    return true;
}

// The page's messages come after Open, which installs the default rack.
bool postPageMessages(OrvelinVarovPostPageMessageProc post, const SessionSetup &setup, std::string &error) {
    // An absent body posts nothing. A refused rack ends the session before the settings are sent.
    if (setup.rackJson && post("dspRack", setup.rackJson->c_str()) != 0) {
        error = "the plug-in refused the rack message";
        return false;
    }
    if (setup.settingsJson && post("dspParam", setup.settingsJson->c_str()) != 0) {
        error = "the plug-in refused the settings message";
        return false;
    }
    return true;
}

// Stream format, block limit and input callback, then Initialize, as a host
// sets an instance up.
bool prepareUnit(HostedUnit &unit, double rate, unsigned block, StagedInput &staged, std::string &error) {
    if (OSStatus s = unit.setStreamFormat(rate); s != 0) {
        error = statusText("setting the stream format", s);
        return false;
    }
    // Has to come before Initialize, when the unit sets itself up for the largest block it will be
    // asked for. No later render call may exceed this number.
    if (OSStatus s = unit.setMaximumFrames(block); s != 0) {
        error = statusText("setting the frame limit", s);
        return false;
    }
    // The unit gets the address of `staged`, not its contents: the object must stay in place while
    // the unit renders, and the loop swaps blocks by assigning to it.
    if (OSStatus s = unit.setRenderCallback(&StagedInput::render, &staged); s != 0) {
        error = statusText("setting the render callback", s);
        return false;
    }
    if (OSStatus s = unit.initialize(); s != 0) {
        error = statusText("initializing the plug-in", s);
        return false;
    }
    return true;
}

// One block's buffers, in and out, and the render call's own arguments.
struct BlockBuffers {
    explicit BlockBuffers(unsigned block) : inLeft(block), inRight(block), outLeft(block), outRight(block) {}
    std::vector<float> inLeft, inRight;
    std::vector<float> outLeft, outRight;
    // Laid out like AudioBufferList, whose declaration has room for a single buffer, but with two,
    // one for each side. The render call casts it to the system type, so the order of its members
    // must not change.
    struct {
        uint32_t count;
        AudioBuffer buffers[2];
    } list{};
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp stamp{};
};

// Renders the staged block of `frames` that starts `start` frames in; the
// plug-in may point the output list at buffers of its own.
OSStatus renderBlock(HostedUnit &unit, BlockBuffers &block, size_t frames, size_t start, double &cpuSeconds) {
    const auto n = static_cast<uint32_t>(frames);
    block.list.count = 2;
    // One channel per buffer and four bytes per float sample: 512 frames make 2048 bytes. Both
    // entries are set again for every call, since the plug-in may have redirected them and the
    // last block may be shorter.
    block.list.buffers[0] = {1, 4 * n, block.outLeft.data()};
    block.list.buffers[1] = {1, 4 * n, block.outRight.data()};
    block.stamp.mSampleTime = static_cast<double>(start);
    const double started = processCpuSeconds();
    const OSStatus s = unit.render(&block.flags, &block.stamp, 0, n, reinterpret_cast<AudioBufferList *>(&block.list));
    cpuSeconds += processCpuSeconds() - started;
    return s;
}

// Levels of both sides and where the output reached full scale.
void measureBlock(SessionResult &result, const BlockBuffers &block, const float *left, const float *right,
                  size_t frames, double rate) {
    result.input.add(block.inLeft.data(), block.inRight.data(), frames);
    // The clip search goes through the block frame by frame, so it runs only when the level meter
    // has just found new full-scale samples.
    const size_t fullScaleBefore = result.output.fullScale;
    result.output.add(left, right, frames);
    if (result.output.fullScale != fullScaleBefore) {
        result.clipPlaces.add(left, right, frames, static_cast<double>(result.frames) / rate, rate);
    }
}

// The note events of the last render call, into the result's notes; the
// buffer grows when the plug-in says it holds more.
void takeHeardNotes(OrvelinVarovReadNoteEventsProc readNotes, HostedUnit &unit,
                    std::vector<OrvelinVarovNoteEvent> &noteEvents, SessionResult &result) {
    if (readNotes == nullptr) return;
    int32_t count = readNotes(unit.unit(), noteEvents.data(), noteEvents.size(), sizeof(OrvelinVarovNoteEvent));
    // A count above the buffer's size tells how much room is needed: 70 events against 64 entries
    // resize it to 70 and read again. The larger buffer is kept for later calls.
    if (count > static_cast<int32_t>(noteEvents.size())) {
        noteEvents.resize(static_cast<size_t>(count));
        count = readNotes(unit.unit(), noteEvents.data(), noteEvents.size(), sizeof(OrvelinVarovNoteEvent));
    }
    if (count > 0) {
        // `result.frames` has not been advanced yet, so the position passed is the first frame of
        // the block just rendered.
        result.notes.take(noteEvents.data(), static_cast<size_t>(count), static_cast<int64_t>(result.frames));
    }
}

// Block by block until the source ends: hand over the MIDI messages, render,
// write, measure, and keep the meters as they stand after each call.
bool renderEverything(HostedUnit &unit, const SessionEntries &entries, FrameSource &source, SoundSink &sink,
                      unsigned blockFrames, StagedInput &staged, MidiFeed &midi, SessionResult &result,
                      std::string &error, const ProgressFunction &progress) {
    const double rate = result.sampleRate;
    const size_t expected = source.totalFrames();
    // A final short block takes the extra entry. This only saves reallocations; with an unknown
    // length, 0, the vector grows as needed.
    result.meters.reserve(expected / blockFrames + 1);
    std::vector<OrvelinVarovNoteEvent> noteEvents(64);
    BlockBuffers block(blockFrames);
    size_t reported = 0;
    for (;;) {
        const size_t got = source.read(block.inLeft.data(), block.inRight.data(), blockFrames);
        // A read of nothing means either the end or a failure; the source's error text is checked
        // after the loop to tell them apart.
        if (got == 0) break;
        staged = {block.inLeft.data(), block.inRight.data(), got};
        // Recognised from the announced length, before the next read could show it, since late
        // note releases must go in ahead of this very render call. When the length is 0, no call
        // counts as the last.
        const bool lastCall = expected > 0 && result.frames + got >= expected;
        midi.deliver(unit, rate, result.frames, got, lastCall, result);
        if (const OSStatus s = renderBlock(unit, block, got, result.frames, result.cpuSeconds); s != 0) {
            error = statusText("rendering", s);
            return false;
        }
        // Taken from the list after the call rather than from outLeft and outRight, because the
        // plug-in may have put its own buffers there.
        const auto *left = static_cast<const float *>(block.list.buffers[0].mData);
        const auto *right = static_cast<const float *>(block.list.buffers[1].mData);
        if (!sink.write(left, right, got)) {
            error = sink.error();
            return false;
        }
        measureBlock(result, block, left, right, got, rate);
        takeHeardNotes(entries.readNotes, unit, noteEvents, result);
        result.frames += got;
        MeterFrame frame;
        // The time at the end of the block: the first reading of 512 frames at 48000 Hz is stamped
        // about 0.0107 s.
        frame.seconds = static_cast<double>(result.frames) / rate;
        entries.readMeters(&frame.meters, sizeof frame.meters);
        result.meters.push_back(frame);
        // Reports at steps of just over one percent: with 1000000 frames expected, once at least
        // 10001 have passed since the last report. The extra frame keeps the step above zero for
        // very short inputs.
        if (progress && expected > 0 && result.frames - reported >= expected / 100 + 1) {
            reported = result.frames;
            // Held to 1.0 in case the source delivers more frames than it announced.
            progress(std::min(1.0, static_cast<double>(result.frames) / static_cast<double>(expected)));
        }
    }
    if (!source.error().empty()) {
        error = "reading the input failed part way: " + source.error();
        return false;
    }
    return true;
}

}  // namespace

bool runRenderSession(const LoadedBundle &bundle, FrameSource &source, SoundSink &sink,
                      const SessionSetup &setup, SessionResult &result, std::string &error,
                      const ProgressFunction &progress) {
    SessionEntries entries;
    if (!findSessionEntries(bundle, entries, error)) return false;
    // Exceptions thrown while hosting, reading or writing end here as an error text, so callers
    // have only the return value to check.
    try {
        HostedUnit unit(bundle);
        const double rate = source.sampleRate();
        StagedInput staged;
        if (!postPageMessages(entries.post, setup, error) || !prepareUnit(unit, rate, setup.block, staged, error)) {
            return false;
        }
        // Checked before the first block is read, so a unit that cannot take the target notes
        // fails early and writes no audio to the sink.
        if (setup.midiMessages != nullptr && !unit.takesMidi()) {
            error = "the plug-in takes no MIDI (its Audio Unit hands out no MIDI event call), so the notes "
                    "of --target-midi cannot reach it";
            return false;
        }
        MidiFeed midi{setup.midiMessages};
        // Clears whatever the caller passed in. If rendering then fails, the result holds what was
        // gathered up to that block, without the closing step for notes below.
        result = SessionResult{};
        result.sampleRate = rate;
        if (!renderEverything(unit, entries, source, sink, setup.block, staged, midi, result, error, progress)) {
            return false;
        }
        // Needs the final frame count, so it can run only once every block has been taken.
        result.notes.finish(static_cast<int64_t>(result.frames));
        // Reports completion even when the length was unknown and the loop made no reports.
        if (progress) progress(1.0);
    } catch (const std::exception &e) {
        error = e.what();
        return false;
    }
    return true;
}
