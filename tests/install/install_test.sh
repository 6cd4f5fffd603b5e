#!/usr/bin/env bash
# install_test.sh BUILD_DIR CXX [CC]: installs BUILD_DIR into a temporary prefix, builds the consumer
# program out of the tree against the installed files, once through pkg-config and once through
# find_package, and runs both against simulated services started from the installed tree.
set -euo pipefail
build=$1
cxx=$2
CC=${3:-${CC:-cc}}
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d /tmp/kiro-install-test.XXXXXX)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "install test: $1" >&2
  for log in "$work"/*.log; do [ -f "$log" ] && { echo "--- $(basename "$log"):"; tail -20 "$log"; }; done >&2
  exit 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log" || fail "cmake --install failed"
pcdir=$(dirname "$(find "$prefix" -name kiroaidl.pc | head -1)")
[ -d "$pcdir" ] || fail "no kiroaidl.pc under the prefix"
libdir=$(dirname "$pcdir")

# Through pkg-config.
modules="kiroaidl QuilletManagers corvel_osal"
flags=$(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs $modules) || fail "pkg-config failed"
"$cxx" -std=c++17 -Wall -Wextra -Werror "$here/consumer/consumer.cpp" -o "$work/consumer-pc" \
  $flags > "$work/pkgconfig-build.log" 2>&1 || fail "the pkg-config build failed"

# The accessory kit's C interface from C.
cc=${CC:-cc}
"$cc" -std=c11 -Wall -Wextra -Werror "$here/consumer/kit_consumer.c" -o "$work/kit-consumer" \
  $(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs ak-vela) > "$work/kit-build.log" 2>&1 \
  || fail "the C build against ak-vela failed"
"$work/kit-consumer" > "$work/kit-consumer.log" 2>&1 || fail "kit-consumer failed"

# Through find_package.
cmake -S "$here/consumer" -B "$work/cmake-build" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$prefix" > "$work/cmake-build.log" 2>&1 || fail "configuring with find_package failed"
cmake --build "$work/cmake-build" >> "$work/cmake-build.log" 2>&1 || fail "the find_package build failed"

# Both programs take the libraries from the prefix, not from the build tree.
for program in "$work/consumer-pc" "$work/cmake-build/consumer"; do
  missing=$(ldd "$program" | awk '/not found/ { print $1 }')
  [ -z "$missing" ] || fail "$(basename "$program") finds no $(echo $missing)"
  found=$(ldd "$program" | awk '/libkiroaidl|libQuilletManagers|lib_corvel_osal|libbinder/ { print $3 }')
  [ -n "$found" ] || fail "$(basename "$program") does not link the libraries"
  for lib in $found; do
    case "$(realpath "$lib")" in
      "$libdir"/*) ;;
      *) fail "$(basename "$program") loads $lib from outside the prefix" ;;
    esac
  done
done

# The simulated services, from the installed tree.
export ANDROID_BINDER_DIR=$work/binder ANDROID_PROPERTY_DIR=$work/properties
mkdir -m 0700 "$ANDROID_BINDER_DIR"
start() {
  local name=$1; shift
  "$@" > "$work/$name.log" 2>&1 &
  pids+=($!)
}
wait_service() {
  local i
  for i in $(seq 1 200); do
    "$prefix/bin/service" check "$1" > /dev/null 2>&1 && return 0
    sleep 0.05
  done
  fail "$1 was not registered"
}
start servicemanager "$prefix/bin/servicemanager"
for i in $(seq 1 200); do
  "$prefix/bin/service" list > /dev/null 2>&1 && break
  [ "$i" -lt 200 ] || fail "servicemanager did not answer"
  sleep 0.05
done
start accessory_service "$prefix/bin/kiro_accessory_service"
start quillet_services "$prefix/bin/quillet_services"
wait_service TalvaneMobileAccessoryService
wait_service QuilletBasicUtilsService

for program in "$work/consumer-pc" "$work/cmake-build/consumer"; do
  out=$("$program" 2> "$work/consumer.log") || fail "$(basename "$program") failed"
  echo "$out"
  case "$out" in
    "consumer: "*" accessories, first #"*"; device name \""?*"\"; cJSON "*) ;;
    *) fail "unexpected output from $(basename "$program"): $out" ;;
  esac
done
echo "install test: both builds work from $prefix"
