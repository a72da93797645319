// Humanising delay: three slow amplitude-controlled sine oscillators mixed into the nine path delays.
#pragma once

#include "Voice.h"

namespace tolvane {

class RandomDelay {
public:
    void init(float sampleRate);
    void setRate(float sampleRate);
    void reset();
    // One sample; every millisecond rewrites the delays of the nine shifted paths of voices[0..4].
    void update(Voice* voices) {
        if (phase >= 1.0f) {
            phase -= 1.0f;
            rotate(voices);
        }
        phase += step;
    }

    float x1 = 8192.0f, x2 = 8192.0f, x3 = 8192.0f;
    float y1 = 0.0f, y2 = 0.0f, y3 = 0.0f;
    float e1 = 0.0f, e2 = 0.0f, e3 = 0.0f;
    float step = 0.0f;
    float phase = 1.0f;

private:
    void rotate(Voice* voices);
};

} // namespace tolvane
