// The built-in demo: a sung-like phrase that sits off pitch, so that the
// correction is plain to hear and to see in the plot.
#pragma once

#include "tools/render/sound_file.h"

// About eight seconds of a harmonic voice-like tone in E minor: each note is
// held 25 to 32 cents away from the scale, with vibrato, glides between notes
// and a breath pause in the middle. The same signal on both channels.
StereoAudio makeDemoPhrase(double sampleRate = 44100.0);
