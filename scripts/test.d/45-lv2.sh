#!/usr/bin/env bash
# The LV2 plug-in: its Turtle against the LV2 schemas, lv2info, our lilv host against the VST 2.x module
# (sound, MIDI, state), its run allocating nothing, the UI in a window under Xvfb and openbox, and Ardour 7
# with the bundle where stage 40 installed Ardour. Only the targets these need are built.
set -euo pipefail
source "$(dirname "$0")/../stage-setup.sh" base lv2
cmake --preset dev >/dev/null
targets=(tolvane_lv2 tolvane_plugin tolvane-host tolvane-render lv2_tests)
# The list is read whole first: grep -q leaving early would break make's pipe, and pipefail the test.
available=$(cmake --build --preset dev --target help)
for optional in lv2_alloc_tests tolvane_lv2_ui tolvane-lv2-ui-host editor-image-compare lv2_ardour_tests; do
    if grep -q "^\.\.\. $optional\$" <<<"$available"; then
        targets+=("$optional")
    fi
done
cmake --build --preset dev -j "$JOBS" --target "${targets[@]}"
ctest --test-dir build/dev -L '^lv2(-ardour)?$' -j "$JOBS" --output-on-failure --no-tests=error
