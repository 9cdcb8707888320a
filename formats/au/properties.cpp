/*
 * Answers the host's property calls for one instance. kProperties fixes the scope, size and
 * writability that auGetPropInfo reports and auGetProp enforces before it writes a value.
 * auSetProp works apart from the table, choosing by id and exact data size, and stores formats,
 * the frame limit and the input source that auInit and auRender later use. Values returned as host
 * objects carry a reference that passes to the host.
 */
#include "formats/au/properties.h"

#include <cstring>
#include <optional>

#include "formats/au/host_value_make.h"
#include "formats/au/own_bundle.h"
#include "formats/au/listeners.h"
#include "formats/au/orvelin_au.h"

namespace {

// Which scopes a property answers in; scopeAccepted turns the rule into a test.
enum class ScopeRule { Global, Any, InputOrOutput };

struct PropertyRow {
    AudioUnitPropertyID id;
    ScopeRule scope;
    uint32_t size;
    bool writable;
};

// Each size must equal the bytes auGetProp writes for that id, since the host's buffer is checked
// against it and nothing else. The render callback and the connection have no row: they can be set
// through auSetProp but not queried.
constexpr PropertyRow kProperties[] = {
    {kAudioUnitProperty_ClassInfo, ScopeRule::Global, 8, true},
    {kAudioUnitProperty_ParameterList, ScopeRule::Any, 0, false},
    {kAudioUnitProperty_StreamFormat, ScopeRule::InputOrOutput, 40, true},
    {kAudioUnitProperty_ElementCount, ScopeRule::Any, 4, false},
    {kAudioUnitProperty_Latency, ScopeRule::Global, 8, false},
    {kAudioUnitProperty_SupportedNumChannels, ScopeRule::Global, 4, false},
    {kAudioUnitProperty_MaximumFramesPerSlice, ScopeRule::Global, 4, true},
    {kAudioUnitProperty_TailTime, ScopeRule::Global, 8, false},
    {kAudioUnitProperty_CocoaUI, ScopeRule::Global, 16, false},
    {kAudioUnitProperty_PresentPreset, ScopeRule::Global, 16, true},
};

std::optional<PropertyRow> findProperty(AudioUnitPropertyID id) {
    for (const PropertyRow &row : kProperties) {
        if (row.id == id) return row;
    }
    return std::nullopt;
}

bool scopeAccepted(ScopeRule rule, AudioUnitScope scope) {
    switch (rule) {
        case ScopeRule::Global:
            return scope == kAudioUnitScope_Global;
        case ScopeRule::InputOrOutput:
            return scope == kAudioUnitScope_Input || scope == kAudioUnitScope_Output;
        case ScopeRule::Any:
            return true;
    }
    // Reached only by a value outside the enumeration, which is refused.
    return false;
}

// Builds a new dictionary on each call. The numbers and the name start with one reference each,
// which the dictionary takes over, so releasing the dictionary frees them all.
HostDictionaryRef makeClassInfo() {
    return makeHostDictionary({
        {"type", &makeHostNumber(static_cast<int32_t>(kAudioUnitType_Effect))->base},
        {"subtype", &makeHostNumber(static_cast<int32_t>(AU_FOUR_CC('O', 'v', 'd', 'r')))->base},
        {"manufacturer",
         &makeHostNumber(static_cast<int32_t>(AU_FOUR_CC('O', 'r', 'v', 'l')))->base},
        {"version", &makeHostNumber(0)->base},
        {"name", &makeHostString("Default")->base},
    });
}

// Copies bytes because the host's buffer need not be aligned for T. The type of the argument
// decides how many bytes are written, so it must match the row's size.
template <typename T>
void writeValue(void *outData, const T &value) {
    std::memcpy(outData, &value, sizeof value);
}

}  // namespace

OSStatus auGetPropInfo(void *, AudioUnitPropertyID prop, AudioUnitScope scope,
                       AudioUnitElement element, uint32_t *outDataSize, uint8_t *outWritable) {
    // Cleared before any check, so a refused query also leaves the property marked as not
    // writable.
    if (outWritable != nullptr) *outWritable = 0;
    const std::optional<PropertyRow> row = findProperty(prop);
    if (!row) return kAudioUnitErr_InvalidProperty;
    if (!scopeAccepted(row->scope, scope)) return kAudioUnitErr_InvalidScope;
    // Each side has a single stream: the output scope with element 0 reports 40 bytes and
    // writable, with element 1 it is an invalid element.
    if (prop == kAudioUnitProperty_StreamFormat && element != 0) {
        return kAudioUnitErr_InvalidElement;
    }
    if (outDataSize != nullptr) *outDataSize = row->size;
    if (row->writable && outWritable != nullptr) *outWritable = 1;
    return 0;
}

