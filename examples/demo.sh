#!/usr/bin/env bash
# Runs the whole system on one machine: the service manager, the simulated peers and the daemons,
# each as its own process with its own log, then the example clients, one narrative line a step.
#   demo.sh --bin DIR [--verbose]
# Exits 0 when every step worked; otherwise names the failing step. Everything it starts is
# stopped at the end (also on failure or Ctrl-C), and all its files stay in one temporary folder.
set -uo pipefail

bin=""
verbose=0
while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin=$2; shift 2 ;;
    --verbose|-v) verbose=1; shift ;;
    *) echo "usage: demo.sh --bin DIR [--verbose]" >&2; exit 2 ;;
  esac
done
[ -n "$bin" ] || { echo "demo.sh: --bin DIR is required" >&2; exit 2; }

work=$(mktemp -d /tmp/kiro-demo.XXXXXX)
export ANDROID_BINDER_DIR="$work/binder"
export ANDROID_PROPERTY_DIR="$work/properties"
mkdir -m 0700 "$ANDROID_BINDER_DIR"
pids=()
step_no=0

cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  sleep 0.2
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo; echo "demo: interrupted"; exit 130' INT TERM

say() { printf '%s\n' "$*"; }
fail() {
  say "FAILED at step $step_no: $1"
  [ $# -ge 2 ] && [ -f "$2" ] && { say "--- last lines of $(basename "$2"):"; tail -20 "$2"; }
  exit 1
}
step() { step_no=$((step_no + 1)); printf '[%d] %s\n' "$step_no" "$*"; }

# start NAME CMD...: runs CMD in the background with its own log.
start() {
  local name=$1; shift
  "$@" >"$work/$name.log" 2>&1 &
  pids+=($!)
  eval "pid_$name=$!"
}

# wait_service NAME: waits until the service manager lists NAME.
wait_service() {
  local i
  for i in $(seq 1 100); do
    "$bin/service" check "$1" 2>/dev/null | grep -q "found" && return 0
    sleep 0.05
  done
  return 1
}

show_logs() {
  [ "$verbose" -eq 1 ] || return 0
  local f
  for f in "$work"/*.log; do
    [ -s "$f" ] || continue
    say "    --- $(basename "$f" .log)"
    sed 's/^/    | /' "$f"
  done
}

step "binder: service manager"
start servicemanager "$bin/servicemanager"
for i in $(seq 1 100); do "$bin/service" list >/dev/null 2>&1 && break; sleep 0.05; done
"$bin/service" list >/dev/null 2>&1 || fail "servicemanager did not answer" "$work/servicemanager.log"
say "    servicemanager running (pid $pid_servicemanager), sockets in a private 0700 directory"

step "binder: a service in one process, called from another"
start hello "$bin/hello_binder" serve
wait_service demo.hello || fail "demo.hello was not registered" "$work/hello.log"
say "    $("$bin/service" list | grep -c .) service(s) registered: $("$bin/service" list | tr '\n' ' ')"
reply=$("$bin/hello_binder" call demo) || fail "the cross-process call failed"
say "    reply: $reply"

show_logs
say "demo: all $step_no steps worked"
