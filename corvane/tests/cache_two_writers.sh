#!/bin/sh
# Two processes computing one replay into one metrics cache at the same
# moment, round after round: both answer the payload, neither writes a line
# on standard error (a write that fails prints "metrics cache: couldn't
# write ..."), and the cache holds one entry and no temporary file.
#
#   cache_two_writers.sh METRICS_TOOL REPLAY_DIR [ROUNDS]
# Exit 0: every round passed; 1: one failed; 77: skipped (no replay).
tool=$1
replays=$2
rounds=${3:-50}
work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-two-writers-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

# The smallest replay the tool computes.
replay=
for candidate in $(ls -Sr "$replays"/*.replay 2>/dev/null); do
  if "$tool" "$candidate" --no-cache >/dev/null 2>&1; then
    replay=$candidate
    break
  fi
done
if [ -z "$replay" ]; then
  echo "skipped: no replay in $replays computes"
  exit 77
fi
echo "replay: $replay, $rounds rounds"

failed=0
round=1
while [ "$round" -le "$rounds" ]; do
  rm -rf "$work/cache"
  "$tool" "$replay" --cache "$work/cache" >"$work/out1" 2>"$work/err1" &
  first=$!
  "$tool" "$replay" --cache "$work/cache" >"$work/out2" 2>"$work/err2" &
  second=$!
  wait "$first"
  status1=$?
  wait "$second"
  status2=$?
  entries=$(ls -A "$work/cache"/v*/ 2>/dev/null | tr '\n' ' ')
  if [ "$status1" -ne 0 ] || [ "$status2" -ne 0 ] || [ -s "$work/err1" ] || [ -s "$work/err2" ] ||
     ! cmp -s "$work/out1" "$work/out2" || [ "$(ls -A "$work/cache"/v*/ | wc -l)" -ne 1 ]; then
    echo "round $round failed: exit $status1 and $status2; cache: $entries"
    cat "$work/err1" "$work/err2"
    failed=$((failed + 1))
  fi
  round=$((round + 1))
done
echo "$failed of $rounds rounds failed"
[ "$failed" -eq 0 ]
