// The LV2 plug-in: the same engine as the Audio Unit, with settings, rack and
// readings of each instance's own. The shell only translates: control ports
// into the instance's settings block, the rack property (patch:Set with the
// text of a "dspRack" message) into its rack through the host's worker
// thread, MIDI coming in into the processor's queue at each message's frame,
// the published readings into meter ports, and the rack into the host's
// saved state. The instance's processor does the rest: audio in runs
// of at most 4096 frames, so any block size and any host that hands the same
// buffer for input and output gets the same samples.
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/logger.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "engine/dsp_block.h"
#include "engine/engine_state.h"
#include "engine/processor.h"
#include "formats/lv2/features.h"
#include "formats/lv2/plugin/lv2_ports.h"
#include "formats/lv2/plugin/port_settings.h"
#include "formats/lv2/plugin/rack_patch.h"
#include "formats/lv2/plugin/rack_text.h"

namespace {

// Audio goes through in runs of at most this many frames, or of the host's
// largest block when it says so and it is smaller.
constexpr uint32_t kLongestRun = 4096;
// The longest rack text the plug-in keeps for its editor: eight slots with
// names far longer than any module's.
constexpr size_t kRackTextCapacity = 2048;

struct Urids {
    RackPatchUrids patch;
    LV2_URID midiEvent = 0;
    LV2_URID timePosition = 0;
    LV2_URID timeSpeed = 0;
    LV2_URID atomFloat = 0;
};

struct Instance {
    // Each instance owns its settings block and rack.
    OwnedLiveBlock live;
    Processor processor{live.view()};

    const float *in[2] = {};
    float *out[2] = {};
    const LV2_Atom_Sequence *control = nullptr;
    LV2_Atom_Sequence *notify = nullptr;
    LV2_Atom_Sequence *midiOut = nullptr;
    const LV2_Atom_Sequence *midiIn = nullptr;
    float *targetFromMidi = nullptr;
    std::array<const float *, kSettingPorts.size()> settings{};
    float *latency = nullptr;
    std::array<float *, kMeterPorts.size()> meters{};

    LV2_URID_Map *map = nullptr;
    LV2_Worker_Schedule *schedule = nullptr;
    LV2_Log_Logger logger{};  // prints nothing when the host offers no log
    Urids uris;
    LV2_Atom_Forge forge{};
    LV2_Atom_Forge midiForge{};
    bool rolling = true;  // the host's transport, as its time:Position says

