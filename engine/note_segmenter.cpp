/*
 * Decisions pass through a small state machine: hysteresis steadies the note, equal results are
 * counted as a run, and a run of minimumDecisions is what changes the sounding note. Moments are
 * kept on a running frame count, so an event emitted late can be dated back to where it belongs.
 * Each render call needs begin, then every frame counted before the decision that falls on it,
 * then end.
 */
#include "engine/note_segmenter.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kQuietestDb = -48.0f;

// Dates an event back from the newest frame heard: with framesHeard 10000 and moment 9600 the
// lateness is 399. A moment past that frame gives 0. When the list is full the event is only
// counted.
void emit(NoteSegmenter &segmenter, int32_t note, uint8_t velocity, int64_t moment) {
    if (segmenter.eventCount >= kMaxNoteEvents) {
        ++segmenter.droppedEvents;
        return;
    }
    const uint32_t frame = segmenter.callFrames > 0 ? segmenter.callFrames - 1 : 0;
    const int64_t now = std::max<int64_t>(segmenter.framesHeard - 1, 0);
    const int64_t late = std::clamp<int64_t>(now - moment, 0, INT32_MAX);
    segmenter.events[segmenter.eventCount++] = {frame, static_cast<uint32_t>(late),
                                                static_cast<uint8_t>(note), velocity};
}

// Forgets every decision; the sounding note must have been dealt with.
void forgetDecisions(NoteSegmenter &segmenter) {
    segmenter.sounding = -1;
    segmenter.candidate = -1;
    segmenter.candidateDecisions = 0;
    segmenter.candidateStart = 0;
    segmenter.candidatePeak = 0.0f;
    segmenter.voicedStart = -1;
    segmenter.silenceStart = -1;
    segmenter.lastNoteMoment = -1;
    segmenter.silentDecisions = 0;
    segmenter.passageCount = 0;
}

}  // namespace

uint8_t velocityOfLevel(float rms) {
    // Silence has no logarithm, so it takes the floor and gets velocity 1; a note-on thus never
    // carries the 0 that means note-off. An RMS of 0.5 is about −6 dB and gives 111.
    const float db = rms > 0.0f ? 20.0f * std::log10(rms) : kQuietestDb;
    const float scaled = 1.0f + 126.0f * (db - kQuietestDb) / -kQuietestDb;
    return static_cast<uint8_t>(std::clamp(std::lround(scaled), 1L, 127L));
}

void noteSegmenterRestart(NoteSegmenter &segmenter) {
    // Must come before the decisions are forgotten, which clears the sounding note. A second
    // restart finds none and leaves the pending note-off in place.
    if (segmenter.sounding >= 0) segmenter.pendingOff = segmenter.sounding;
    forgetDecisions(segmenter);
    segmenter.framesHeard = 0;
}

void noteSegmenterBeginCall(NoteSegmenter &segmenter) {
    segmenter.eventCount = 0;
    segmenter.droppedEvents = 0;
    segmenter.callFrames = 0;
    if (segmenter.pendingOff >= 0) {
        segmenter.events[segmenter.eventCount++] = {0, 0, static_cast<uint8_t>(segmenter.pendingOff), 0};
        segmenter.pendingOff = -1;
    }
}

void noteSegmenterEndCall(NoteSegmenter &segmenter, uint32_t frames) {
    // An empty call says nothing about the rack, so the note keeps sounding.
    if (frames == 0) return;
    if (segmenter.callFrames == 0) {
        // Nothing listened in this call: the tracker has gone from the rack.
        if (segmenter.sounding >= 0) emit(segmenter, segmenter.sounding, 0, segmenter.framesHeard);
        forgetDecisions(segmenter);
    }
    // A tune module twice in the rack hears each frame twice.
    for (uint32_t i = 0; i < segmenter.eventCount; ++i) {
        // With 256 frames heard twice, an event may carry frame 299; it moves to 255.
        segmenter.events[i].frame = std::min(segmenter.events[i].frame, frames - 1);
    }
}

