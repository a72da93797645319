#!/usr/bin/env bash
# Every C++ source and header the repository tracks is formatted as .clang-format says; the first file that
# is not fails the stage with clang-format's own account of the lines. Fix with:
#   git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
source "$(dirname "$0")/../stage-setup.sh" format
if ! command -v clang-format >/dev/null; then
    echo "skipped: clang-format is not installed (scripts/packages.d/format.txt)"
    exit 0
fi
if git rev-parse --git-dir >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
    mapfile -t files < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
echo "$(clang-format --version): ${#files[@]} files"
clang-format --dry-run --Werror "${files[@]}"
