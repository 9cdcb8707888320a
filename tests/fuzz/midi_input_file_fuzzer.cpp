// Any bytes as the --target-midi file of orvelin-render: reading them either
// refuses them with a MidiInputError or gives messages the plug-in can take,
// in time order, at finite times, with notes that end where or after they
// start; a channel's reading holds just that channel's part of the whole.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "tools/render/midi_input_file.h"

namespace {

bool steersTheTuner(const MidiInputMessage &message) {
    const int type = message.status & 0xf0;
    return (type == 0x80 || type == 0x90 || type == 0xb0 || type == 0xe0) && message.data1 < 0x80 &&
           message.data2 < 0x80 && (type != 0x90 || message.data2 > 0);
}

void abortUnlessSound(const MidiInput &input) {
    double last = 0.0;
    for (const MidiInputMessage &message : input.messages) {
        if (!std::isfinite(message.seconds) || message.seconds < last || !steersTheTuner(message)) std::abort();
        last = message.seconds;
    }
    for (const MidiInputNote &note : input.notes) {
        if (!(note.start >= 0.0 && note.end >= note.start && note.end <= last) || note.channel > 15 || note.note > 127) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    MidiInput all;
    try {
        all = parseMidiInput(bytes, {});
    } catch (const MidiInputError &) {
        return 0;
    }
    abortUnlessSound(all);
    const int channel = size > 0 ? data[size - 1] & 0x0f : 0;
    const MidiInput one = parseMidiInput(bytes, channel);
    abortUnlessSound(one);
    const auto onChannel = [&](uint8_t status) { return (status & 0x0f) == channel; };
    const auto inAll = std::count_if(all.messages.begin(), all.messages.end(),
                                     [&](const MidiInputMessage &m) { return onChannel(m.status); });
    if (static_cast<size_t>(inAll) != one.messages.size() ||
        std::any_of(one.messages.begin(), one.messages.end(), [&](const MidiInputMessage &m) { return !onChannel(m.status); })) {
        std::abort();
    }
    return 0;
}
