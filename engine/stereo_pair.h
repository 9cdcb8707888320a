// One stereo frame, the value every module takes and returns.
#pragma once

struct StereoPair {
    float l = 0.0f;
    float r = 0.0f;
};
