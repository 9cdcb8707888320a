/*
 * Runs one instance's engine for the host. auInit must succeed before auRender will work, since it
 * prepares the processor with the output sample rate and the frame limit. Each render call then
 * pulls input into the host's buffers and processes them in place. MIDI messages are queued on the
 * processor between render calls, and auReset clears the processor without undoing the
 * initialization.
 */
#include "formats/au/render_entry.h"

#include "engine/processor.h"
#include "formats/au/orvelin_au.h"

OSStatus auInit(void *self) {
    OrvelinAU *au = recordOf(self);
    if (au->inputFormat.mChannelsPerFrame != 2 || au->outputFormat.mChannelsPerFrame != 2) {
        return kAudioUnitErr_FormatNotSupported;
    }
    processorPrepare(au->processor, au->outputFormat.mSampleRate, au->maxFrames);
    // Set only after the processor is prepared, because auRender relies on this flag alone.
    au->initialized = true;
    return 0;
}

OSStatus auReset(void *self, AudioUnitScope, AudioUnitElement) {
    processorReset(recordOf(self)->processor);
    return 0;
}

OSStatus auMidiEvent(void *self, uint32_t status, uint32_t data1, uint32_t data2, uint32_t offsetSampleFrame) {
    // The first byte must be a status byte and the other two 7-bit data: 0x90, 60, 100 is queued,
    // while 0x90, 128, 100 is refused.
    if (status < 0x80 || status > 0xff || data1 > 0x7f || data2 > 0x7f) return kAudio_ParamError;
    // 0xf0 and above are system messages, which report success without being queued.
    if (status >= 0xf0) return 0;
    const NoteInEvent event{offsetSampleFrame, static_cast<uint8_t>(status), static_cast<uint8_t>(data1),
                            static_cast<uint8_t>(data2)};
    return processorQueueNoteIn(recordOf(self)->processor, event) ? 0 : kAudio_ParamError;
}

namespace {

// Asks the host's callback or the upstream unit for this slice's input.
OSStatus pullInput(OrvelinAU *au, AudioUnitRenderActionFlags *flags, const AudioTimeStamp *stamp,
                   uint32_t frames, AudioBufferList *buffers) {
    if (au->hasRenderCallback && au->renderCallback.inputProc != nullptr) {
        return au->renderCallback.inputProc(au->renderCallback.inputProcRefCon, flags, stamp, 0,
                                            frames, buffers);
    }
    if (au->hasConnection && au->connection.sourceAudioUnit != nullptr) {
        return AudioUnitRender(au->connection.sourceAudioUnit, flags, stamp,
                               au->connection.sourceOutputNumber, frames, buffers);
    }
    // With no source the buffers stay as they are and the engine processes what they already hold.
    return 0;
}

}  // namespace

OSStatus auRender(void *self, AudioUnitRenderActionFlags *ioActionFlags,
                  const AudioTimeStamp *inTimeStamp, uint32_t, uint32_t inNumberFrames,
                  AudioBufferList *ioData) {
    OrvelinAU *au = recordOf(self);
    Processor &processor = au->processor;
    EngineState &engine = processor.engine;
    if (!au->initialized) return kAudioUnitErr_Uninitialized;
    if (inNumberFrames > au->maxFrames) return kAudioUnitErr_TooManyFramesToProcess;
    if (ioData == nullptr || ioData->mNumberBuffers < 2) return kAudioUnitErr_InvalidParameter;

    // Needed when the limit was raised after auInit: the frame check above then admits slices
    // longer than the scratch buffers.
    if (engine.scratchL.size() < inNumberFrames) {
        engine.scratchL.assign(inNumberFrames, 0.0f);
        engine.scratchR.assign(inNumberFrames, 0.0f);
    }
    AudioBuffer &left = ioData->mBuffers[0];
    AudioBuffer &right = ioData->mBuffers[1];
    // A host may pass null data and take the output from wherever the pointer leads afterwards, so
    // the engine's own buffers are lent to it.
    if (left.mData == nullptr) left.mData = engine.scratchL.data();
    if (right.mData == nullptr) right.mData = engine.scratchR.data();
    // Set before the pull so the source sees how much room it has: 512 frames of 32-bit float are
    // 2048 bytes.
    left.mDataByteSize = 4 * inNumberFrames;
    right.mDataByteSize = 4 * inNumberFrames;

    const OSStatus pulled = pullInput(au, ioActionFlags, inTimeStamp, inNumberFrames, ioData);
    if (pulled != 0) return pulled;
    // Checked again because the source may have replaced the buffer pointers; for the same reason
    // l and r are read only after the pull.
    if (left.mData == nullptr || right.mData == nullptr) return 0;

    // One engine run per render call, in place: a limit raised after
    // initialization lets the runs grow with it.
    processorAllowBlock(processor, inNumberFrames);
    auto *l = static_cast<float *>(left.mData);
    auto *r = static_cast<float *>(right.mData);
    processorProcess(processor, l, r, l, r, inNumberFrames);
    return 0;
}
