# Sourced first by every stage of scripts/test.d, so that a stage also runs on its own from a fresh clone
# (bash scripts/test.d/NN-name.sh): it moves to the top of the source tree, sets JOBS to the processor
# count unless given, and installs the Debian packages of the lists named (scripts/packages.d/NAME.txt, or
# "all"). Only root installs; anyone else is told what is missing, and the tests that need it say they
# are skipped.
cd "$(dirname "${BASH_SOURCE[0]}")/.."
export JOBS="${JOBS:-$(nproc)}"
if [ $# -gt 0 ]; then
    if [ "$1" = all ]; then
        bash scripts/install-packages.sh
    else
        lists=()
        for name in "$@"; do lists+=("scripts/packages.d/$name.txt"); done
        bash scripts/install-packages.sh "${lists[@]}"
    fi
fi
