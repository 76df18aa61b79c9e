#!/usr/bin/env bash
# The payroll liquidated from four hosts over TLS (link_harness.sh), and
# the harness's teardown:
#
#   link_test.sh TARVOS
#
# Four runs of the harness at once, each in namespaces of its own:
#   p. a plain link: the four shards equal the whole run to the bit;
#   d. the same over a link delayed 1 ms from each host to the server: the
#      delay shows in the round trip and the shards still equal the whole
#      run;
#   f. a run over links delayed 1 ms each way (the round trip shows both)
#      that fails once everything is up (the server, the hubs, the
#      wirefilters, a process on a host): it ends with status 1;
#   t. a run stopped by SIGTERM once everything is up: it ends with status
#      143;
# and once they have all ended, no namespace, process or folder of any of
# them is left.  (The namespaces are looked for only then: a namespace made
# later may take the number of one torn down.)
set -euo pipefail

tarvos=${1:?usage: link_test.sh TARVOS}
harness=$(dirname "$0")/link_harness.sh
logs=$(mktemp -d "${TMPDIR:-/tmp}/tarvos-link-test.XXXXXX")
trap 'rm -rf "$logs"' EXIT
tag=tvl$$

fail() {
  echo "link_test: $*" >&2
  exit 1
}

# Nothing of run RUN is left: no namespace of its tag, no process in one of
# its namespaces, not its folder.
check_torn_down() {
  local run=$1 made work inodes pid ns
  made=$(grep '^made: ' "$logs/$run") || fail "run $run did not say what it made"
  work=$(sed -n 's/^made: \([^,]*\),.*/\1/p' <<<"$made")
  inodes=$(sed -n 's/.*namespace inodes //p' <<<"$made")
  [ -n "$work" ] && [ -n "$inodes" ] || fail "cannot read what run $run made: $made"
  if ip netns list | grep -q "^$tag$run-"; then fail "namespaces of run $run are left: $(ip netns list | grep "^$tag$run-")"; fi
  for pid in /proc/[0-9]*; do
    ns=$(readlink "$pid/ns/net" 2>/dev/null) || continue
    for inode in $inodes; do
      [ "$ns" = "net:[$inode]" ] && fail "process ${pid#/proc/} ($(tr '\0' ' ' <"$pid/cmdline")) is left in a namespace of run $run"
    done
  done
  [ ! -e "$work" ] || fail "run $run left its folder $work"
}

# Run RUN ended with STATUS and its log says WHAT.
ended() {
  local run=$1 status=$2 expected=$3 what=$4
  [ "$status" = "$expected" ] && grep -q -- "$what" "$logs/$run" || {
    cat "$logs/$run" >&2
    fail "run $run ended with status $status, not $expected with '$what'"
  }
}

"$harness" --tarvos "$tarvos" --tag "${tag}p" >"$logs/p" 2>&1 &
plain=$!
"$harness" --tarvos "$tarvos" --tag "${tag}d" --delay-ms 1 --one-way --loans 500 >"$logs/d" 2>&1 &
delayed=$!
"$harness" --tarvos "$tarvos" --tag "${tag}f" --delay-ms 1 --fail-after-setup >"$logs/f" 2>&1 &
failing=$!
"$harness" --tarvos "$tarvos" --tag "${tag}t" >"$logs/t" 2>&1 &
stopped=$!
for _ in $(seq 1 120); do
  grep -q '^made: ' "$logs/t" && break
  sleep 0.5
done
kill -TERM "$stopped"

declare -A status
for run in p d f t; do
  case $run in p) pid=$plain ;; d) pid=$delayed ;; f) pid=$failing ;; t) pid=$stopped ;; esac
  status[$run]=0
  wait "$pid" || status[$run]=$?
done
ended p "${status[p]}" 0 'together equal the whole run byte for byte'
ended d "${status[d]}" 0 'together equal the whole run byte for byte'
ended d "${status[d]}" 0 '^round trip host 4 - server: '
ended f "${status[f]}" 1 'stopping after the setup'
ended t "${status[t]}" 143 '^made: '
cat "$logs/p" "$logs/d"
for run in p d f t; do check_torn_down "$run"; done
echo "link_test: the runs that failed and were stopped left nothing behind, nor did the others"
