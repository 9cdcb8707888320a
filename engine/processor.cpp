#include "engine/processor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/meters.h"
#include "engine/render_cycle.h"

namespace {

// Each side's peak and summed square over the frames of one process call,
// put together from what the engine published after each of its runs.
struct SideLevels {
    float peakLeft = 0.0f, peakRight = 0.0f;
    double squaresLeft = 0.0, squaresRight = 0.0;

    void add(const DspBlock &block, uint32_t frames) {
        peakLeft = std::max(peakLeft, block.peakL.load());
        peakRight = std::max(peakRight, block.peakR.load());
        squaresLeft += static_cast<double>(block.meanSquareL.load()) * frames;
        squaresRight += static_cast<double>(block.meanSquareR.load()) * frames;
    }
};

void readReadings(ProcessorReadings &readings, const DspBlock &block, const SideLevels &levels, uint32_t frames) {
    const double n = static_cast<double>(frames);
    const auto rms = [&](double squares) { return frames == 0 ? 0.0f : static_cast<float>(std::sqrt(squares / n)); };
    readings.peakDbLeft = decibels(levels.peakLeft);
    readings.peakDbRight = decibels(levels.peakRight);
    readings.rmsDbLeft = decibels(rms(levels.squaresLeft));
    readings.rmsDbRight = decibels(rms(levels.squaresRight));
    readings.gainReductionDb = block.grDb.load();
    readings.correlation = block.phaseCorr.load();
    const int32_t note = block.noteMidi.load();
    const float raw = block.rawMidi.load();
    readings.note = note;
    readings.pitchHz = note >= 0 ? 440.0f * std::exp2((raw - 69.0f) / 12.0f) : 0.0f;
    // The engine keeps the correction, which has the other sign.
    readings.centsSharp = note >= 0 ? -block.cents.load() : 0.0f;
    readings.targetFromMidi = note >= 0 && block.targetFromMidi.load();
    for (size_t b = 0; b < kBandCount; ++b) readings.bands[b] = block.bands[b].load();
    // The engine clamps its output to full scale, so a peak of 1 was clipped.
    if (levels.peakLeft >= 1.0f || levels.peakRight >= 1.0f) ++readings.clipCount;
}

void keepNotes(Processor &processor, uint32_t offset) {
    const NoteSegmenter &notes = processor.engine.notes;
    for (uint32_t e = 0; e < notes.eventCount; ++e) {
        if (processor.notesOutCount == processor.notesOut.size()) {
            processor.notesOutDropped += notes.eventCount - e;
            return;
        }
        NoteEvent event = notes.events[e];
        event.frame += offset;
        processor.notesOut[processor.notesOutCount++] = event;
    }
}

void renderRun(Processor &processor, float *left, float *right, uint32_t offset, uint32_t count,
               SideLevels &levels) {
    renderCycle(processor.engine, processor.live, left, right, count, processor.rate);
    keepNotes(processor, offset);
    levels.add(processor.live.dsp, count);
}

// Takes the queued messages from `next` on that belong at or before `frame`;
// returns the first one left.
uint32_t takeNotesIn(Processor &processor, uint32_t next, uint32_t frame) {
    for (; next < processor.notesInCount && processor.notesIn[next].frame <= frame; ++next) {
        const NoteInEvent &event = processor.notesIn[next];
        heldNotesTake(processor.engine.heldNotes, event.status, event.data1, event.data2);
    }
    return next;
}

// Calls `run(offset, count)` for runs of at most the largest block that
// cover `frames`, taking each queued message before the run that starts at
// its frame. Without messages the runs are those of the largest block.
template <typename Run>
void forEachRun(Processor &processor, uint32_t frames, Run run) {
    const uint32_t longest = std::max<uint32_t>(processor.largestBlock, 1);
    uint32_t next = 0;
    for (uint32_t done = 0; done < frames;) {
        next = takeNotesIn(processor, next, done);
        uint32_t end = done + std::min(longest, frames - done);
        if (next < processor.notesInCount) end = std::min(end, processor.notesIn[next].frame);
        run(done, end - done);
        done = end;
    }
    // Messages at or past the end take effect after the last run.
    takeNotesIn(processor, next, UINT32_MAX);
    processor.notesInCount = 0;
}

}  // namespace

