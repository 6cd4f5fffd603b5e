#!/usr/bin/env bash
# End-to-end check of the demo: it must exit 0 and tell the key facts of each step.
#   demo_test.sh BIN_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(bash "$here/demo.sh" --bin "$1" 2>&1)
rc=$?
printf '%s\n' "$out"
[ "$rc" -eq 0 ] || { echo "demo_test: the demo exited $rc"; exit 1; }

expect=(
  'reply: hello, demo, from pid'
  'data-sent event: status 0, context 1001'
  'command-sent event: #7, status 0, context 2002'
  'recovery: client ready again (state 3)'
  'restored: #7 available'
  'sent 13 bytes "hello, corvel": status 0'
  'deregister 1 0'
  'gatt-read: battery level'
  'event: System.SynchronizeState sent, result code=0'
  'native -> managed: dataSentCallback(1, 257, 0, 1)'
  'getprop sys.tlvn_bsp_diag.emmc.tbw = 238246013'
  'demo: all 8 steps worked'
)
missing=0
for line in "${expect[@]}"; do
  grep -qF -- "$line" <<<"$out" || { echo "demo_test: missing line: $line"; missing=1; }
done
exit $missing
