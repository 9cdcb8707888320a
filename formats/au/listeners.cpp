/*
 * Keeps an instance's property listeners in a plain list and calls the matching ones when
 * auSetProp reports a change. Registration does not look for duplicates, so a procedure added
 * twice is called twice. Both ways of removing erase all matches and succeed even when there are
 * none. The parameter getter and setter refuse any id, while scheduling accepts its events and
 * ignores them.
 */
#include "formats/au/listeners.h"

#include <algorithm>

#include "formats/au/orvelin_au.h"

OSStatus auAddListener(void *self, AudioUnitPropertyID prop, AudioUnitPropertyListenerProc proc,
                       void *userData) {
    recordOf(self)->listeners.push_back({prop, proc, userData});
    return 0;
}

OSStatus auRemoveListener(void *self, AudioUnitPropertyID prop,
                          AudioUnitPropertyListenerProc proc) {
    // User data is not compared, so one call drops the procedure's registrations for this property
    // under whatever user data they were added.
    std::erase_if(recordOf(self)->listeners, [&](const PropListener &listener) {
        return listener.propID == prop && listener.proc == proc;
    });
    return 0;
}

OSStatus auRemoveListenerUser(void *self, AudioUnitPropertyID prop,
                              AudioUnitPropertyListenerProc proc, void *userData) {
    std::erase_if(recordOf(self)->listeners, [&](const PropListener &listener) {
        return listener.propID == prop && listener.proc == proc && listener.userData == userData;
    });
    return 0;
}

void notifyListeners(OrvelinAU &au, AudioUnitPropertyID prop, AudioUnitScope scope,
                     AudioUnitElement element) {
    // Indexed walk that re-reads the size: a listener that registers or removes
    // listeners while it is called must not leave us on a stale element.
    for (size_t i = 0; i < au.listeners.size(); ++i) {
        // A copy, because the callback may grow or erase from the vector and so move or destroy
        // the element in use.
        const PropListener listener = au.listeners[i];
        if (listener.propID == prop && listener.proc != nullptr) {
            listener.proc(listener.userData, au.componentInstance, prop, scope, element);
        }
    }
}

OSStatus auGetParam(void *, AudioUnitParameterID, AudioUnitScope, AudioUnitElement,
                    AudioUnitParameterValue *) {
    return kAudioUnitErr_InvalidParameter;
}

OSStatus auSetParam(void *, AudioUnitParameterID, AudioUnitScope, AudioUnitElement,
                    AudioUnitParameterValue, uint32_t) {
    return kAudioUnitErr_InvalidParameter;
}

OSStatus auScheduleParams(void *, const AudioUnitParameterEvent *, uint32_t) { return 0; }
