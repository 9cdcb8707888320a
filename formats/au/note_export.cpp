/*
 * Copies an instance's note events from its last render call into a caller's array.
 */
#include "formats/au/note_export.h"

#include <algorithm>

#include "formats/au/orvelin_au.h"

extern "C" int32_t OrvelinVarovReadNoteEvents(void *unit, OrvelinVarovNoteEvent *events, size_t capacity,
                                              size_t eventSize) {
    if (unit == nullptr || eventSize != sizeof(OrvelinVarovNoteEvent)) return -1;
    const Processor &processor = recordOf(unit)->processor;
    // A null array asks for the count alone. With capacity 4 and 6 events, 4 are copied and 6 is
    // returned, so the caller sees that some were left out.
    const size_t copied = events == nullptr ? 0 : std::min<size_t>(capacity, processor.notesOutCount);
    for (size_t i = 0; i < copied; ++i) {
        const NoteEvent &event = processor.notesOut[i];
        events[i] = {event.frame, event.lateness, event.note, event.velocity};
    }
    return static_cast<int32_t>(processor.notesOutCount);
}
