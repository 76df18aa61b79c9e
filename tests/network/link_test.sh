#!/usr/bin/env bash
# The payroll liquidated from four hosts over TLS (link_harness.sh), and
# the harness's teardown:
#
#   link_test.sh TARVOS
#
#   1. a plain link: the four shards equal the whole run to the bit;
#   2. the same over a delayed link (1 ms each way): the delay shows in the
#      round trip and the shards still equal the whole run;
#   3. a run that fails once everything is up (the server, the hubs, the
#      wirefilters, a process on a host): it ends with status 1;
#   4. a run stopped by SIGTERM while it makes the payroll: it ends with
#      status 143;
# and after each of them no namespace, process or folder of it is left.
set -euo pipefail

tarvos=${1:?usage: link_test.sh TARVOS}
harness=$(dirname "$0")/link_harness.sh
log=$(mktemp /tmp/tarvos-link-test.XXXXXX)
trap 'rm -f "$log"' EXIT

fail() {
  echo "link_test: $*" >&2
  exit 1
}

# Nothing of the harness run whose log is $log, tagged TAG, is left: no
# namespace of that tag, no process in one of its namespaces, not its folder.
check_torn_down() {
  local tag=$1 made work inodes pid ns
  made=$(grep '^made: ' "$log") || fail "the $tag run did not say what it made"
  work=$(sed -n 's/^made: \([^,]*\),.*/\1/p' <<<"$made")
  inodes=$(sed -n 's/.*namespace inodes //p' <<<"$made")
  [ -n "$work" ] && [ -n "$inodes" ] || fail "cannot read what the $tag run made: $made"
  if ip netns list | grep -q "^$tag-"; then fail "namespaces of the $tag run are left: $(ip netns list | grep "^$tag-")"; fi
  for pid in /proc/[0-9]*; do
    ns=$(readlink "$pid/ns/net" 2>/dev/null) || continue
    for inode in $inodes; do
      [ "$ns" = "net:[$inode]" ] && fail "process ${pid#/proc/} ($(tr '\0' ' ' <"$pid/cmdline")) is left in a namespace of the $tag run"
    done
  done
  [ ! -e "$work" ] || fail "the $tag run left its folder $work"
}

# A run that must pass: its output is shown, then its teardown checked.
passes() {
  local tag=$1
  shift
  "$harness" --tarvos "$tarvos" --tag "$tag" "$@" >"$log" 2>&1 || {
    cat "$log" >&2
    fail "the $tag run failed"
  }
  cat "$log"
  check_torn_down "$tag"
}

tag=tvl$$
passes "${tag}p"
passes "${tag}d" --delay-ms 1 --loans 500
grep -q '^round trip host 4 - server: ' "$log" || fail "the delayed run measured no round trip"

status=0
"$harness" --tarvos "$tarvos" --tag "${tag}f" --delay-ms 1 --fail-after-setup >"$log" 2>&1 || status=$?
[ "$status" = 1 ] && grep -q 'stopping after the setup' "$log" || {
  cat "$log" >&2
  fail "the run told to fail after the setup ended with status $status"
}
check_torn_down "${tag}f"
echo "link_test: the failed run left nothing behind"

"$harness" --tarvos "$tarvos" --tag "${tag}t" >"$log" 2>&1 &
harness_pid=$!
for _ in $(seq 1 120); do
  grep -q '^made: ' "$log" && break
  sleep 0.5
done
kill -TERM "$harness_pid"
status=0
wait "$harness_pid" || status=$?
[ "$status" = 143 ] || {
  cat "$log" >&2
  fail "the run stopped by SIGTERM ended with status $status"
}
check_torn_down "${tag}t"
echo "link_test: the run stopped by SIGTERM left nothing behind"
