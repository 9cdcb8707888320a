/*
 * Creates plug-in instances, hands out their entry points by number and destroys them. The factory
 * allocates an OrvelinAU and returns the address of its interface record; that address comes back
 * as `self` in later calls, where recordOf recovers the instance. A host opens the instance,
 * fetches the other entries through Lookup, and ends with Close, which frees it.
 */
#include "formats/au/factory.h"

#include "formats/au/host_value_make.h"

#include "engine/dsp_block.h"
#include "formats/au/listeners.h"
#include "formats/au/orvelin_au.h"
#include "formats/au/properties.h"
#include "formats/au/render_entry.h"

AudioStreamBasicDescription defaultStreamFormat() { return AUNonInterleavedFloatFormat(44100.0, 2); }

OrvelinAU::OrvelinAU() {
    plugInInterface.Open = &auOpen;
    plugInInterface.Close = &auClose;
    plugInInterface.Lookup = &auLookup;
    plugInInterface.reserved = nullptr;
    inputFormat = defaultStreamFormat();
    outputFormat = defaultStreamFormat();
    presentPreset.presetNumber = 0;
    presentPreset.presetName = makeHostString("Default");
}

// Gives up only the instance's own reference to the name.
OrvelinAU::~OrvelinAU() { HostValueRelease(presentPreset.presetName); }

namespace {

// Erases the signature for the table; callers cast back by selector.
template <typename Proc>
AudioComponentMethod method(Proc proc) {
    return reinterpret_cast<AudioComponentMethod>(proc);
}

}  // namespace

// Position is meaning here: the null slots keep later entries in place, so selector 14 finds
// auRender at index 13.
const std::array<AudioComponentMethod, 18> kAuSelectorTable{
    method(&auInit),                // 1 initialize
    method(&auUninit),              // 2 uninitialize
    method(&auGetPropInfo),         // 3 get property info
    method(&auGetProp),             // 4 get property
    method(&auSetProp),             // 5 set property
    method(&auGetParam),            // 6 get parameter
    method(&auSetParam),            // 7 set parameter
    nullptr,                        // 8
    method(&auReset),               // 9 reset
    method(&auAddListener),         // 10 add property listener
    method(&auRemoveListener),      // 11 remove property listener
    nullptr,                        // 12
    nullptr,                        // 13
    method(&auRender),              // 14 render
    nullptr,                        // 15 add render notify: not supported
    nullptr,                        // 16 remove render notify: not supported
    method(&auScheduleParams),      // 17 schedule parameters
    method(&auRemoveListenerUser),  // 18 remove property listener with user data
};

// The description is ignored. The caller owns the result until auClose.
extern "C" AudioComponentPlugInInterface *OrvelinVarovAUFactory(
    const AudioComponentDescription *) {
    auto *record = new OrvelinAU;
    return &record->plugInInterface;
}

OSStatus auOpen(void *self, AudioComponentInstance instance) {
    initDefaultRackOnce();
    recordOf(self)->componentInstance = instance;
    return 0;
}

// Afterwards the interface record is gone too. Null counts as success.
OSStatus auClose(void *self) {
    if (self != nullptr) delete recordOf(self);
    return 0;
}

AudioComponentMethod auLookup(int16_t selector) {
    // Selector 257 lies beyond the table, so it must be tested before the range check.
    if (selector == kMusicDeviceMIDIEventSelect) return method(&auMidiEvent);
    if (selector < 1 || selector > static_cast<int16_t>(kAuSelectorTable.size())) return nullptr;
    return kAuSelectorTable[static_cast<size_t>(selector - 1)];
}

// Clears only the flag; the instance stays alive.
OSStatus auUninit(void *self) {
    recordOf(self)->initialized = false;
    return 0;
}
