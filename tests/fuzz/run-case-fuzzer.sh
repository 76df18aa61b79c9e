#!/usr/bin/env bash
# Runs a fuzzer of a fuzz build for a given time.
#
#   run-case-fuzzer.sh [--target case|host_api] BUILD_DIR SECONDS [WORKERS] [--scratch]
#
# The targets: case (the case reader and the module behind it, the default)
# and host_api (sequences of the C interface's calls).  A target's seed
# corpus in the repository (tests/fuzz/corpus, tests/fuzz/host_api_corpus)
# is only read: the inputs the fuzzer finds go to a working corpus,
# BUILD_DIR/fuzz-corpus (host_api: BUILD_DIR/fuzz-corpus-host_api), kept from
# run to run, or with --scratch to a temporary copy removed afterwards.  An
# input that crashes, leaks or trips a sanitizer is written to
# BUILD_DIR/fuzz-findings/ (the C interface's prefixed host_api-) and the
# script exits non-zero.  With more than one worker the fuzzer runs as that
# many forked processes sharing the corpus.
set -euo pipefail

usage="usage: run-case-fuzzer.sh [--target case|host_api] BUILD_DIR SECONDS [WORKERS] [--scratch]"
here="$(cd "$(dirname "$0")" && pwd)"
target=case
if [ "${1:-}" = "--target" ]; then
  target="${2:?$usage}"
  shift 2
fi
build="${1:?$usage}"
seconds="${2:?$usage}"
workers="${3:-1}"
scratch="${4:-}"

case "$target" in
  case) seeds="$here/corpus" corpus_name=fuzz-corpus prefix="" options=(-dict="$here/case.dict") ;;
  host_api) seeds="$here/host_api_corpus" corpus_name=fuzz-corpus-host_api prefix=host_api- options=() ;;
  *) echo "no fuzz target $target: case or host_api" >&2; exit 1 ;;
esac

fuzzer="$build/${target}_fuzzer"
[ -x "$fuzzer" ] || { echo "no $target fuzzer in $build: build with -DTARVOS_FUZZ=ON" >&2; exit 1; }

findings="$build/fuzz-findings"
mkdir -p "$findings"
if [ "$scratch" = "--scratch" ]; then
  corpus="$(mktemp -d "${TMPDIR:-/tmp}/tarvos-fuzz-corpus.XXXXXX")"
  trap 'rm -rf "$corpus"' EXIT
else
  corpus="$build/$corpus_name"
  mkdir -p "$corpus"
fi

options+=(-max_total_time="$seconds" -artifact_prefix="$findings/$prefix"
          -print_final_stats=1 -timeout=10 -rss_limit_mb=4096)
[ "$workers" -gt 1 ] && options+=(-fork="$workers")

echo "$target fuzzer: $seconds s, $workers worker(s), corpus $corpus, findings in $findings"
"$fuzzer" "${options[@]}" "$corpus" "$seeds"
