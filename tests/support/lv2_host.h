// A small LV2 host for tests: loads the built bundle through lilv, as real
// hosts do, and runs instances of the plug-in with every port connected to
// buffers of its own. The worker runs synchronously: its work is done as it
// is scheduled and its answers are delivered after the next run, as the
// worker extension allows.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/log/log.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/lv2/plugin/lv2_ports.h"

// A MIDI message the plug-in wrote, at its frame since the instance began.
struct HeardMidi {
    uint64_t frame = 0;
    uint8_t status = 0;
    uint8_t note = 0;
    uint8_t velocity = 0;
    friend bool operator==(const HeardMidi &, const HeardMidi &) = default;
};

struct StereoBuffers {
    std::vector<float> left;
    std::vector<float> right;
};

class UridMapper {
public:
    UridMapper();
    LV2_URID_Map *map() { return &map_; }
    LV2_URID_Unmap *unmap() { return &unmap_; }
    LV2_URID id(const std::string &uri);

private:
    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char *uri);
    static const char *unmapUrid(LV2_URID_Unmap_Handle handle, LV2_URID urid);
    std::map<std::string, LV2_URID> ids_;
    std::vector<std::string> uris_;
    LV2_URID_Map map_{};
    LV2_URID_Unmap unmap_{};
};

// The world with the built bundle loaded, shared by a test's instances.
class Lv2World {
public:
    Lv2World();
    ~Lv2World();
    Lv2World(const Lv2World &) = delete;
    Lv2World &operator=(const Lv2World &) = delete;

    LilvWorld *world() const { return world_; }
    const LilvPlugin *plugin() const { return plugin_; }
    UridMapper &urids() { return urids_; }

private:
    LilvWorld *world_ = nullptr;
    const LilvPlugin *plugin_ = nullptr;
    UridMapper urids_;
};

class Lv2Instance {
public:
    // With `worker` false the host offers no worker, as a few hosts do not.
    explicit Lv2Instance(Lv2World &world, double rate = 44100.0, bool worker = true);
    ~Lv2Instance();
    Lv2Instance(const Lv2Instance &) = delete;
    Lv2Instance &operator=(const Lv2Instance &) = delete;

    bool valid() const { return instance_ != nullptr; }
    LilvInstance *lilv() { return instance_; }

    // A control input by symbol; the defaults are set at the start.
    void set(const std::string &symbol, float value);
    float meter(const std::string &symbol) const;
    float latency() const { return latency_; }

    // Leaves the atom ports unconnected (as a host without atom support does).
    void disconnectAtomPorts();

    // Queues a patch:Set of the rack, or a patch:Get, for the next run.
    void sendRack(const std::string &text);
    void askForRack();

    // Processes the signal in blocks of `block` frames; in place when asked,
    // else through separate output buffers.
    void process(StereoBuffers &signal, size_t block, bool inPlace = false);
    void run(uint32_t frames);

    // Stops and starts the instance, as a host does around a pause.
    void deactivate() { lilv_instance_deactivate(instance_); }
    void activate() { lilv_instance_activate(instance_); }
    // Tells the plug-in whether the host's transport rolls (time:Position).
    void sendTransport(bool rolling);
    // Queues a MIDI message on the notes-in port, `frame` frames into the
    // next run.
    void sendMidi(uint32_t frame, uint8_t status, uint8_t data1, uint8_t data2);

    // Every MIDI message of the notes port so far.
    const std::vector<HeardMidi> &midi() const { return midi_; }

    // The rack text the plug-in last told on its notify port, if any.
    std::optional<std::string> toldRack() const { return toldRack_; }
    // What the plug-in wrote to the host's log.
    const std::vector<std::string> &logged() const { return logged_; }

private:
    static LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle handle, uint32_t size, const void *data);
    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void *data);
    static int logPrintf(LV2_Log_Handle handle, LV2_URID type, const char *format, ...);
    static int logVprintf(LV2_Log_Handle handle, LV2_URID type, const char *format, va_list arguments);
    void readNotify();
    void readMidi();

    Lv2World &world_;
    LilvInstance *instance_ = nullptr;
    const LV2_Worker_Interface *worker_ = nullptr;
    std::vector<std::string> responses_;
    LV2_Worker_Schedule schedule_{};
    LV2_Log_Log log_{};
    std::vector<std::string> logged_;
    LV2_Feature mapFeature_{}, unmapFeature_{}, scheduleFeature_{}, logFeature_{};
    std::vector<const LV2_Feature *> features_;

    std::array<float, kSettingPorts.size()> controls_{};
    std::array<float, kMeterPorts.size()> meters_{};
    float latency_ = -1.0f;
    std::vector<float> inLeft_, inRight_, outLeft_, outRight_;
    alignas(8) std::array<uint8_t, 8192> control_{};
    alignas(8) std::array<uint8_t, 8192> notify_{};
    alignas(8) std::array<uint8_t, 8192> midiOut_{};
    alignas(8) std::array<uint8_t, 8192> midiIn_{};
    LV2_Atom_Forge midiInForge_{};
    LV2_Atom_Forge_Frame midiInFrame_{};
    float targetFromMidi_ = -1.0f;
    uint64_t framesRun_ = 0;
    std::vector<HeardMidi> midi_;
    LV2_Atom_Forge forge_{};
    LV2_Atom_Forge_Frame sequenceFrame_{};
    std::optional<std::string> toldRack_;
};
