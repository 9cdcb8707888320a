/*
 * Drives a plug-in instance block by block and collects what it says. Messages for it are forged
 * into two input sequences that stay open between runs; run() closes them, runs the plug-in, reads
 * its output sequences, hands over the worker's answers and opens the inputs afresh. process()
 * cuts a signal into blocks and calls run() for each, so messages queued beforehand arrive with
 * the first block. URIs go through the world's one mapper, so the numbers the plug-in writes can
 * be compared with the host's. An instance keeps a reference to its world, which must outlive it.
 */
#include "tests/support/lv2_host.h"

#include <lv2/midi/midi.h>
#include <lv2/time/time.h>

#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>

// Both structures carry this object's address as their handle, so the mapper has to stay where it
// was built.
UridMapper::UridMapper() {
    map_ = {this, &UridMapper::mapUri};
    unmap_ = {this, &UridMapper::unmapUrid};
}

// A URI's number is its place in uris_ plus one: the first gets 1, the second 2, and asking again
// gives the same number. 0 is never given out, as LV2 keeps it for "no URID".
LV2_URID UridMapper::id(const std::string &uri) {
    auto found = ids_.find(uri);
    if (found != ids_.end()) return found->second;
    uris_.push_back(uri);
    const auto urid = static_cast<LV2_URID>(uris_.size());
    ids_.emplace(uri, urid);
    return urid;
}

LV2_URID UridMapper::mapUri(LV2_URID_Map_Handle handle, const char *uri) {
    return static_cast<UridMapper *>(handle)->id(uri);
}

