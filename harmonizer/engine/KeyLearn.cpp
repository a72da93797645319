#include "KeyLearn.h"

#include "HarmonyData.h"

namespace tolvane {

KeyFamily scaleKeyFamily(int scaleIndex) {
    if (scaleIndex < 2 || scaleIndex >= kNumScales) return KeyFamily::any;
    // The table's own degrees (no gaps filled): a minor third without a major one is written from a minor
    // tonic, the other way round from a major one.
    int degrees[12];
    parseScaleString(scaleStrings[scaleIndex], degrees, true);
    const bool minorThird = degrees[3] != kScaleGap, majorThird = degrees[4] != kScaleGap;
    if (minorThird && !majorThird) return KeyFamily::minor;
    if (majorThird && !minorThird) return KeyFamily::major;
    return KeyFamily::any;
}

int keySettingFor(keys::Key heard, const int* scaleIndices, int count) {
    int major = 0, minor = 0;
    for (int i = 0; scaleIndices && i < count; ++i) {
        const KeyFamily f = scaleKeyFamily(scaleIndices[i]);
        major += f == KeyFamily::major ? 1 : 0;
        minor += f == KeyFamily::minor ? 1 : 0;
    }
    const int tonic = ((heard.tonic % 12) + 12) % 12;
    if (!heard.minor) return tonic; // a major key: the minor-key tables have no better tonic to offer
    return minor > major ? tonic : (tonic + 3) % 12;
}

bool KeyLearn::poll() {
    if (decided_) return true;
    if (finder_.heldSeconds(keys::Span::take) < kLeastSeconds) return false;
    keys::KeyChoice best;
    finder_.rank(keys::Span::take, &best, 1);
    if (best.confidence >= kThreshold) {
        heard_ = best;
        decided_ = true;
    }
    return decided_;
}

} // namespace tolvane
