// The Audio Unit version 2 binary interface as this component and its hosts
// speak it: plain C types with the published numeric values. Written for this
// project from what the shell, the engine and our hosts need; nothing here is
// taken from a platform header. The sizes are part of the contract with hosts
// and are checked below.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "formats/au/host_value.h"

#ifdef __cplusplus
extern "C" {
#endif

// Zero means success, as in the entries that return a plain 0; the failure codes listed further
// down are all negative, so a test against 0 is enough.
typedef int32_t OSStatus;
typedef uint32_t OSType;
typedef double Float64;
typedef float Float32;
typedef uint32_t AudioUnitPropertyID;
typedef uint32_t AudioUnitScope;
typedef uint32_t AudioUnitElement;
typedef uint32_t AudioUnitParameterID;
typedef float AudioUnitParameterValue;
typedef uint32_t AudioUnitRenderActionFlags;
typedef uint32_t AudioFormatID;
typedef uint32_t AudioFormatFlags;

// A component instance is the pointer the factory returned: the address of the
// instance's plug-in interface record.
typedef struct AudioComponentPlugInInterface *AudioComponentInstance;
// The same pointer type under a second name, so a unit can be passed as the `self` argument of its
// own entries without conversion, as AudioUnitRender does below.
typedef AudioComponentInstance AudioUnit;

// A function pointer with its signature erased. Whoever gets one from Lookup must cast it back to
// the procedure type that belongs to the selector before calling it; a call through this type
// itself is undefined behaviour.
typedef void (*AudioComponentMethod)(void);

// Hosts reach these fields by offset, so their order and types are fixed. Lookup is the odd one
// out: it takes no `self`, so its answer depends on the selector alone and not on the instance.
struct AudioComponentPlugInInterface {
    OSStatus (*Open)(void *self, AudioComponentInstance instance);
    OSStatus (*Close)(void *self);
    AudioComponentMethod (*Lookup)(int16_t selector);
    void *reserved;
};
typedef struct AudioComponentPlugInInterface AudioComponentPlugInInterface;

// Five 32-bit words without padding, which gives the 20 bytes checked below.
typedef struct AudioComponentDescription {
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    uint32_t componentFlags;
    uint32_t componentFlagsMask;
} AudioComponentDescription;

// The record returned is also the handle of the new instance: its address is what Open, Close and
// the looked-up entries later receive as `self`.
typedef AudioComponentPlugInInterface *(*AudioComponentFactoryFunction)(
    const AudioComponentDescription *description);

// One 8-byte float and eight 32-bit words: 8 + 8 × 4 = 40 bytes, with no hidden padding because
// mReserved fills the last word.
typedef struct AudioStreamBasicDescription {
    Float64 mSampleRate;
    AudioFormatID mFormatID;
    AudioFormatFlags mFormatFlags;
    uint32_t mBytesPerPacket;
    uint32_t mFramesPerPacket;
    uint32_t mBytesPerFrame;
    uint32_t mChannelsPerFrame;
    uint32_t mBitsPerChannel;
    uint32_t mReserved;
} AudioStreamBasicDescription;

// The two 32-bit counts put the pointer at offset 8, so there is no padding: 4 + 4 + 8 = 16 bytes.
// The size is in bytes, not frames: 512 float frames of one channel are 2048.
typedef struct AudioBuffer {
    uint32_t mNumberChannels;
    uint32_t mDataByteSize;
    void *mData;
} AudioBuffer;

// Variable length: mNumberBuffers entries follow in place of the one declared.
typedef struct AudioBufferList {
    uint32_t mNumberBuffers;
    // The pointer inside AudioBuffer aligns this array to offset 8, after 4 bytes of padding. A
    // list of n buffers therefore takes 8 + 16n bytes: 24 for one, which is what sizeof reports,
    // and 40 for non-interleaved stereo. Storage for more than one buffer has to be sized by hand,
    // and copying the struct by value takes only the first.
    AudioBuffer mBuffers[1];
} AudioBufferList;

// 24 bytes: two 16-bit fields, three 32-bit ones and four more 16-bit ones, each at its natural
// alignment.
typedef struct SMPTETime {
    int16_t mSubframes;
    int16_t mSubframeDivisor;
    uint32_t mCounter;
    uint32_t mType;
    uint32_t mFlags;
    int16_t mHours;
    int16_t mMinutes;
    int16_t mSeconds;
    int16_t mFrames;
} SMPTETime;

// Four 8-byte fields, the 24-byte SMPTETime and two 32-bit words: 32 + 24 + 8 = 64 bytes. The size
// check on this struct thus also catches a change in the size of SMPTETime.
typedef struct AudioTimeStamp {
    Float64 mSampleTime;
    uint64_t mHostTime;
    Float64 mRateScalar;
    uint64_t mWordClockTime;
    SMPTETime mSMPTETime;
    // Tells which of the fields above hold a valid value; the others are not to be relied on.
    uint32_t mFlags;
    uint32_t mReserved;
} AudioTimeStamp;

// Takes the same arguments as AudioUnitRenderProc except for the first, which is the supplier's
// own context pointer and not a unit. The two kinds of input source therefore cannot be called
// through one function type.
typedef OSStatus (*AURenderCallback)(void *inRefCon, AudioUnitRenderActionFlags *ioActionFlags,
                                     const AudioTimeStamp *inTimeStamp, uint32_t inBusNumber,
                                     uint32_t inNumberFrames, AudioBufferList *ioData);

// The function and its context travel as one property value; inputProcRefCon has to come back
// unchanged as inRefCon on each call.
typedef struct AURenderCallbackStruct {
    AURenderCallback inputProc;
    void *inputProcRefCon;
} AURenderCallbackStruct;

// Names the upstream unit and which of its outputs feeds which input here. The unit is a bare
// pointer with no reference count, so the struct does not keep the source alive.
typedef struct AudioUnitConnection {
    AudioUnit sourceAudioUnit;
    uint32_t sourceOutputNumber;
    uint32_t destInputNumber;
} AudioUnitConnection;

// Four bytes of padding follow the number to align the pointer, hence 16 bytes and not 12. The
// name is a counted reference: copying the struct copies the pointer without retaining it, so a
// copy that is kept needs a HostValueRetain of its own.
typedef struct AUPreset {
    int32_t presetNumber;
    HostStringRef presetName;
} AUPreset;

// Signed, because the published convention uses negative counts as wildcards.
typedef struct AUChannelInfo {
    int16_t inChannels;
    int16_t outChannels;
} AUChannelInfo;

// Both members are counted references. The array is declared with one class name, and the 16-byte
// size check holds for exactly that one.
typedef struct AudioUnitCocoaViewInfo {
    HostURLRef mCocoaAUViewBundleLocation;
    HostStringRef mCocoaAUViewClass[1];
} AudioUnitCocoaViewInfo;

// Four 32-bit words and a union as large as its bigger member, the ramp: 16 + 16 = 32 bytes. An
// immediate event fills only the first 8 bytes of the union, yet the stride in an array of events
// stays 32.
typedef struct AudioUnitParameterEvent {
    AudioUnitScope scope;
    AudioUnitElement element;
    AudioUnitParameterID parameter;
    // Decides which member of the union is valid, so it must be read before either is touched.
    uint32_t eventType;
    union {
        struct {
            // Signed, unlike the immediate offset, since a ramp may have begun before the current
            // buffer.
            int32_t startBufferOffset;
            uint32_t durationInFrames;
            AudioUnitParameterValue startValue;
            AudioUnitParameterValue endValue;
        } ramp;
        struct {
            uint32_t bufferOffset;
            AudioUnitParameterValue value;
        } immediate;
    } eventValues;
} AudioUnitParameterEvent;

// Returns nothing, so a listener has no way to report a failure to the unit that calls it.
// inRefCon is the userData given at registration.
typedef void (*AudioUnitPropertyListenerProc)(void *inRefCon, AudioUnit inUnit,
                                              AudioUnitPropertyID inID, AudioUnitScope inScope,
                                              AudioUnitElement inElement);

// Entry points handed out by Lookup, in the argument order of the public
// method types. Each takes the instance (the interface record) first.
typedef OSStatus (*AudioUnitInitializeProc)(void *self);
typedef OSStatus (*AudioUnitUninitializeProc)(void *self);
// Reports the size and writability of a value without delivering it, so that a caller can allocate
// before it asks for the value.
typedef OSStatus (*AudioUnitGetPropertyInfoProc)(void *self, AudioUnitPropertyID prop,
                                                 AudioUnitScope scope, AudioUnitElement elem,
                                                 uint32_t *outDataSize, uint8_t *outWritable);
// ioDataSize works both ways: the caller passes the room at outData and gets back the number of
// bytes written.
typedef OSStatus (*AudioUnitGetPropertyProc)(void *self, AudioUnitPropertyID prop,
                                             AudioUnitScope scope, AudioUnitElement elem,
                                             void *outData, uint32_t *ioDataSize);
// The size comes by value here, as nothing is reported back except the status.
typedef OSStatus (*AudioUnitSetPropertyProc)(void *self, AudioUnitPropertyID prop,
                                             AudioUnitScope scope, AudioUnitElement elem,
                                             const void *inData, uint32_t inDataSize);
typedef OSStatus (*AudioUnitGetParameterProc)(void *self, AudioUnitParameterID param,
                                              AudioUnitScope scope, AudioUnitElement elem,
                                              AudioUnitParameterValue *outValue);
typedef OSStatus (*AudioUnitSetParameterProc)(void *self, AudioUnitParameterID param,
                                              AudioUnitScope scope, AudioUnitElement elem,
                                              AudioUnitParameterValue value,
                                              uint32_t bufferOffsetInFrames);
typedef OSStatus (*AudioUnitResetProc)(void *self, AudioUnitScope scope, AudioUnitElement elem);
typedef OSStatus (*AudioUnitAddPropertyListenerProc)(void *self, AudioUnitPropertyID prop,
                                                     AudioUnitPropertyListenerProc proc,
                                                     void *userData);
// Identifies a listener by property and function only, so registrations that differ just in their
// userData look the same to it. The next type adds the pointer to tell them apart.
typedef OSStatus (*AudioUnitRemovePropertyListenerProc)(void *self, AudioUnitPropertyID prop,
                                                        AudioUnitPropertyListenerProc proc);
typedef OSStatus (*AudioUnitRemovePropertyListenerWithUserDataProc)(
    void *self, AudioUnitPropertyID prop, AudioUnitPropertyListenerProc proc, void *userData);
typedef OSStatus (*AudioUnitRenderProc)(void *self, AudioUnitRenderActionFlags *ioActionFlags,
                                        const AudioTimeStamp *inTimeStamp,
                                        uint32_t inOutputBusNumber, uint32_t inNumberFrames,
                                        AudioBufferList *ioData);
// Takes numEvents records laid out back to back. There is no scope or element argument because
// each event carries its own.
typedef OSStatus (*AudioUnitScheduleParametersProc)(void *self,
                                                    const AudioUnitParameterEvent *events,
                                                    uint32_t numEvents);

// One MIDI channel message (status byte and its data bytes, unused ones 0),
// taking effect `offsetSampleFrame` frames into the next render call.
typedef OSStatus (*MusicDeviceMIDIEventProc)(void *self, uint32_t status, uint32_t data1,
                                             uint32_t data2, uint32_t offsetSampleFrame);

// Four-character codes, first character in the most significant byte.
#define AU_FOUR_CC(a, b, c, d) \
    ((OSType)(((uint32_t)(a) << 24) | ((uint32_t)(b) << 16) | ((uint32_t)(c) << 8) | (uint32_t)(d)))

// The codes read as plain text in memory order from the top byte: 'a', 'u', 'f', 'x' are 0x61,
// 0x75, 0x66 and 0x78, giving 0x61756678. ASCII letters keep the top bit clear, so the values also
// fit a signed int, which C requires of enum constants.
enum {
    kAudioUnitType_Effect = AU_FOUR_CC('a', 'u', 'f', 'x'),
    kAudioFormatLinearPCM = AU_FOUR_CC('l', 'p', 'c', 'm'),
};

// Single bits, to be combined with OR: the three together are 1 + 8 + 32 = 41.
enum {
    kAudioFormatFlagIsFloat = 1u << 0,
    kAudioFormatFlagIsPacked = 1u << 3,
    kAudioFormatFlagIsNonInterleaved = 1u << 5,
};

enum {
    kAudioUnitScope_Global = 0,
    kAudioUnitScope_Input = 1,
    kAudioUnitScope_Output = 2,
};

// The numbers are what hosts pass, so the gaps must stay: a new property takes its published
// number, not the next free one.
enum {
    kAudioUnitProperty_ClassInfo = 0,
    kAudioUnitProperty_MakeConnection = 1,
    kAudioUnitProperty_ParameterList = 3,
    kAudioUnitProperty_StreamFormat = 8,
    kAudioUnitProperty_ElementCount = 11,
    kAudioUnitProperty_Latency = 12,
    kAudioUnitProperty_SupportedNumChannels = 13,
    kAudioUnitProperty_MaximumFramesPerSlice = 14,
    kAudioUnitProperty_TailTime = 20,
    kAudioUnitProperty_SetRenderCallback = 23,
    kAudioUnitProperty_CocoaUI = 31,
    kAudioUnitProperty_PresentPreset = 36,
};

// Numbers that a host passes to Lookup, counted from 1. Being listed here does not mean that an
// entry exists: the two render-notify selectors have empty slots in the component's table.
enum {
    kAudioUnitInitializeSelect = 1,
    kAudioUnitUninitializeSelect = 2,
    kAudioUnitGetPropertyInfoSelect = 3,
    kAudioUnitGetPropertySelect = 4,
    kAudioUnitSetPropertySelect = 5,
    kAudioUnitGetParameterSelect = 6,
    kAudioUnitSetParameterSelect = 7,
    kAudioUnitResetSelect = 9,
    kAudioUnitAddPropertyListenerSelect = 10,
    kAudioUnitRemovePropertyListenerSelect = 11,
    kAudioUnitRenderSelect = 14,
    kAudioUnitAddRenderNotifySelect = 15,
    kAudioUnitRemoveRenderNotifySelect = 16,
    kAudioUnitScheduleParametersSelect = 17,
    kAudioUnitRemovePropertyListenerWithUserDataSelect = 18,
    // Beyond the unit's own range: the MIDI call of units that take notes.
    kMusicDeviceMIDIEventSelect = 0x0101,
};

enum {
    kAudioUnitErr_InvalidProperty = -10879,
    kAudioUnitErr_InvalidParameter = -10878,
    kAudioUnitErr_InvalidElement = -10877,
    kAudioUnitErr_NoConnection = -10876,
    kAudioUnitErr_FailedInitialization = -10875,
    kAudioUnitErr_TooManyFramesToProcess = -10874,
    kAudioUnitErr_InvalidFile = -10871,
    kAudioUnitErr_FormatNotSupported = -10868,
    kAudioUnitErr_Uninitialized = -10867,
    kAudioUnitErr_InvalidScope = -10866,
    kAudioUnitErr_PropertyNotWritable = -10865,
    kAudio_ParamError = -50,
};

// 32-bit float, packed, non-interleaved linear PCM: the format this
// component processes.
static inline AudioStreamBasicDescription AUNonInterleavedFloatFormat(Float64 sampleRate,
                                                                     uint32_t channels) {
    // Starts out uninitialized, so each field has to be assigned below; one left out would hand an
    // indeterminate value to the host.
    AudioStreamBasicDescription format;
    format.mSampleRate = sampleRate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags =
        kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
    // In a non-interleaved format the byte counts describe one channel's buffer, so they stay at
    // one 4-byte float whatever `channels` is; stereo does not make them 8. Uncompressed audio has
    // one frame per packet, which is why the packet and frame sizes agree.
    format.mBytesPerPacket = 4;
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = 4;
    format.mChannelsPerFrame = channels;
    format.mBitsPerChannel = 32;
    format.mReserved = 0;
    return format;
}

// Pulls audio from an upstream unit: its render entry, reached through its
// Lookup, called with the unit itself as the instance.
static inline OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags *ioActionFlags,
                                       const AudioTimeStamp *inTimeStamp,
                                       uint32_t inOutputBusNumber, uint32_t inNumberFrames,
                                       AudioBufferList *ioData) {
    // A missing upstream unit is an ordinary state for an input, so it is answered with a status
    // instead of a crash.
    if (unit == NULL || unit->Lookup == NULL) return kAudioUnitErr_NoConnection;
    // Looked up anew on each call, so nothing has to be refreshed when the source changes. The
    // cast restores the signature that Lookup's return type erased.
    AudioUnitRenderProc render = (AudioUnitRenderProc)unit->Lookup(kAudioUnitRenderSelect);
    // A unit that offers no render entry gives the same code as no unit at all; callers cannot
    // tell the two apart.
    if (render == NULL) return kAudioUnitErr_NoConnection;
    return render(unit, ioActionFlags, inTimeStamp, inOutputBusNumber, inNumberFrames, ioData);
}

#ifdef __cplusplus
}  // extern "C"

// These checks assume 8-byte pointers, so a 32-bit build stops here. They cover sizes only:
// swapping two fields of equal size would pass and still break hosts.
static_assert(sizeof(AudioStreamBasicDescription) == 40, "stream format is 40 bytes");
static_assert(sizeof(AURenderCallbackStruct) == 16, "render callback is 16 bytes");
static_assert(sizeof(AudioUnitConnection) == 16, "connection is 16 bytes");
static_assert(sizeof(AUPreset) == 16, "preset is 16 bytes");
static_assert(sizeof(AudioUnitCocoaViewInfo) == 16, "view info is 16 bytes");
static_assert(sizeof(AUChannelInfo) == 4, "channel info is 4 bytes");
static_assert(sizeof(AudioComponentDescription) == 20, "component description is 20 bytes");
static_assert(sizeof(AudioBuffer) == 16, "audio buffer is 16 bytes");
static_assert(sizeof(AudioTimeStamp) == 64, "time stamp is 64 bytes");
static_assert(sizeof(AudioUnitParameterEvent) == 32, "parameter event is 32 bytes");
#endif