OSStatus auGetProp(void *self, AudioUnitPropertyID prop, AudioUnitScope scope, AudioUnitElement,
                   void *outData, uint32_t *ioDataSize) {
    const OrvelinAU *au = recordOf(self);
    const std::optional<PropertyRow> row = findProperty(prop);
    if (!row) return kAudioUnitErr_InvalidProperty;
    if (!scopeAccepted(row->scope, scope)) return kAudioUnitErr_InvalidScope;
    // A host must offer a size and, for a non-empty value, room for it.
    if (ioDataSize == nullptr || (row->size > 0 && (outData == nullptr || *ioDataSize < row->size))) {
        return kAudio_ParamError;
    }

    switch (prop) {
        case kAudioUnitProperty_ClassInfo:
            // The host receives the only reference and must release it.
            writeValue(outData, static_cast<HostValueRef>(&makeClassInfo()->base));
            break;
        // The list is empty: nothing is written, a null outData is allowed, and the size comes
        // back as 0.
        case kAudioUnitProperty_ParameterList:
            break;
        case kAudioUnitProperty_StreamFormat:
            writeValue(outData,
                       scope == kAudioUnitScope_Input ? au->inputFormat : au->outputFormat);
            break;
        case kAudioUnitProperty_ElementCount: {
            // Other scopes are valid to ask about but hold no elements, so they answer 0 instead
            // of an error.
            const bool known = scope == kAudioUnitScope_Global || scope == kAudioUnitScope_Input ||
                               scope == kAudioUnitScope_Output;
            writeValue(outData, static_cast<uint32_t>(known ? 1 : 0));
            break;
        }
        case kAudioUnitProperty_Latency:
        case kAudioUnitProperty_TailTime:
            // The literal must stay a double to fill the 8 bytes of the row; an integer 0 would
            // write only 4.
            writeValue(outData, 0.0);
            break;
        case kAudioUnitProperty_SupportedNumChannels:
            // Two channels in and two out is the one layout offered, in line with the checks in
            // auSetProp and auInit.
            writeValue(outData, AUChannelInfo{2, 2});
            break;
        case kAudioUnitProperty_MaximumFramesPerSlice:
            writeValue(outData, au->maxFrames);
            break;
        case kAudioUnitProperty_CocoaUI: {
            const std::string bundle = ownBundlePath();
            AudioUnitCocoaViewInfo info{};
            // Outside a bundle the location is null while the class name is still given, so a host
            // has to test the location. Both objects pass to the host with one reference each.
            info.mCocoaAUViewBundleLocation = bundle.empty() ? nullptr : makeHostURL(bundle);
            info.mCocoaAUViewClass[0] = makeHostString(kViewFactoryClassName);
            writeValue(outData, info);
            break;
        }
        case kAudioUnitProperty_PresentPreset: {
            AUPreset preset = au->presentPreset;
            // The host gets a reference of its own to the name, so releasing it leaves the
            // instance's preset intact.
            HostValueRetain(preset.presetName);
            writeValue(outData, preset);
            break;
        }
        // Reached only if a row is added to kProperties without a case here.
        default:
            return kAudioUnitErr_InvalidProperty;
    }
    *ioDataSize = row->size;
    return 0;
}

OSStatus auSetProp(void *self, AudioUnitPropertyID prop, AudioUnitScope scope,
                   AudioUnitElement element, const void *inData, uint32_t inDataSize) {
    OrvelinAU *au = recordOf(self);
    // Sized properties need their data; a null pointer with a matching size is
    // refused rather than read.
    const bool sized = prop == kAudioUnitProperty_StreamFormat ||
                       prop == kAudioUnitProperty_MaximumFramesPerSlice ||
                       prop == kAudioUnitProperty_SetRenderCallback ||
                       prop == kAudioUnitProperty_MakeConnection;
    if (sized && inData == nullptr) return kAudio_ParamError;

    // A format of another size falls through to the invalid-property answer at the end, as do the
    // other sized properties.
    if (prop == kAudioUnitProperty_StreamFormat && inDataSize == 40) {
        // Read into a local first, so a refused format leaves the stored one unchanged.
        AudioStreamBasicDescription format{};
        std::memcpy(&format, inData, sizeof format);
        if (format.mChannelsPerFrame != 2 || format.mFormatID != kAudioFormatLinearPCM) {
            return kAudioUnitErr_FormatNotSupported;
        }
        if (scope == kAudioUnitScope_Output) {
            au->outputFormat = format;
        } else if (scope == kAudioUnitScope_Input) {
            au->inputFormat = format;
        } else {
            return kAudioUnitErr_InvalidScope;
        }
        return 0;
    }
    if (prop == kAudioUnitProperty_MaximumFramesPerSlice && inDataSize == 4) {
        // auRender checks against the new limit from its next call on, and auInit passes it to the
        // engine when it next runs.
        std::memcpy(&au->maxFrames, inData, sizeof au->maxFrames);
        notifyListeners(*au, prop, scope, element);
        return 0;
    }
    if (prop == kAudioUnitProperty_SetRenderCallback && inDataSize == 16) {
        std::memcpy(&au->renderCallback, inData, sizeof au->renderCallback);
        // A null procedure removes the callback. The callback and the connection exclude each
        // other: setting either one clears the other's flag, so the latest call decides where
        // pullInput gets its input.
        au->hasRenderCallback = au->renderCallback.inputProc != nullptr;
        au->hasConnection = false;
        return 0;
    }
    if (prop == kAudioUnitProperty_MakeConnection && inDataSize == 16) {
        std::memcpy(&au->connection, inData, sizeof au->connection);
        // A null source unit disconnects, which leaves the instance with no input source at all.
        au->hasConnection = au->connection.sourceAudioUnit != nullptr;
        au->hasRenderCallback = false;
        return 0;
    }
    if (prop == kAudioUnitProperty_PresentPreset || prop == kAudioUnitProperty_ClassInfo) {
        notifyListeners(*au, prop, scope, element);
        return 0;
    }
    return kAudioUnitErr_InvalidProperty;
}
