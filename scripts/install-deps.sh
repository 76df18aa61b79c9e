#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need,
# only those that are missing. Runs apt-get as root (or through sudo).
set -euo pipefail

packages=(
  g++ cmake make python3
  libsqlite3-dev sqlite3
  libpq-dev postgresql
  libgtest-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev libssl-dev
  clang libclang-rt-14-dev clang-format
  dpkg-dev lintian man-db bash-completion libelf-dev pkg-config chromium
  zsh
  iproute2 iputils-ping openssl vde-switch vde-wirefilter
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
