/*
 * Drives one Audio Unit instance by asking it for a function pointer on each call and casting that
 * to the procedure type of the selector. The constructor makes and opens the instance and the
 * destructor closes it; the calls in between all go through that one pointer. A selector the
 * plug-in does not serve becomes an exception, while a refusal by the plug-in itself comes back as
 * its OSStatus, so callers have both to handle.
 */
#include "tools/unit_loader/hosted_unit.h"

#include <stdexcept>
#include <string>

namespace {

std::string missingEntryText(int16_t selector) {
    if (selector == kMusicDeviceMIDIEventSelect) {
        return "the plug-in takes no MIDI: its Audio Unit hands out no MIDI event call";
    }
    return "the plug-in does not serve selector " + std::to_string(selector);
}

// Proc has to be the signature that belongs to the selector. The cast is unchecked, so a wrong
// pair compiles and then calls the plug-in with mismatched arguments.
template <typename Proc>
Proc entry(const HostedUnit &unit, int16_t selector) {
    auto method = unit.lookup(selector);
    if (method == nullptr) throw std::runtime_error(missingEntryText(selector));
    return reinterpret_cast<Proc>(method);
}

}  // namespace

AudioStreamBasicDescription floatStreamFormat(double sampleRate, uint32_t channels) {
    return AUNonInterleavedFloatFormat(sampleRate, channels);
}

HostedUnit::HostedUnit(const LoadedBundle &bundle) {
    instance_ = bundle.factory(&bundle.description);
    if (instance_ == nullptr) throw std::runtime_error("the factory made no instance");
    // The first argument is the interface being called, the second the instance handle the plug-in
    // is to know itself by; here both are the same pointer.
    instance_->Open(instance_, instance_);
}

HostedUnit::~HostedUnit() {
    if (instance_ != nullptr) instance_->Close(instance_);
}

AudioComponentMethod HostedUnit::lookup(int16_t selector) const {
    return instance_->Lookup(selector);
}

OSStatus HostedUnit::initialize() {
    return entry<AudioUnitInitializeProc>(*this, kAudioUnitInitializeSelect)(instance_);
}

OSStatus HostedUnit::uninitialize() {
    return entry<AudioUnitUninitializeProc>(*this, kAudioUnitUninitializeSelect)(instance_);
}

OSStatus HostedUnit::reset() {
    // Global scope, element 0 addresses the unit as a whole rather than one bus.
    return entry<AudioUnitResetProc>(*this, kAudioUnitResetSelect)(instance_,
                                                                   kAudioUnitScope_Global, 0);
}

OSStatus HostedUnit::getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                     AudioUnitElement element, uint32_t *size,
                                     uint8_t *writable) {
    return entry<AudioUnitGetPropertyInfoProc>(*this, kAudioUnitGetPropertyInfoSelect)(
        instance_, id, scope, element, size, writable);
}

OSStatus HostedUnit::getProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                 AudioUnitElement element, void *data, uint32_t *size) {
    return entry<AudioUnitGetPropertyProc>(*this, kAudioUnitGetPropertySelect)(
        instance_, id, scope, element, data, size);
}

OSStatus HostedUnit::setProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                 AudioUnitElement element, const void *data, uint32_t size) {
    return entry<AudioUnitSetPropertyProc>(*this, kAudioUnitSetPropertySelect)(
        instance_, id, scope, element, data, size);
}

OSStatus HostedUnit::render(AudioUnitRenderActionFlags *flags, const AudioTimeStamp *timeStamp,
                            uint32_t bus, uint32_t frames, AudioBufferList *buffers) {
    return entry<AudioUnitRenderProc>(*this, kAudioUnitRenderSelect)(instance_, flags, timeStamp,
                                                                     bus, frames, buffers);
}

// Input is set before output and the first refusal ends the loop. If output is refused, input has
// already accepted the new format and is not rolled back.
OSStatus HostedUnit::setStreamFormat(double sampleRate, uint32_t channels) {
    const AudioStreamBasicDescription format = floatStreamFormat(sampleRate, channels);
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        const OSStatus status = setProperty(kAudioUnitProperty_StreamFormat, scope, 0, &format,
                                            sizeof format);
        if (status != 0) return status;
    }
    return 0;
}

// Call this before initialize: Audio Units size their buffers from it, and a render asking for
// more frames than this is refused.
OSStatus HostedUnit::setMaximumFrames(uint32_t frames) {
    return setProperty(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                       &frames, sizeof frames);
}

// The unit passes refCon back to proc whenever it pulls input, so what it points to must stay
// alive as long as rendering can happen.
OSStatus HostedUnit::setRenderCallback(AURenderCallback proc, void *refCon) {
    const AURenderCallbackStruct callback{proc, refCon};
    return setProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                       sizeof callback);
}

// Asks lookup directly, because entry would throw on a missing call instead of letting this answer
// false.
bool HostedUnit::takesMidi() const { return lookup(kMusicDeviceMIDIEventSelect) != nullptr; }

// The bytes travel as separate numbers: status 0x90, data1 60, data2 100 is a note-on for key 60
// at velocity 100 on the first channel.
OSStatus HostedUnit::midiEvent(uint32_t status, uint32_t data1, uint32_t data2, uint32_t offsetFrames) {
    return entry<MusicDeviceMIDIEventProc>(*this, kMusicDeviceMIDIEventSelect)(instance_, status, data1, data2,
                                                                             offsetFrames);
}