void noteSegmenterDecide(NoteSegmenter &segmenter, const NoteDecision &decision,
                         const DecisionTiming &timing) {
    NoteSegmenter &s = segmenter;
    const int64_t moment = std::max<int64_t>(s.framesHeard - 1 - timing.delayFrames, 0);
    int32_t heard = decision.voiced ? std::clamp(decision.note, 0, 127) : -1;
    if (heard >= 0 && s.sounding >= 0 && heard != s.sounding) {
        const float fromSounding = std::fabs(decision.pitch - static_cast<float>(s.sounding));
        const float fromHeard = std::fabs(decision.pitch - static_cast<float>(heard));
        // Between 60 and 61 the change comes at 60.65: a pitch of 60.6 stays on 60, while 60.7
        // goes to 61.
        if (fromSounding < fromHeard + kHysteresisSemitones) heard = s.sounding;
    }

    // After a restart the candidate is already −1, so the count is tested too; otherwise a first
    // silence would join a run that never began.
    if (heard == s.candidate && s.candidateDecisions > 0) {
        ++s.candidateDecisions;
        s.candidatePeak = std::max(s.candidatePeak, decision.level);
    } else {
        s.candidate = heard;
        s.candidateDecisions = 1;
        s.candidateStart = moment;
        s.candidatePeak = decision.level;
    }
    if (heard < 0) {
        ++s.silentDecisions;
        // The first silence since the sounding note was last heard: where
        // it ends if the voice stops.
        if (s.silenceStart <= s.lastNoteMoment) s.silenceStart = moment;
    } else {
        // Tested before the silence count is cleared: a gap shorter than a note keeps the earlier
        // start of the voice.
        if (s.voicedStart < 0 || s.silentDecisions >= timing.minimumDecisions) s.voicedStart = moment;
        s.silentDecisions = 0;
    }

    if (heard >= 0 && heard == s.sounding) {
        // A short return in the middle of a passage to another note (a
        // glitch back) does not hold the note longer.
        if (s.lastNoteMoment + timing.hopFrames == moment ||
            s.candidateDecisions >= timing.minimumDecisions) {
            s.lastNoteMoment = moment;
            s.passageCount = 0;
        }
        return;
    }
    if (heard >= 0 && s.sounding >= 0) {
        const auto passed = s.passage.begin() + s.passageCount;
        const bool known = std::any_of(s.passage.begin(), passed,
                                       [heard](const PassageNote &p) { return p.note == heard; });
        // Keeps the first meeting even if the run breaks off and starts again. Once eight notes
        // are stored, a further one falls back on the start of its current run.
        if (!known && s.passageCount < static_cast<int32_t>(s.passage.size())) {
            s.passage[static_cast<size_t>(s.passageCount++)] = {heard, moment};
        }
    }
    if (s.candidateDecisions < timing.minimumDecisions) return;

    if (heard < 0) {
        if (s.sounding >= 0) {
            emit(s, s.sounding, 0, s.silenceStart);
            s.sounding = -1;
            s.passageCount = 0;
        }
        return;
    }

    // Another note has held long enough. From a sounding note, the change
    // lies halfway between its last decision and the new note's first.
    int64_t onset = std::max(s.voicedStart, s.lastNoteMoment + timing.hopFrames);
    if (s.sounding >= 0) {
        int64_t first = s.candidateStart;
        for (int32_t i = 0; i < s.passageCount; ++i) {
            if (s.passage[static_cast<size_t>(i)].note == heard) first = s.passage[static_cast<size_t>(i)].first;
        }
        // With the last decision at 9600, a hop of 192 and the new note first heard at 10176, the
        // onset is 9984. The note-off goes out first at the same moment, so the two notes never
        // overlap.
        onset = (s.lastNoteMoment + timing.hopFrames + first) / 2;
        emit(s, s.sounding, 0, onset);
    }
    emit(s, heard, velocityOfLevel(s.candidatePeak), onset);
    s.sounding = heard;
    s.lastNoteMoment = moment;
    s.passageCount = 0;
}
