// CorinPlugin's copy: user scales and voice settings from a stored preset onto the current one.
#include "CorinPlugin.h"

namespace tolvane {

void CorinPlugin::setCopySource(int preset) {
    if (preset >= 0 && preset <= 3) {
        copySourcePreset = preset;
    }
}

void CorinPlugin::setCopyFromItem(int item) {
    if (item >= 0 && item <= 9 && item != kCopyItemUserAll) {
        copySourceItem = item;
    }
}

void CorinPlugin::setCopyToItem(int item) {
    if (item >= 0 && item <= 9 && item != kCopyItemUserAll) {
        copyTargetItem = item;
    }
}

void CorinPlugin::copyItems(int fromItem, int toItem) {
    setCopyFromItem(fromItem);
    setCopyToItem(toItem);
    copySelection();
}

void CorinPlugin::copySelection() {
    const int p = copySourcePreset;
    const int s = copySourceItem;
    const int t = copyTargetItem;
    // Items 0..3 are user scales 1..4, items 6..9 harmony voices 1..4 (Setting 1..4).
    if (s >= kCopyItemUser1 && s < kCopyItemUser1 + 4 && t >= kCopyItemUser1 && t < kCopyItemUser1 + 4) {
        for (int k = 0; k < 12; ++k) {
            setParameter(userScaleParam(t + 1, k), programValue(p, userScaleParam(s + 1, k)));
        }
    } else if (s == kCopyItemSetting0 && t == kCopyItemSetting0) {
        for (int k = kParamDirect; k <= kParamDualPan; ++k) {
            setParameter(k, programValue(p, k));
        }
    } else if (s >= kCopyItemSetting1 && s < kCopyItemSetting1 + 4 && t >= kCopyItemSetting1 &&
               t < kCopyItemSetting1 + 4) {
        for (int k = kVoiceOn; k <= kVoicePan; ++k) {
            const float stored = programValue(p, voiceParam(s - kCopyItemSetting0, k));
            setParameter(voiceParam(t - kCopyItemSetting0, k), stored);
        }
    }
}

} // namespace tolvane
