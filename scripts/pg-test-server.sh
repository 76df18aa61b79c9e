#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests.
#
#   pg-test-server.sh start DIR   make DIR, initdb into it and start the server
#   pg-test-server.sh stop DIR    stop the server and remove DIR
#   pg-test-server.sh uri DIR     print the URI that reaches the server
#
# A server that ctest started stops with the ctest run however that ends: an
# interrupted run (Ctrl-C, --stop-on-failure) skips the stop fixture, so start
# leaves a watcher in a session of its own that polls the ctest process each
# second and, once it is gone, stops the server and removes DIR (the hidden
# command `watch DIR PID START`, START the process's start time in
# /proc/PID/stat, so that another process given the same PID is not taken for
# it).  The watcher ends when DIR is removed or taken by another start.
#
# The server listens only on a Unix socket inside DIR (no TCP), trusts local
# connections except for members of the role password_login (they must give
# their password, so the tests can see a wrong one refused), and runs with
# fsync off: its data are thrown away at the end.  PostgreSQL refuses to run
# as root, so as root the server runs as the unprivileged user postgres that
# Debian's package creates, and DIR is made theirs.  The binaries are taken
# from /usr/lib/postgresql/*/bin, installed from Debian's postgresql package
# when missing.  Any failure stops with a message and a non-zero status:
# the tests that need the server must fail, never skip, without one.
set -euo pipefail

PORT=5432
MARKER=.tarvos-pg-test-server
# The process a server's watcher watches, as "PID START"; a later start
# writes its own, and the earlier watcher then leaves the server alone.
OWNER=.tarvos-pg-test-owner
# A watcher gives up after a day, however long the run.
WATCH_SECONDS=86400

die() {
  echo "pg-test-server: $*" >&2
  exit 1
}

usage() {
  die "usage: pg-test-server.sh start|stop|uri DIR"
}

[ $# -eq 2 ] || [ "${1:-}" = watch ] || usage
command=$1
dir=$2

# DIR goes into a URI and a server setting unquoted; it must be an absolute
# path of plain characters, and short enough for a Unix socket name.
[[ $dir =~ ^/[A-Za-z0-9/._-]+$ ]] || die "DIR must be an absolute path of letters, digits and / . _ - (got '$dir')"
[ ${#dir} -le 80 ] || die "DIR is too long for a Unix socket path: $dir"
dir=${dir%/}

server_uri() {
  echo "postgresql:///postgres?host=$dir&port=$PORT&user=postgres"
}

find_bin_dir() {
  local initdb
  initdb=$(ls -1 /usr/lib/postgresql/*/bin/initdb 2>/dev/null | sort -V | tail -n 1 || true)
  [ -n "$initdb" ] && dirname "$initdb"
}

install_server() {
  local as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null && sudo -n true 2>/dev/null ||
      die "the PostgreSQL server is not installed, and installing it needs root (apt-get install postgresql)"
    as_root=(sudo -n)
  fi
  echo "pg-test-server: installing Debian's postgresql package"
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends postgresql
}

# Runs a command as the server's user: postgres when we are root, else ourselves.
as_server_user() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

server_running() {
  [ -f "$dir/data/PG_VERSION" ] && as_server_user "$bin/pg_ctl" -D "$dir/data" status >/dev/null 2>&1
}

stop_server() {
  if server_running; then
    as_server_user "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null
  fi
}

# Removes DIR, but only a folder this script made: never a folder given by mistake.
remove_dir() {
  [ -e "$dir" ] || return 0
  [ -f "$dir/$MARKER" ] || die "$dir exists and is not a test server folder; not touching it"
  rm -rf -- "$dir"
}

# The parent process id and the start time of process $1 (fields 4 and 22 of
# /proc/PID/stat, counted after the command name, which may hold blanks).
parent_and_start_of() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  set -- ${stat##*) }
  echo "$2 ${20}"
}

# The nearest ctest process above this script, as "PID START"; none when a
# person started the server by hand.
ctest_ancestor() {
  local pid=$PPID fields hops
  for hops in 1 2 3 4 5 6 7 8 9 10; do
    [ "$pid" -gt 1 ] || return 1
    fields=$(parent_and_start_of "$pid") || return 1
    if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = ctest ]; then
      echo "$pid ${fields#* }"
      return 0
    fi
    pid=${fields%% *}
  done
  return 1
}

# Stops the server once the watched process is gone, unless DIR went first
# or another start took it over.
watch() {
  local pid=$1 started=$2 owner="$1 $2" fields seconds
  for ((seconds = 0; seconds < WATCH_SECONDS; seconds++)); do
    [ "$(cat "$dir/$OWNER" 2>/dev/null)" = "$owner" ] || return 0
    fields=$(parent_and_start_of "$pid") || break
    [ "${fields#* }" = "$started" ] || break
    sleep 1
  done
  [ "$(cat "$dir/$OWNER" 2>/dev/null)" = "$owner" ] || return 0
  stop
}

start() {
  bin=$(find_bin_dir) || true
  if [ -z "$bin" ]; then
    install_server
    bin=$(find_bin_dir) || die "no initdb under /usr/lib/postgresql/*/bin after installing postgresql"
  fi
  if [ "$(id -u)" -eq 0 ]; then
    id postgres >/dev/null 2>&1 || die "running as root, but there is no user postgres to run the server as"
  fi

  # A server left over from an interrupted run is stopped; every start is fresh.
  stop_server
  remove_dir
  mkdir -p "$dir"
  touch "$dir/$MARKER"
  chmod 700 "$dir"
  [ "$(id -u)" -eq 0 ] && chown -R postgres:postgres "$dir"
  as_server_user test -w "$dir" || die "the server's user cannot write to $dir (is a parent folder closed to it?)"

  # C.UTF-8: ctype is Unicode-aware, so a look-up that upper-cases beyond
  # ASCII behaves differently here than in a C-locale database.
  as_server_user "$bin/initdb" -D "$dir/data" -U postgres --auth=trust --encoding=UTF8 --locale=C.UTF-8 \
    --no-sync >"$dir/initdb.log" 2>&1 || {
    cat "$dir/initdb.log" >&2
    die "initdb failed"
  }
  cat >>"$dir/data/postgresql.conf" <<EOF
listen_addresses = ''
unix_socket_directories = '$dir'
unix_socket_permissions = 0700
port = $PORT
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 500
EOF
  cat >"$dir/data/pg_hba.conf" <<EOF
local all +password_login scram-sha-256
local all all trust
EOF
  as_server_user "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null || {
    cat "$dir/server.log" >&2
    die "the server did not start"
  }
  "$bin/psql" "$(server_uri)" -q -v ON_ERROR_STOP=1 -c "CREATE ROLE password_login NOLOGIN" >/dev/null ||
    die "cannot create the role password_login"
  local owner
  if owner=$(ctest_ancestor); then
    echo "$owner" >"$dir/$OWNER"
    # Its own session, and no descriptor of ctest's: ctest neither waits for
    # it nor takes it down with the test's process group.
    setsid "$0" watch "$dir" $owner </dev/null >/dev/null 2>&1 &
  fi
  echo "pg-test-server: running, $(server_uri)"
}

stop() {
  bin=$(find_bin_dir) || true
  if [ -n "$bin" ]; then stop_server; fi
  remove_dir
}

case $command in
  start) start ;;
  stop) stop ;;
  uri) server_uri ;;
  watch)
    [ $# -eq 4 ] || usage
    watch "$3" "$4"
    ;;
  *) usage ;;
esac
