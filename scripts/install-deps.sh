#!/usr/bin/env bash
# Installs the Debian packages a group of tasks needs, only those that are
# missing (apt-get, as root or through sudo).
#
#   scripts/install-deps.sh GROUP...
#
#   build   building and running the command, the module and the demo
#           (`make build`, `make demo`, `make package`)
#   test    the tests, on top of build (`make test`)
#   bench   the benchmarks, on top of build (`make bench`)
set -euo pipefail

build=(
  g++ cmake ninja-build make pkg-config python3 gzip
  libsqlite3-dev sqlite3 libpq-dev libssl-dev libelf-dev
  libcli11-dev nlohmann-json3-dev
  dpkg-dev
)
test=(
  libgtest-dev libgmock-dev
  postgresql
  clang libclang-rt-14-dev clang-format
  lintian man-db bash-completion chromium poppler-utils zsh
  iproute2 iputils-ping openssl vde-switch vde-wirefilter
)
bench=(
  libbenchmark-dev openssl
  postgresql
  iproute2 vde-switch vde-wirefilter
)

[ $# -gt 0 ] || { echo "usage: $0 build|test|bench..." >&2; exit 2; }
packages=()
for group in "$@"; do
  case "$group" in
    build) packages+=("${build[@]}") ;;
    test) packages+=("${build[@]}" "${test[@]}") ;;
    bench) packages+=("${build[@]}" "${bench[@]}") ;;
    *) echo "$0: no group $group (build, test or bench)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)

echo "installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
