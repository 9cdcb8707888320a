// The component's exported C entries beyond the factory, for hosts without an
// editor (the offline renderer, tests, automation). Hosts look them up by name
// in the loaded library.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Delivers one page message (a channel name and a JSON body) through the same
// dispatcher the editor uses, with no web view to answer in. Returns 0 when the
// body parsed and was dispatched, non-zero with nothing changed when the
// channel is null or the body is not JSON.
typedef int (*OrvelinVarovPostPageMessageProc)(const char *channel, const char *jsonBody);
#define ORVELIN_POST_PAGE_MESSAGE_ENTRY "OrvelinVarovPostPageMessage"

// The readings the engine published after its last render call.
typedef struct OrvelinVarovMeters {
    float peakDb;
    float rmsDb;
    float grDb;
    float peakL;
    float peakR;
    float phaseCorr;
    int32_t noteMidi;
    float rawMidi;
    int32_t targetMidi;
    float cents;
    float bands[8];
} OrvelinVarovMeters;

// Fills `meters` when `size` is sizeof(OrvelinVarovMeters) and returns 0;
// otherwise writes nothing and returns non-zero.
typedef int (*OrvelinVarovReadMetersProc)(OrvelinVarovMeters *meters, size_t size);
#define ORVELIN_READ_METERS_ENTRY "OrvelinVarovReadMeters"

// One note event of an instance's last render call: `frame` within that
// call; the moment it stands for lay `lateness` frames earlier (a note is
// known only once it has lasted the segmenter's minimum). Velocity 0 is a
// note-off.
typedef struct OrvelinVarovNoteEvent {
    uint32_t frame;
    uint32_t lateness;
    uint8_t note;
    uint8_t velocity;
} OrvelinVarovNoteEvent;

// Copies up to `capacity` note events of the last render call of `unit` (an
// instance the factory made) and returns how many the call had; -1 with
// nothing written when `unit` is null or `eventSize` is not
// sizeof(OrvelinVarovNoteEvent). Notes come only from a rack with TUNE.
typedef int32_t (*OrvelinVarovReadNoteEventsProc)(void *unit, OrvelinVarovNoteEvent *events,
                                                  size_t capacity, size_t eventSize);
#define ORVELIN_READ_NOTE_EVENTS_ENTRY "OrvelinVarovReadNoteEvents"

#ifdef __cplusplus
}
#endif
