#!/bin/sh
# m32_layout_check.sh CC CXX INCLUDE_DIR SOURCE: compiles SOURCE for a 32-bit target, as C and as
# C++, without producing code. Exits 77 (skipped) when the compiler has no 32-bit headers.
cc=$1
cxx=$2
include=$3
source=$4
probe='#include <stdint.h>
#include <time.h>
int probe;'
if ! printf '%s\n' "$probe" | "$cc" -m32 -x c -fsyntax-only - 2>/dev/null; then
  echo "skipped: $cc cannot compile for -m32 on this host (the 32-bit C library headers are missing)"
  exit 77
fi
"$cc" -m32 -std=gnu11 -Wall -Wextra -Werror -fsyntax-only -I"$include" -x c "$source" || exit 1
"$cxx" -m32 -std=c++17 -Wall -Wextra -Werror -fsyntax-only -I"$include" -x c++ "$source" || exit 1
echo "32-bit record layouts hold"