const char *UridMapper::unmapUrid(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
    const auto &uris = static_cast<UridMapper *>(handle)->uris_;
    // The lower bound matters, since 0 - 1 would wrap to a huge index. URID 3 reads uris_[2]; a
    // number not given out yields null.
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

Lv2World::Lv2World() : world_(lilv_world_new()) {
    // lilv wants a bundle's URI to end in a slash.
    LilvNode *bundle = lilv_new_file_uri(world_, nullptr, ORVELIN_TEST_LV2_BUNDLE "/");
    lilv_world_load_bundle(world_, bundle);
    lilv_node_free(bundle);
    LilvNode *uri = lilv_new_uri(world_, std::string(kPluginUri).c_str());
    plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
    // plugin_ stays null when the bundle does not hold the plug-in; instances then come out
    // invalid instead of failing here.
    if (plugin_ != nullptr) lilv_world_load_resource(world_, uri);
    lilv_node_free(uri);
}

// The plug-in belongs to the world and goes with it, so it is not freed separately.
Lv2World::~Lv2World() { lilv_world_free(world_); }

// Returns early, leaving instance_ null, when there is no plug-in or it refuses to start. Callers
// check valid() before using the instance.
Lv2Instance::Lv2Instance(Lv2World &world, double rate, bool worker) : world_(world) {
    if (world.plugin() == nullptr) return;
    mapFeature_ = {LV2_URID__map, world.urids().map()};
    unmapFeature_ = {LV2_URID__unmap, world.urids().unmap()};
    schedule_ = {this, &Lv2Instance::scheduleWork};
    scheduleFeature_ = {LV2_WORKER__schedule, &schedule_};
    log_ = {this, &Lv2Instance::logPrintf, &Lv2Instance::logVprintf};
    logFeature_ = {LV2_LOG__log, &log_};
    // The list points at members, so the features live as long as the instance does.
    features_ = {&mapFeature_, &unmapFeature_, &logFeature_};
    if (worker) features_.push_back(&scheduleFeature_);
    // The feature list ends with a null pointer, so this comes after the optional worker.
    features_.push_back(nullptr);
    instance_ = lilv_plugin_instantiate(world.plugin(), rate, features_.data());
    if (instance_ == nullptr) return;
    worker_ = static_cast<const LV2_Worker_Interface *>(lilv_instance_get_extension_data(instance_, LV2_WORKER__interface));

    for (size_t s = 0; s < kSettingPorts.size(); ++s) {
        const SettingRange &range = kSettingRanges[s];
        // Ports and ranges share the index s. The enabled setting starts at 1 whatever default its
        // range gives.
        controls_[s] = static_cast<float>(range.key == kEnabledKey ? 1.0 : range.defaultValue);
        // The port stays tied to this element, so set() only has to store a number for the next
        // run to see it.
        lilv_instance_connect_port(instance_, settingPort(s), &controls_[s]);
    }
    for (size_t m = 0; m < kMeterPorts.size(); ++m) {
        // Meter ports are numbered in a row: meter 2 is port kFirstMeter + 2.
        lilv_instance_connect_port(instance_, kFirstMeter + static_cast<uint32_t>(m), &meters_[m]);
    }
    lilv_instance_connect_port(instance_, kLatencyPort, &latency_);
    lilv_instance_connect_port(instance_, kControlIn, control_.data());
    lilv_instance_connect_port(instance_, kNotifyOut, notify_.data());
    lilv_instance_connect_port(instance_, kMidiOut, midiOut_.data());
    lilv_instance_connect_port(instance_, kMidiIn, midiIn_.data());
    lilv_instance_connect_port(instance_, kTargetFromMidiOut, &targetFromMidi_);
    lv2_atom_forge_init(&midiInForge_, world.urids().map());
    lv2_atom_forge_set_buffer(&midiInForge_, midiIn_.data(), midiIn_.size());
    // Opens the sequence and leaves it open, so that events can be added until run() closes it.
    // The unit 0 means that event times count frames.
    lv2_atom_forge_sequence_head(&midiInForge_, &midiInFrame_, 0);
    lv2_atom_forge_init(&forge_, world.urids().map());
    lv2_atom_forge_set_buffer(&forge_, control_.data(), control_.size());
    lv2_atom_forge_sequence_head(&forge_, &sequenceFrame_, 0);
    // The audio ports are still unconnected here; process() connects them before each run.
    lilv_instance_activate(instance_);
}

Lv2Instance::~Lv2Instance() {
    if (instance_ == nullptr) return;
    lilv_instance_deactivate(instance_);
    lilv_instance_free(instance_);
}

// Takes effect at the next run. An unknown symbol throws, so a misspelt name in a test cannot pass
// unnoticed.
void Lv2Instance::set(const std::string &symbol, float value) {
    for (size_t s = 0; s < kSettingPorts.size(); ++s) {
        if (kSettingPorts[s].symbol == symbol) {
            controls_[s] = value;
            return;
        }
    }
    throw std::invalid_argument("no control port " + symbol);
}

float Lv2Instance::meter(const std::string &symbol) const {
    // This output has a field of its own and is not in the meter table, so it is looked up first.
    if (symbol == kTargetFromMidiPort.symbol) return targetFromMidi_;
    for (size_t m = 0; m < kMeterPorts.size(); ++m) {
        if (kMeterPorts[m].symbol == symbol) return meters_[m];
    }
    throw std::invalid_argument("no meter port " + symbol);
}

// Queued messages still go into the host's own buffers but no longer reach the plug-in. The output
// buffers keep type 0, so the readers find nothing.
void Lv2Instance::disconnectAtomPorts() {
    lilv_instance_connect_port(instance_, kControlIn, nullptr);
    lilv_instance_connect_port(instance_, kNotifyOut, nullptr);
    lilv_instance_connect_port(instance_, kMidiOut, nullptr);
    lilv_instance_connect_port(instance_, kMidiIn, nullptr);
}

// Adds one event at frame 0 holding an object with two keys, the rack property and its text.
// Everything queued for one run shares the 8192 bytes of control_, headers included.
void Lv2Instance::sendRack(const std::string &text) {
    UridMapper &u = world_.urids();
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time(&forge_, 0);
    lv2_atom_forge_object(&forge_, &object, 0, u.id(LV2_PATCH__Set));
    lv2_atom_forge_key(&forge_, u.id(LV2_PATCH__property));
    lv2_atom_forge_urid(&forge_, u.id(std::string(kRackPropertyUri)));
    lv2_atom_forge_key(&forge_, u.id(LV2_PATCH__value));
    // The length leaves out the closing zero, which the forge adds itself.
    lv2_atom_forge_string(&forge_, text.c_str(), static_cast<uint32_t>(text.size()));
    lv2_atom_forge_pop(&forge_, &object);
}

// Carries the property but no value. An answer on the notify port comes as a patch:Set, which
// readNotify() picks up.
void Lv2Instance::askForRack() {
    UridMapper &u = world_.urids();
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time(&forge_, 0);
    lv2_atom_forge_object(&forge_, &object, 0, u.id(LV2_PATCH__Get));
    lv2_atom_forge_key(&forge_, u.id(LV2_PATCH__property));
    lv2_atom_forge_urid(&forge_, u.id(std::string(kRackPropertyUri)));
    lv2_atom_forge_pop(&forge_, &object);
}

void Lv2Instance::run(uint32_t frames) {
    // Whatever this run should hear must be queued by now; later events go to the next one.
    lv2_atom_forge_pop(&forge_, &sequenceFrame_);
    lv2_atom_forge_pop(&midiInForge_, &midiInFrame_);
    auto *notify = reinterpret_cast<LV2_Atom_Sequence *>(notify_.data());
    // Before each run an output port says how much room follows its header: 8192 - 8 = 8184 bytes.
    // Type 0 matches no mapped URI, so a sequence left from the last run is not read twice.
    notify->atom.type = 0;
    notify->atom.size = static_cast<uint32_t>(notify_.size() - sizeof(LV2_Atom));
    auto *midi = reinterpret_cast<LV2_Atom_Sequence *>(midiOut_.data());
    midi->atom.type = 0;
    midi->atom.size = static_cast<uint32_t>(midiOut_.size() - sizeof(LV2_Atom));
    lilv_instance_run(instance_, frames);
    readNotify();
    readMidi();
    // Counted only after readMidi(), which needs the frame at which this block began. With blocks
    // of 512, an event at frame 10 of the third block is noted at 1024 + 10 = 1034.
    framesRun_ += frames;
    // Answers come only from worker_->work(), so worker_ is set whenever there is one to deliver.
    for (const std::string &response : responses_) {
        worker_->work_response(lilv_instance_get_handle(instance_), static_cast<uint32_t>(response.size()),
                               response.data());
    }
    responses_.clear();
    // Setting the buffer rewinds the forge to its start, which drops the events just played.
    lv2_atom_forge_set_buffer(&forge_, control_.data(), control_.size());
    lv2_atom_forge_sequence_head(&forge_, &sequenceFrame_, 0);
    lv2_atom_forge_set_buffer(&midiInForge_, midiIn_.data(), midiIn_.size());
    lv2_atom_forge_sequence_head(&midiInForge_, &midiInFrame_, 0);
}

// Events are written in the order of the calls and not sorted, so calls for one run should come
// with rising frames, each below that run's length.
void Lv2Instance::sendMidi(uint32_t frame, uint8_t status, uint8_t data1, uint8_t data2) {
    const uint8_t message[3] = {status, data1, data2};
    lv2_atom_forge_frame_time(&midiInForge_, frame);
    lv2_atom_forge_atom(&midiInForge_, sizeof message, world_.urids().id(LV2_MIDI__MidiEvent));
    // Also pads the three bytes to eight, the alignment the next event needs.
    lv2_atom_forge_write(&midiInForge_, message, sizeof message);
}

// Replaces the signal with the plug-in's output. 1000 frames in blocks of 256 run as 256, 256, 256
// and 232. Both sides must have the same length and block must be above 0; an empty signal runs
// nothing.
void Lv2Instance::process(StereoBuffers &signal, size_t block, bool inPlace) {
    for (size_t start = 0; start < signal.left.size(); start += block) {
        const size_t n = std::min(block, signal.left.size() - start);
        if (inPlace) {
            // Input and output get the same address, so the result is already in the signal and
            // needs no copying back.
            for (const uint32_t port : {kInLeft, kOutLeft}) lilv_instance_connect_port(instance_, port, signal.left.data() + start);
            for (const uint32_t port : {kInRight, kOutRight}) lilv_instance_connect_port(instance_, port, signal.right.data() + start);
            run(static_cast<uint32_t>(n));
            continue;
        }
        inLeft_.assign(signal.left.begin() + static_cast<long>(start), signal.left.begin() + static_cast<long>(start + n));
        inRight_.assign(signal.right.begin() + static_cast<long>(start), signal.right.begin() + static_cast<long>(start + n));
        // Starts from silence, so frames the plug-in leaves unwritten show as zeros and not as the
        // previous block.
        outLeft_.assign(n, 0.0f);
        outRight_.assign(n, 0.0f);
        // Connected anew for each block, as assign() may have moved the buffers.
        lilv_instance_connect_port(instance_, kInLeft, inLeft_.data());
        lilv_instance_connect_port(instance_, kInRight, inRight_.data());
        lilv_instance_connect_port(instance_, kOutLeft, outLeft_.data());
        lilv_instance_connect_port(instance_, kOutRight, outRight_.data());
        run(static_cast<uint32_t>(n));
        std::copy(outLeft_.begin(), outLeft_.end(), signal.left.begin() + static_cast<long>(start));
        std::copy(outRight_.begin(), outRight_.end(), signal.right.begin() + static_cast<long>(start));
    }
}

// Rolling is sent as speed 1 and stopped as speed 0, at the first frame of the next run.
void Lv2Instance::sendTransport(bool rolling) {
    UridMapper &u = world_.urids();
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time(&forge_, 0);
    lv2_atom_forge_object(&forge_, &object, 0, u.id(LV2_TIME__Position));
    lv2_atom_forge_key(&forge_, u.id(LV2_TIME__speed));
    lv2_atom_forge_float(&forge_, rolling ? 1.0f : 0.0f);
    lv2_atom_forge_pop(&forge_, &object);
}

void Lv2Instance::readMidi() {
    UridMapper &u = world_.urids();
    const auto *sequence = reinterpret_cast<const LV2_Atom_Sequence *>(midiOut_.data());
    // A plug-in that wrote nothing leaves the type as the host set it.
    if (sequence->atom.type != u.id(LV2_ATOM__Sequence)) return;
    LV2_ATOM_SEQUENCE_FOREACH(sequence, event) {
        // Only three-byte messages fit HeardMidi; shorter ones, such as a program change, and
        // longer ones are passed over.
        if (event->body.type != u.id(LV2_MIDI__MidiEvent) || event->body.size != 3) continue;
        const auto *bytes = static_cast<const uint8_t *>(LV2_ATOM_BODY_CONST(&event->body));
        midi_.push_back({framesRun_ + static_cast<uint64_t>(event->time.frames), bytes[0], bytes[1], bytes[2]});
    }
}

// When one run tells several texts the last one stays, and a run that tells none leaves toldRack_
// as it was.
void Lv2Instance::readNotify() {
    UridMapper &u = world_.urids();
    const auto *sequence = reinterpret_cast<const LV2_Atom_Sequence *>(notify_.data());
    if (sequence->atom.type != u.id(LV2_ATOM__Sequence)) return;
    LV2_ATOM_SEQUENCE_FOREACH(sequence, event) {
        const auto *object = reinterpret_cast<const LV2_Atom_Object *>(&event->body);
        // The object's own type is looked at only once the event is known to be an object.
        if (event->body.type != u.id(LV2_ATOM__Object) || object->body.otype != u.id(LV2_PATCH__Set)) continue;
        const LV2_Atom *value = nullptr;
        // value stays null when the key is missing; the closing 0 ends the list of keys.
        lv2_atom_object_get(object, u.id(LV2_PATCH__value), &value, 0);
        if (value != nullptr && value->type == u.id(LV2_ATOM__String)) {
            toldRack_ = std::string(static_cast<const char *>(LV2_ATOM_BODY_CONST(value)));
        }
    }
}

// Runs inside the plug-in's own call, so data needs no copy: the work is finished before this
// returns. Answers given meanwhile wait in responses_.
LV2_Worker_Status Lv2Instance::scheduleWork(LV2_Worker_Schedule_Handle handle, uint32_t size, const void *data) {
    auto *self = static_cast<Lv2Instance *>(handle);
    return self->worker_->work(lilv_instance_get_handle(self->instance_), &Lv2Instance::respond, self, size, data);
}

int Lv2Instance::logPrintf(LV2_Log_Handle handle, LV2_URID type, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // Variable arguments cannot be passed on as they are, so they go as a va_list to the function
    // that does the work.
    const int written = logVprintf(handle, type, format, arguments);
    va_end(arguments);
    return written;
}

int Lv2Instance::logVprintf(LV2_Log_Handle handle, LV2_URID, const char *format, va_list arguments) {
    char text[1024];
    // A longer message is cut to 1023 characters in the log, while the returned count is its full
    // length.
    const int written = std::vsnprintf(text, sizeof text, format, arguments);
    static_cast<Lv2Instance *>(handle)->logged_.emplace_back(text);
    return written;
}

// Copies the bytes with their size, so zeros inside an answer survive and the plug-in may reuse
// its buffer at once.
LV2_Worker_Status Lv2Instance::respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void *data) {
    static_cast<Lv2Instance *>(handle)->responses_.emplace_back(static_cast<const char *>(data), size);
    return LV2_WORKER_SUCCESS;
}
