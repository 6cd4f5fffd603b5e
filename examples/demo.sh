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
. "$(dirname "$0")/system.sh"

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
start servicemanager "$(system_program servicemanager)"
wait_manager || fail "servicemanager did not answer" "$work/servicemanager.log"
say "    servicemanager running (pid $pid_servicemanager), sockets in a private 0700 directory"

step "binder: a service in one process, called from another"
start hello "$bin/hello_binder" serve
wait_service demo.hello || fail "demo.hello was not registered" "$work/hello.log"
say "    service list: $("$bin/service" list | tr '\n\t' '  ')"
reply=$("$bin/hello_binder" call demo) || fail "the cross-process call failed"
say "    reply: $reply"

step "accessory kit: peers, data and a command with their contexts, firmware, a service restart"
start accessory_service "$(system_program accessory_service)"
wait_service "$(system_ready_name accessory_service)" \
  || fail "kiro_accessory_service did not register" "$work/accessory_service.log"
"$bin/akvela_client" >"$work/akvela.out" 2>"$work/akvela_client.log" &
pid_akvela=$!
pids+=($pid_akvela)
# The client prints this line, then waits (20 s) for the service to die and (30 s) to come back.
restart_line='waiting for the accessory service to restart'
for i in $(seq 1 400); do
  grep -q "$restart_line" "$work/akvela.out" 2>/dev/null && break
  kill -0 "$pid_akvela" 2>/dev/null || break
  sleep 0.05
done
if ! grep -q "$restart_line" "$work/akvela.out" 2>/dev/null; then
  sed 's/^/    /' "$work/akvela.out"
  fail "the accessory-kit client did not reach the restart" "$work/akvela_client.log"
fi
# Disowned first, so the shell does not report the kill it was asked for.
disown "$pid_accessory_service"
kill -KILL "$pid_accessory_service"
while kill -0 "$pid_accessory_service" 2>/dev/null; do sleep 0.02; done
start accessory_service_restarted "$(system_program accessory_service)"
if ! wait "$pid_akvela"; then
  sed 's/^/    /' "$work/akvela.out"
  fail "the accessory-kit client failed" "$work/akvela_client.log"
fi
sed 's/^/    /' "$work/akvela.out"

step "pairing: corvel_service hosts the core; a client connects, sends a message and exits"
export CORVEL_CORE_SIM_JOURNAL="$work/corvel-core.journal"
start corvel_agent "$(system_program corvel_agent)"
wait_service "$(system_ready_name corvel_agent)" \
  || fail "corvel_agent did not register" "$work/corvel_agent.log"
start corvel_service "$(system_program corvel_service)"
wait_service "$(system_ready_name corvel_service)" || fail "corvel_service did not register" "$work/corvel_service.log"
"$bin/pairing_client" "hello, corvel" >"$work/pairing.out" 2>"$work/pairing_client.log" \
  || fail "the pairing client failed" "$work/pairing_client.log"
sed 's/^/    /' "$work/pairing.out"
for i in $(seq 1 100); do grep -q '^deregister' "$CORVEL_CORE_SIM_JOURNAL" 2>/dev/null && break; sleep 0.05; done
grep -q '^deregister' "$CORVEL_CORE_SIM_JOURNAL" 2>/dev/null \
  || fail "corvel_service did not notice the client's exit" "$work/corvel_service.log"
say "    corvel_service: $(grep -o 'corvelService_ipcReceiveCallback.*' "$work/corvel_service.log" | head -1)"
say "    core saw: $(paste -sd';' "$CORVEL_CORE_SIM_JOURNAL" | sed 's/;/; /g')"

step "native accessor: device identity, network, a BLE scan, a GATT read and an event"
start quillet_services "$(system_program quillet_services)"
wait_service "$(system_ready_name quillet_services)" || fail "quillet_services did not register" "$work/quillet_services.log"
"$bin/quillet_client" >"$work/quillet.out" 2>"$work/quillet_client.log" \
  || fail "the native-accessor client failed" "$work/quillet_client.log"
sed 's/^/    /' "$work/quillet.out"

step "JNI bridge: the accessory service's natives in a JVM, over the simulated accessory stack"
"$bin/kiro_jni_demo" >"$work/jni.out" 2>"$work/jni.log" || fail "the JNI sample failed" "$work/jni.log"
sed 's/^/    /' "$work/jni.out"

step "eMMC health: tlvn_mmc_utils on an emulated card"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo --preserve-env=ANDROID_PROPERTY_DIR)
"${as_root[@]}" "$bin/emmc_emulate" --family 1 --tool "$bin/tlvn_mmc_utils" -- health_report \
  >"$work/emmc-report.out" 2>"$work/emmc.log" || fail "health_report failed" "$work/emmc.log"
say "    health_report: $(grep -v 'raw output' "$work/emmc-report.out" | grep . | head -4 | paste -sd';' | sed 's/;/; /g') ..."
"${as_root[@]}" "$bin/emmc_emulate" --family 1 --tool "$bin/tlvn_mmc_utils" -- property_set \
  >>"$work/emmc.log" 2>&1 || fail "property_set failed" "$work/emmc.log"
for key in tlc slc mlc part_num tbw; do
  say "    getprop sys.tlvn_bsp_diag.emmc.$key = $("$bin/getprop" "sys.tlvn_bsp_diag.emmc.$key")"
done

step "binder: what the service manager holds now"
"$bin/service" list | sed -n 's/^[0-9]*\t\([^:]*\):.*/\1/p' | paste -sd, | sed 's/,/, /g; s/^/    /' 

show_logs
say "demo: all $step_no steps worked"
