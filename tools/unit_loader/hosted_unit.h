// One plug-in instance seen from the host side: made by the bundle's factory,
// opened, and driven only through the entry points Lookup hands out.
#pragma once

#include <cstdint>

#include "tools/unit_loader/bundle_loader.h"

class HostedUnit {
public:
    explicit HostedUnit(const LoadedBundle &bundle);
    ~HostedUnit();
    HostedUnit(const HostedUnit &) = delete;
    HostedUnit &operator=(const HostedUnit &) = delete;

    AudioUnit unit() const { return instance_; }
    AudioComponentMethod lookup(int16_t selector) const;

    OSStatus initialize();
    OSStatus uninitialize();
    OSStatus reset();
    OSStatus getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             uint32_t *size, uint8_t *writable);
    OSStatus getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         void *data, uint32_t *size);
    OSStatus setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         const void *data, uint32_t size);
    OSStatus render(AudioUnitRenderActionFlags *flags, const AudioTimeStamp *timeStamp,
                    uint32_t bus, uint32_t frames, AudioBufferList *buffers);

    // Both scopes at once: 32-bit float, non-interleaved, `channels` channels.
    OSStatus setStreamFormat(double sampleRate, uint32_t channels = 2);
    OSStatus setMaximumFrames(uint32_t frames);
    OSStatus setRenderCallback(AURenderCallback proc, void *refCon);

    // Whether the unit takes MIDI: hands out the MIDI event call.
    bool takesMidi() const;
    // One channel message, taking effect `offsetFrames` into the next render
    // call; throws when the unit takes no MIDI.
    OSStatus midiEvent(uint32_t status, uint32_t data1, uint32_t data2, uint32_t offsetFrames);

private:
    AudioComponentInstance instance_ = nullptr;
};

AudioStreamBasicDescription floatStreamFormat(double sampleRate, uint32_t channels);