    // The rack as text, for the editor: set when the instance starts, after
    // each rack change (the worker's answer) and after a restore.
    std::array<char, kRackTextCapacity> rackText{};
    uint32_t rackTextSize = 0;
    bool rackToTell = false;
};

void keepRackText(Instance &self, const std::string &text) {
    self.rackTextSize = static_cast<uint32_t>(std::min(text.size(), kRackTextCapacity));
    std::memcpy(self.rackText.data(), text.data(), self.rackTextSize);
    self.rackToTell = true;
}

uint32_t runFramesFor(const LV2_Options_Option *options, LV2_URID_Map &map) {
    const LV2_URID maxBlock = map.map(map.handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID intType = map.map(map.handle, LV2_ATOM__Int);
    for (; options != nullptr && options->key != 0; ++options) {
        if (options->key == maxBlock && options->type == intType && options->size == sizeof(int32_t)) {
            const int32_t frames = *static_cast<const int32_t *>(options->value);
            if (frames > 0) return std::min(kLongestRun, static_cast<uint32_t>(frames));
        }
    }
    return kLongestRun;
}

LV2_Handle instantiate(const LV2_Descriptor *, double rate, const char *, const LV2_Feature *const *features) {
    auto *map = static_cast<LV2_URID_Map *>(const_cast<void *>(findFeature(features, LV2_URID__map)));
    if (map == nullptr || !std::isfinite(rate) || !(rate > 0.0)) return nullptr;
    auto self = std::make_unique<Instance>();
    self->map = map;
    self->schedule = static_cast<LV2_Worker_Schedule *>(const_cast<void *>(findFeature(features, LV2_WORKER__schedule)));
    Urids &u = self->uris;
    u.patch = mapRackPatchUrids(*map);
    u.midiEvent = map->map(map->handle, LV2_MIDI__MidiEvent);
    u.timePosition = map->map(map->handle, LV2_TIME__Position);
    u.timeSpeed = map->map(map->handle, LV2_TIME__speed);
    u.atomFloat = map->map(map->handle, LV2_ATOM__Float);
    lv2_atom_forge_init(&self->forge, map);
    lv2_atom_forge_init(&self->midiForge, map);
    lv2_log_logger_init(&self->logger, map, static_cast<LV2_Log_Log *>(const_cast<void *>(findFeature(features, LV2_LOG__log))));
    const uint32_t runFrames =
        runFramesFor(static_cast<const LV2_Options_Option *>(findFeature(features, LV2_OPTIONS__options)), *map);
    if (rate < kLowestEngineRate) {
        lv2_log_warning(&self->logger,
                        "Orvelin Varov: %.0f Hz is below the lowest rate it works at, %d Hz; it processes as if "
                        "at %d Hz, so notes and times come out wrong\n",
                        rate, kLowestEngineRate, kLowestEngineRate);
    }
    processorPrepare(self->processor, rate, runFrames);
    keepRackText(*self, rackText(self->live.view()));
    return self.release();
}

void connectPort(LV2_Handle handle, uint32_t port, void *data) {
    auto &self = *static_cast<Instance *>(handle);
    switch (port) {
    case kInLeft: self.in[0] = static_cast<const float *>(data); return;
    case kInRight: self.in[1] = static_cast<const float *>(data); return;
    case kOutLeft: self.out[0] = static_cast<float *>(data); return;
    case kOutRight: self.out[1] = static_cast<float *>(data); return;
    case kControlIn: self.control = static_cast<const LV2_Atom_Sequence *>(data); return;
    case kNotifyOut: self.notify = static_cast<LV2_Atom_Sequence *>(data); return;
    case kMidiOut: self.midiOut = static_cast<LV2_Atom_Sequence *>(data); return;
    case kLatencyPort: self.latency = static_cast<float *>(data); return;
    case kMidiIn: self.midiIn = static_cast<const LV2_Atom_Sequence *>(data); return;
    case kTargetFromMidiOut: self.targetFromMidi = static_cast<float *>(data); return;
    default: break;
    }
    if (const size_t setting = settingOfPort(port); setting < self.settings.size()) {
        self.settings[setting] = static_cast<const float *>(data);
    } else if (port >= kFirstMeter && port < kMeterEnd) {
        self.meters[port - kFirstMeter] = static_cast<float *>(data);
    }
}

// Activated again, the instance sounds as a new one; the rack and settings
// stay. Allocates, as activate may: it is never called during run().
void activate(LV2_Handle handle) { processorActivate(static_cast<Instance *>(handle)->processor); }

void deactivate(LV2_Handle handle) { processorStopNotes(static_cast<Instance *>(handle)->processor); }

// patch:Set of the rack hands its text to the worker, which parses it off
// the audio thread; patch:Get asks for the rack to be told.
void readControl(Instance &self) {
    if (self.control == nullptr) return;
    const Urids &u = self.uris;
    LV2_ATOM_SEQUENCE_FOREACH(self.control, event) {
        const LV2_Atom_Object *object = patchObject(&event->body, u.patch);
        if (object == nullptr) continue;
        if (object->body.otype == u.timePosition) {
            // The transport stopping ends the note being sung.
            const LV2_Atom *speed = nullptr;
            lv2_atom_object_get(object, u.timeSpeed, &speed, 0);
            if (speed != nullptr && speed->type == u.atomFloat) {
                const bool rolling = reinterpret_cast<const LV2_Atom_Float *>(speed)->body != 0.0f;
                if (self.rolling && !rolling) processorStopNotes(self.processor);
                self.rolling = rolling;
            }
            continue;
        }
        if (object->body.otype == u.patch.patchGet) {
            self.rackToTell = true;
            continue;
        }
        const LV2_Atom *value = rackOfPatchSet(object, u.patch);
        if (value == nullptr || self.schedule == nullptr) continue;
        self.schedule->schedule_work(self.schedule->handle, value->size, LV2_ATOM_BODY_CONST(value));
    }
}

// The MIDI messages of the block, at their frames, for the processor. Only
// channel messages of up to three bytes mean anything to it.
void readMidiIn(Instance &self, uint32_t frames) {
    if (self.midiIn == nullptr) return;
    LV2_ATOM_SEQUENCE_FOREACH(self.midiIn, event) {
        if (event->body.type != self.uris.midiEvent || event->body.size == 0 || event->body.size > 3) continue;
        const auto *bytes = static_cast<const uint8_t *>(LV2_ATOM_BODY_CONST(&event->body));
        if (bytes[0] < 0x80 || bytes[0] >= 0xf0) continue;
        const auto frame = static_cast<uint32_t>(std::clamp<int64_t>(event->time.frames, 0, frames));
        const uint32_t size = event->body.size;
        processorQueueNoteIn(self.processor, {frame, bytes[0], size > 1 ? bytes[1] : uint8_t{0},
                                              size > 2 ? bytes[2] : uint8_t{0}});
    }
}

void tellRack(Instance &self) {
    if (self.notify == nullptr) return;
    const uint32_t capacity = self.notify->atom.size;
    lv2_atom_forge_set_buffer(&self.forge, reinterpret_cast<uint8_t *>(self.notify), capacity);
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head(&self.forge, &sequence, 0);
    if (self.rackToTell) {
        lv2_atom_forge_frame_time(&self.forge, 0);
        // The forge writes nothing past the buffer; a host that gave too
        // little room hears the rack after its next patch:Get.
        if (forgeRackSet(self.forge, self.uris.patch, self.rackText.data(), self.rackTextSize) != 0) {
            self.rackToTell = false;
        }
    }
    lv2_atom_forge_pop(&self.forge, &sequence);
}

// The first `count` note events of the block's process call, on the MIDI
// port when the host connected it. What does not fit the host's buffer is
// lost, never written past it.
void writeNotes(Instance &self, uint32_t count) {
    if (self.midiOut == nullptr) return;
    LV2_Atom_Forge &forge = self.midiForge;
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t *>(self.midiOut), self.midiOut->atom.size);
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head(&forge, &sequence, 0);
    const Processor &processor = self.processor;
    for (uint32_t e = 0; e < count; ++e) {
        const NoteEvent &event = processor.notesOut[e];
        const uint8_t message[3] = {static_cast<uint8_t>(event.velocity > 0 ? LV2_MIDI_MSG_NOTE_ON : LV2_MIDI_MSG_NOTE_OFF),
                                    event.note, event.velocity};
        if (lv2_atom_forge_frame_time(&forge, event.frame) == 0 ||
            lv2_atom_forge_atom(&forge, sizeof message, self.uris.midiEvent) == 0 ||
            lv2_atom_forge_write(&forge, message, sizeof message) == 0) {
            break;
        }
    }
    lv2_atom_forge_pop(&forge, &sequence);
}

void publishToPorts(Instance &self) {
    const ProcessorReadings &r = self.processor.readings;
    std::array<float, kMeterPorts.size()> readings{};
    readings[kPeakLeftDb] = r.peakDbLeft;
    readings[kPeakRightDb] = r.peakDbRight;
    readings[kRmsLeftDb] = r.rmsDbLeft;
    readings[kRmsRightDb] = r.rmsDbRight;
    readings[kGainReductionDb] = r.gainReductionDb;
    readings[kCorrelation] = r.correlation;
    readings[kPitchHz] = r.pitchHz;
    readings[kPitchNote] = static_cast<float>(r.note);
    readings[kPitchCents] = r.centsSharp;
    for (size_t b = 0; b < kBandCount; ++b) readings[kFirstBand + b] = r.bands[b];
    readings[kClippedRuns] = static_cast<float>(r.clipCount % kClipCountWrap);
    for (size_t m = 0; m < readings.size(); ++m) {
        if (self.meters[m] != nullptr) *self.meters[m] = readings[m];
    }
    if (self.targetFromMidi != nullptr) *self.targetFromMidi = r.targetFromMidi ? 1.0f : 0.0f;
}

void run(LV2_Handle handle, uint32_t frames) {
    auto &self = *static_cast<Instance *>(handle);
    for (size_t s = 0; s < self.settings.size(); ++s) {
        if (self.settings[s] != nullptr) storePortSetting(self.live.dsp, s, *self.settings[s]);
    }
    readControl(self);
    if (self.latency != nullptr) *self.latency = 0.0f;
    const bool connected = self.in[0] != nullptr && self.in[1] != nullptr && self.out[0] != nullptr &&
                           self.out[1] != nullptr;
    // An empty block is no call of the processor: LV2 asks for nothing then.
    const bool processing = connected && frames > 0;
    if (processing) {
        readMidiIn(self, frames);
        processorProcess(self.processor, self.in[0], self.in[1], self.out[0], self.out[1], frames);
        publishToPorts(self);
    }
    writeNotes(self, processing ? self.processor.notesOutCount : 0);
    tellRack(self);
}

void cleanup(LV2_Handle handle) { delete static_cast<Instance *>(handle); }

// The worker: rack text from run(), parsed and laid out here; the rack as
// it now stands goes back to run() for the editor.
LV2_Worker_Status work(LV2_Handle handle, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle respondHandle,
                       uint32_t size, const void *data) {
    auto &self = *static_cast<Instance *>(handle);
    std::string_view text(static_cast<const char *>(data), size);
    // An atom string's body ends with its terminating zero.
    if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    try {
        if (!applyRackText(text, self.live.view())) {
            lv2_log_warning(&self.logger, "Orvelin Varov: a rack that is no JSON array was sent; the rack stays as it was\n");
        }
        const std::string now = rackText(self.live.view());
        respond(respondHandle, static_cast<uint32_t>(now.size()), now.data());
    } catch (const std::bad_alloc &) {
        return LV2_WORKER_ERR_NO_SPACE;
    }
    return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status workResponse(LV2_Handle handle, uint32_t size, const void *data) {
    auto &self = *static_cast<Instance *>(handle);
    self.rackTextSize = std::min<uint32_t>(size, kRackTextCapacity);
    std::memcpy(self.rackText.data(), data, self.rackTextSize);
    self.rackToTell = true;
    return LV2_WORKER_SUCCESS;
}

// State: the rack, as text. The settings are control ports, which the host
// saves by itself.
LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle stateHandle, uint32_t,
                      const LV2_Feature *const *) {
    auto &self = *static_cast<Instance *>(handle);
    const std::string text = rackText(self.live.view());
    return store(stateHandle, self.uris.patch.rack, text.c_str(), text.size() + 1, self.uris.patch.atomString,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle stateHandle,
                         uint32_t, const LV2_Feature *const *) {
    auto &self = *static_cast<Instance *>(handle);
    size_t size = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    const void *value = retrieve(stateHandle, self.uris.patch.rack, &size, &type, &flags);
    // A state without a rack, or with one that is no rack, keeps the rack
    // the instance has: a session never loses its sound to a damaged file.
    if (value == nullptr) return LV2_STATE_SUCCESS;
    if (type != self.uris.patch.atomString || size == 0) {
        lv2_log_warning(&self.logger, "Orvelin Varov: the saved rack is not text; the rack stays as it was\n");
        return LV2_STATE_ERR_BAD_TYPE;
    }
    std::string_view text(static_cast<const char *>(value), size);
    if (text.back() == '\0') text.remove_suffix(1);
    try {
        if (!applyRackText(text, self.live.view())) {
            lv2_log_warning(&self.logger, "Orvelin Varov: the saved rack could not be read; the rack stays as it was\n");
            return LV2_STATE_ERR_BAD_TYPE;
        }
        keepRackText(self, rackText(self.live.view()));
    } catch (const std::bad_alloc &) {
        return LV2_STATE_ERR_UNKNOWN;
    }
    return LV2_STATE_SUCCESS;
}

const void *extensionData(const char *uri) {
    static const LV2_State_Interface state{&save, &restore};
    static const LV2_Worker_Interface worker{&work, &workResponse, nullptr};
    if (std::strcmp(uri, LV2_STATE__interface) == 0) return &state;
    if (std::strcmp(uri, LV2_WORKER__interface) == 0) return &worker;
    return nullptr;
}

const std::string kUri(kPluginUri);
const LV2_Descriptor kDescriptor{kUri.c_str(), &instantiate, &connectPort, &activate, &run, &deactivate, &cleanup,
                                 &extensionData};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor *lv2_descriptor(uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