void processorPrepare(Processor &processor, double rate, uint32_t largestBlock) {
    processor.rate = rate;
    processor.largestBlock = largestBlock;
    engineInit(processor.engine, rate, largestBlock);
    processor.runLeft.assign(largestBlock, 0.0f);
    processor.runRight.assign(largestBlock, 0.0f);
    processor.notesOutCount = 0;
    processor.notesOutDropped = 0;
    processor.notesInCount = 0;
    processor.notesInDropped = 0;
    processor.readings = {};
}

void processorAllowBlock(Processor &processor, uint32_t frames) {
    if (frames <= processor.largestBlock) return;
    processor.largestBlock = frames;
    processor.runLeft.assign(frames, 0.0f);
    processor.runRight.assign(frames, 0.0f);
}

void processorReset(Processor &processor) {
    engineReset(processor.engine);
    heldNotesRelease(processor.engine.heldNotes);
}

// engineReset keeps positions, the voice's period and the filters' memories;
// a new instance has none of them, so the engine is made again.
void processorActivate(Processor &processor) {
    const NoteSegmenter &notes = processor.engine.notes;
    const int32_t sounding = notes.sounding >= 0 ? notes.sounding : notes.pendingOff;
    processor.engine = EngineState{};
    engineInit(processor.engine, processor.rate, processor.largestBlock);
    processor.engine.notes.pendingOff = sounding;
}

void processorStopNotes(Processor &processor) {
    noteSegmenterRestart(processor.engine.notes);
    heldNotesRelease(processor.engine.heldNotes);
}

bool processorQueueNoteIn(Processor &processor, NoteInEvent event) {
    if (processor.notesInCount == processor.notesIn.size()) {
        ++processor.notesInDropped;
        return false;
    }
    // After every message at the same frame or earlier.
    const auto begin = processor.notesIn.begin();
    const auto end = begin + processor.notesInCount;
    const auto at = std::upper_bound(begin, end, event.frame,
                                     [](uint32_t frame, const NoteInEvent &queued) { return frame < queued.frame; });
    std::copy_backward(at, end, end + 1);
    *at = event;
    ++processor.notesInCount;
    return true;
}

void processorProcess(Processor &processor, const float *inLeft, const float *inRight, float *outLeft,
                      float *outRight, uint32_t frames) {
    processor.notesOutCount = 0;
    processor.notesOutDropped = 0;
    SideLevels levels;
    if (frames == 0) {
        // Still one engine call: it publishes the readings of nothing and
        // ends a note that nothing sings any more.
        forEachRun(processor, 0, [](uint32_t, uint32_t) {});
        renderRun(processor, outLeft, outRight, 0, 0, levels);
    } else if (outLeft == outRight || outLeft == inRight || outRight == inLeft) {
        // Writing one side would overwrite the other side's input (hosts
        // that hand one buffer to every port): each run goes through buffers
        // of our own.
        forEachRun(processor, frames, [&](uint32_t done, uint32_t count) {
            std::copy_n(inLeft + done, count, processor.runLeft.data());
            std::copy_n(inRight + done, count, processor.runRight.data());
            renderRun(processor, processor.runLeft.data(), processor.runRight.data(), done, count, levels);
            std::copy_n(processor.runLeft.data(), count, outLeft + done);
            std::copy_n(processor.runRight.data(), count, outRight + done);
        });
    } else {
        if (inLeft != outLeft) std::copy_n(inLeft, frames, outLeft);
        if (inRight != outRight) std::copy_n(inRight, frames, outRight);
        forEachRun(processor, frames, [&](uint32_t done, uint32_t count) {
            renderRun(processor, outLeft + done, outRight + done, done, count, levels);
        });
    }
    readReadings(processor.readings, processor.live.dsp, levels, frames);
}
