#!/usr/bin/env bash
# The wider lane kernels stay apart from the baseline: in each kernel object every symbol a linker could
# share with another object (global or weak) lies in that kernel's own namespace, and in each built module
# no function outside those namespaces holds a VEX- or EVEX-encoded instruction or a wide register, and
# nothing of the kernels is exported.
# usage: isa_isolation.sh NM OBJDUMP --objects SET=OBJECT... --modules MODULE...
set -euo pipefail
nm=$1 objdump=$2
shift 2
mode="" failed=0
for arg in "$@"; do
  case "$arg" in
    --objects | --modules) mode=$arg; continue ;;
    "") continue ;; # a module this build does not make
  esac
  if [[ $mode == --objects ]]; then
    set_name=${arg%%=*} object=${arg#*=}
    # Symbol types in upper case are global; W/V/u are weak or unique: all may be merged across objects.
    shared=$("$nm" -C --defined-only "$object" | awk '$2 ~ /^[A-Zu]$/ { $1 = ""; $2 = ""; print }')
    # (AddressSanitizer adds an indicator per global, named after the global's mangled name.)
    stray=$(grep -v -e "tolvane::isa_${set_name}::" -e "^ *__odr_asan\.[A-Za-z0-9_]*[0-9]isa_${set_name}[0-9]" \
      <<<"$shared" || true)
    if [[ -z $shared ]]; then
      echo "FAIL: $object defines no kernel symbol (was it built for ${set_name}?)"
      failed=1
    elif [[ -n $stray ]]; then
      echo "FAIL: $object (${set_name}) defines symbols other objects may share:"
      echo "$stray"
      failed=1
    else
      echo "ok: $object: $(wc -l <<<"$shared") shared symbols, all in isa_${set_name}"
    fi
  elif [[ $mode == --modules ]]; then
    wide=$("$objdump" -d --no-show-raw-insn -C "$arg" | awk '
      /^[0-9a-f]+ <.*>:$/ { fn = $0; next }
      /%[yz]mm|\tv[a-z0-9]+ / { if (fn !~ /isa_avx2::|isa_avx512::/) bad[fn] = 1 }
      END { for (f in bad) print f }')
    exported=$("$nm" -D -C --defined-only "$arg" | grep "isa_" || true)
    if [[ -n $wide || -n $exported ]]; then
      echo "FAIL: $arg: wide instructions outside the kernels or kernels exported:"
      echo "$wide$exported" | head -20
      failed=1
    else
      echo "ok: $arg: wide instructions only in the kernels"
    fi
  fi
done
exit $failed
