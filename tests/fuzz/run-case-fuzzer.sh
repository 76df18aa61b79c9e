#!/usr/bin/env bash
# Runs the case fuzzer of a fuzz build for a given time.
#
#   run-case-fuzzer.sh BUILD_DIR SECONDS [WORKERS] [--scratch]
#
# The seed corpus in the repository (tests/fuzz/corpus) is only read: the
# inputs the fuzzer finds go to a working corpus, BUILD_DIR/fuzz-corpus, kept
# from run to run, or with --scratch to a temporary copy removed afterwards.
# An input that crashes, leaks or trips a sanitizer is written to
# BUILD_DIR/fuzz-findings/ and the script exits non-zero.  With more than one
# worker the fuzzer runs as that many forked processes sharing the corpus.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:?usage: run-case-fuzzer.sh BUILD_DIR SECONDS [WORKERS] [--scratch]}"
seconds="${2:?usage: run-case-fuzzer.sh BUILD_DIR SECONDS [WORKERS] [--scratch]}"
workers="${3:-1}"
scratch="${4:-}"

fuzzer="$build/case_fuzzer"
[ -x "$fuzzer" ] || { echo "no case fuzzer in $build: build with -DTARVOS_FUZZ=ON" >&2; exit 1; }

findings="$build/fuzz-findings"
mkdir -p "$findings"
if [ "$scratch" = "--scratch" ]; then
  corpus="$(mktemp -d "${TMPDIR:-/tmp}/tarvos-fuzz-corpus.XXXXXX")"
  trap 'rm -rf "$corpus"' EXIT
else
  corpus="$build/fuzz-corpus"
  mkdir -p "$corpus"
fi

options=(-dict="$here/case.dict" -max_total_time="$seconds" -artifact_prefix="$findings/"
         -print_final_stats=1 -timeout=10 -rss_limit_mb=4096)
[ "$workers" -gt 1 ] && options+=(-fork="$workers")

echo "case fuzzer: $seconds s, $workers worker(s), corpus $corpus, findings in $findings"
"$fuzzer" "${options[@]}" "$corpus" "$here/corpus"
