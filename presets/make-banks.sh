#!/usr/bin/env bash
# Makes the shipped banks with our host from the built plug-in: run from the repository after a build,
#   presets/make-banks.sh [build/dev]
# Each bank holds four presets; the key stays C (set the song's key in each preset, as KEY is kept per
# preset), the global settings stay at their defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/dev}"
host="$build/bin/tolvane-host"
plugin="$build/lib/Tolvane.so"
out=presets

bank() { # NAME then the settings, preset by preset
    local name="$1"
    shift
    "$host" "$plugin" "$@" --program 0 --save-bank "$out/$name.fxb" >/dev/null
    echo "$out/$name.fxb"
}

bank "Thirds and sixths in a key" \
    --program 0 --program-name "Third above" \
    --set "h1=on" --set "h1 scale=High 3rd|Modal 1" --set "h1 level=-6" --set "h1 random=20" \
    --set "h1 quantise=50" \
    --program 1 --program-name "Sixth below" \
    --set "h1=on" --set "h1 scale=Low 3rd|Modal 1" --set "h1 level=-6" --set "h1 random=20" \
    --set "h1 quantise=50" \
    --program 2 --program-name "Third and sixth" \
    --set "h1=on" --set "h1 scale=High 3rd|Modal 1" --set "h1 level=-6" --set "h1 pan=-30" \
    --set "h1 random=20" --set "h1 quantise=50" \
    --set "h2=on" --set "h2 scale=Low 3rd|Modal 1" --set "h2 level=-6" --set "h2 pan=30" \
    --set "h2 random=20" --set "h2 quantise=50" \
    --program 3 --program-name "Thirds above and below" \
    --set "h1=on" --set "h1 scale=High 3rd|Modal 1" --set "h1 level=-6" --set "h1 pan=-30" \
    --set "h1 random=20" --set "h1 quantise=50" \
    --set "h2=on" --set "h2 scale=Low 5th|Modal 1" --set "h2 level=-8" --set "h2 pan=30" \
    --set "h2 random=20" --set "h2 quantise=50"

bank "Octave doubling" \
    --program 0 --program-name "Octave below" \
    --set "h1=on" --set "h1 scale=Low Octave" --set "h1 level=-9" --set "h1 quantise=100" \
    --set "h1 formant=-10" \
    --program 1 --program-name "Octave above" \
    --set "h1=on" --set "h1 scale=High Octave" --set "h1 level=-12" --set "h1 quantise=100" \
    --set "h1 random=10" \
    --program 2 --program-name "Octaves both sides" \
    --set "h1=on" --set "h1 scale=Low Octave" --set "h1 level=-9" --set "h1 quantise=100" \
    --set "h1 formant=-10" --set "h1 pan=-20" \
    --set "h2=on" --set "h2 scale=High Octave" --set "h2 level=-12" --set "h2 quantise=100" \
    --set "h2 random=10" --set "h2 pan=20" \
    --program 3 --program-name "Octave below doubled" \
    --set "h1=on" --set "h1 dual=on" --set "h1 scale=Low Octave" --set "h1 level=-9" \
    --set "h1 quantise=100" --set "h1 random=30"

bank "Wide double" \
    --program 0 --program-name "Double" \
    --set "dual=on" --set "dual random=30" --set "dual level=-6" --set "direct pan=-20" \
    --set "dual pan=20" \
    --program 1 --program-name "Wide double" \
    --set "dual=on" --set "dual random=50" --set "dual level=-4" --set "direct pan=-40" \
    --set "dual pan=40" \
    --program 2 --program-name "Three singers" \
    --set "dual=on" --set "dual random=40" --set "dual level=-6" --set "dual pan=-40" \
    --set "h1=on" --set "h1 scale=Unison" --set "h1 random=60" --set "h1 level=-6" --set "h1 pan=40" \
    --program 3 --program-name "Double with thirds" \
    --set "dual=on" --set "dual random=30" --set "dual level=-6" --set "direct pan=-20" \
    --set "dual pan=20" \
    --set "h1=on" --set "h1 dual=on" --set "h1 scale=High 3rd|Modal 1" --set "h1 level=-9" \
    --set "h1 random=30"

bank "Four-part MIDI" \
    --program 0 --program-name "Four parts" \
    --set "h1=on" --set "h1 scale=MIDI" --set "h1 level=-8" --set "h1 pan=-40" --set "h1 quantise=100" \
    --set "h2=on" --set "h2 scale=MIDI" --set "h2 level=-8" --set "h2 pan=-15" --set "h2 quantise=100" \
    --set "h3=on" --set "h3 scale=MIDI" --set "h3 level=-8" --set "h3 pan=15" --set "h3 quantise=100" \
    --set "h4=on" --set "h4 scale=MIDI" --set "h4 level=-8" --set "h4 pan=40" --set "h4 quantise=100" \
    --program 1 --program-name "Four parts, no lead" \
    --set "direct=off" \
    --set "h1=on" --set "h1 scale=MIDI" --set "h1 level=-6" --set "h1 pan=-40" --set "h1 quantise=100" \
    --set "h2=on" --set "h2 scale=MIDI" --set "h2 level=-6" --set "h2 pan=-15" --set "h2 quantise=100" \
    --set "h3=on" --set "h3 scale=MIDI" --set "h3 level=-6" --set "h3 pan=15" --set "h3 quantise=100" \
    --set "h4=on" --set "h4 scale=MIDI" --set "h4 level=-6" --set "h4 pan=40" --set "h4 quantise=100" \
    --program 2 --program-name "Two parts" \
    --set "h1=on" --set "h1 scale=MIDI" --set "h1 level=-6" --set "h1 pan=-30" --set "h1 quantise=100" \
    --set "h2=on" --set "h2 scale=MIDI" --set "h2 level=-6" --set "h2 pan=30" --set "h2 quantise=100" \
    --program 3 --program-name "Four parts doubled" \
    --set "h1=on" --set "h1 dual=on" --set "h1 scale=MIDI" --set "h1 level=-10" --set "h1 pan=-40" \
    --set "h2=on" --set "h2 dual=on" --set "h2 scale=MIDI" --set "h2 level=-10" --set "h2 pan=-15" \
    --set "h3=on" --set "h3 dual=on" --set "h3 scale=MIDI" --set "h3 level=-10" --set "h3 pan=15" \
    --set "h4=on" --set "h4 dual=on" --set "h4 scale=MIDI" --set "h4 level=-10" --set "h4 pan=40"
