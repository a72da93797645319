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
    } else if ((s == kCopyItemSetting0 && t == kCopyItemSetting0) ||
               (s >= kCopyItemSetting1 && s < kCopyItemSetting1 + 4 && t >= kCopyItemSetting1 &&
                t < kCopyItemSetting1 + 4)) {
        // Every field of the slot in table order, so that a field appended later is copied too; a field
        // the target slot lacks (the dual voice's level and pan) stays.
        const int from = s - kCopyItemSetting0;
        const int to = t - kCopyItemSetting0;
        for (int row = 0; row < kNumCorinParams; ++row) {
            const int target = voiceSlotOf(row) == from ? voiceParam(to, voiceFieldOf(row)) : -1;
            if (target >= 0) {
                setParameter(target, programValue(p, row));
            }
        }
    }
}

} // namespace tolvane
