#!/usr/bin/env bash
# One payroll liquidated from several hosts over a real link.
#
#   link_harness.sh --tarvos PATH [--loans N] [--threads T]
#                   [--delay-ms MS [--one-way]] [--tag TAG] [--fail-after-setup]
#                   [--bench MANY] [--limit S]
#
# Makes network namespaces of its own: TAG-net holds the bridge the others
# hang on, TAG-db runs a PostgreSQL server of its own (initdb into a
# temporary folder, as the unprivileged user postgres) and TAG-h1 to TAG-h4
# are the hosts.  Every address is in 10.213.0.0/24 and lives only on
# interfaces inside these namespaces; no namespace has a route anywhere
# else, and the machine's own network is never touched.  The server
# accepts only TLS connections with scram-sha-256 passwords (hostssl lines
# alone in pg_hba.conf), under a server certificate for payroll-db.test
# signed by a CA made here with openssl; the hosts connect with
# sslmode=verify-full against that CA and read the password from a pass
# file (PGPASSFILE, mode 0600), never from a command line or the URI.
#
# The server's namespace makes a synthetic payroll of N loans (`tarvos init
# --synthetic`, over TLS to its own address) and host 1 liquidates its
# whole period once; that TAB_N is dumped, every VALOR as the hex of its
# eight bytes, and cleared.  Then the four hosts liquidate it at once, host
# K with --shard K/4, and the union of their rows must equal the whole
# run's byte for byte.  The server log must show every host's
# connections over TLS and authenticated by scram-sha-256.
#
# With --delay-ms MS each host's link goes through a VDE hub and a
# wirefilter that delays each direction by MS milliseconds (the kernel has
# no netem): host - bridge - tap A - vde_switch - wirefilter - tap B -
# the network's bridge.  The round trip from each host to the server is
# measured with ping and must be at least twice MS.  The wirefilter keeps
# time in whole milliseconds (a delay of 0.5 lets some packets through at
# once), so MS is a whole number; 1 gives a round trip of about 2.5 ms.
# With --one-way only the way from the host to the server is delayed, and
# the round trip must be at least MS: 1 gives about 1.4 ms, the nearest to
# a round trip of 1 ms that the grain allows.
#
# The server and each host run pinned to cores of their own (printed); on a
# machine of fewer than 5 cores the server keeps the first core and the
# hosts share the rest.  The timings of the whole run (one host, T threads)
# and of the shards (4 hosts, T threads each) are printed for a benchmark
# to read.  Every wait is bounded in tries and seconds; whatever the harness
# made (namespaces, the processes in them, the server, the temporary
# folder) is torn down on exit, also when it fails or is interrupted.
# --fail-after-setup stops with status 1 once everything is up, so that a
# test can see the teardown of a failed run.  --limit S is the most one
# command in a namespace may take (600 s).
#
# --bench MANY (with --delay-ms) times the link for bench/run.sh instead of
# checking it once: the links go through the hubs and wirefilters from the
# start, first without the delay, and every timed run starts on an empty
# TAB_N (emptied untimed) and counts as the median of three when it takes
# less than a minute.  Host 1 liquidates the whole period with MANY
# threads on the cores of all four hosts, over the link without the delay
# and then with it; then, with the delay, host 1 alone with T threads on
# its own cores, and the four hosts at once with --shard K/4 and T threads
# each, whose rows must equal the whole run's byte for byte.  Each figure
# is printed as a line `bench: KEY VALUE`: rtt_plain and rtt_delayed (ms,
# the mean of the hosts' averages), whole_plain_MANY, whole_delayed_MANY,
# whole_delayed_T and shards_delayed_4xT (seconds).
set -euo pipefail

hosts=4
loans=3000
threads=4
delay_ms=0
one_way=0
tag=tvl$$
fail_after_setup=0
bench_many=0
limit_s=600
tarvos=

die() {
  echo "link_harness: $*" >&2
  exit 1
}

while [ $# -gt 0 ]; do
  case $1 in
    --tarvos) tarvos=$2; shift 2 ;;
    --loans) loans=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --delay-ms) delay_ms=$2; shift 2 ;;
    --one-way) one_way=1; shift ;;
    --tag) tag=$2; shift 2 ;;
    --fail-after-setup) fail_after_setup=1; shift ;;
    --bench) bench_many=$2; shift 2 ;;
    --limit) limit_s=$2; shift 2 ;;
    *) die "unknown argument: $1" ;;
  esac
done
[ -x "$tarvos" ] || die "--tarvos must name the built tarvos command (got '$tarvos')"
tarvos=$(realpath "$tarvos")
[[ $loans =~ ^[1-9][0-9]*$ ]] || die "--loans must be a positive whole number"
[[ $threads =~ ^[1-9][0-9]*$ ]] || die "--threads must be a positive whole number"
[[ $delay_ms =~ ^[0-9]+$ ]] || die "--delay-ms must be a whole number of milliseconds"
[[ $tag =~ ^[a-z0-9]{1,12}$ ]] || die "--tag must be 1 to 12 lower-case letters or digits"
[[ $bench_many =~ ^[0-9]+$ ]] || die "--bench must be a positive whole number of threads"
[[ $limit_s =~ ^[1-9][0-9]*$ ]] || die "--limit must be a positive whole number of seconds"
bench=$((bench_many > 0 ? 1 : 0))
[ "$(id -u)" -eq 0 ] || die "network namespaces need root"
id postgres >/dev/null 2>&1 || die "there is no user postgres to run the server as"
for tool in ip openssl taskset ping runuser timeout psql; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/install-deps.sh installs it)"
done
delayed=$((delay_ms > 0 ? 1 : 0))
[ "$one_way" = 0 ] || [ "$delayed" = 1 ] || die "--one-way needs --delay-ms"
[ "$bench" = 0 ] || [ "$delayed" = 1 ] || die "--bench needs --delay-ms"
[ "$bench" = 0 ] || command -v python3 >/dev/null || die "python3 is missing: --bench sets the delay with it"
# wirefilter's LR is from its first plug (the host's hub) to its second.
if [ "$one_way" = 1 ]; then delay_arg=LR$delay_ms least_rtt=$delay_ms; else delay_arg=$delay_ms least_rtt=$((2 * delay_ms)); fi
# A benchmark first times the same link without the delay.
if [ "$bench" = 1 ]; then start_delay=0; else start_delay=$delay_arg; fi
if [ "$delayed" = 1 ]; then
  for tool in vde_switch wirefilter; do
    command -v "$tool" >/dev/null || die "$tool is missing (scripts/install-deps.sh installs vde-switch and vde-wirefilter)"
  done
fi
bin=$(ls -1d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bin/initdb" ] || die "no PostgreSQL server under /usr/lib/postgresql/*/bin (apt-get install postgresql)"

net=$tag-net
db_ns=$tag-db
server_ip=10.213.0.1
server_name=payroll-db.test
port=5432
period=(--period 2023-03 --payroll-type M)
host_ip() { echo "10.213.0.$((10 + $1))"; }

# Everything made is recorded as soon as it is made, so that the teardown
# finds it whatever step failed.
made_namespaces=()
namespace_inodes=()
work=
teardown() {
  local status=$? ns pids round
  trap - EXIT INT TERM
  set +e
  if [ -n "$work" ] && [ -f "$work/db/data/postmaster.pid" ]; then
    timeout 30 runuser -u postgres -- "$bin/pg_ctl" -D "$work/db/data" -m immediate -w -t 20 stop >/dev/null 2>&1
  fi
  # Every process left in a namespace of ours (a host's run, the hubs and
  # wirefilters) was started by this harness: ended by its id, at most
  # five seconds politely, then killed.
  for ns in "${made_namespaces[@]}"; do
    for round in 1 2 3 4 5 6 7 8 9 10 11; do
      mapfile -t pids < <(ip netns pids "$ns" 2>/dev/null)
      [ ${#pids[@]} -eq 0 ] && break
      if [ "$round" -le 10 ]; then kill "${pids[@]}" 2>/dev/null; else kill -9 "${pids[@]}" 2>/dev/null; fi
      sleep 0.5
    done
    ip netns del "$ns" 2>/dev/null
  done
  [ -n "$work" ] && rm -rf -- "$work"
  exit "$status"
}
trap teardown EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

make_namespace() {
  ip netns add "$1" || die "cannot make the network namespace $1 (does a run of the same tag go on?)"
  made_namespaces+=("$1")
  namespace_inodes+=("$(stat -L -c %i "/run/netns/$1")")
  ip -n "$1" link set lo up
}

# The cores this process may use, one a line.
allowed_cores() {
  local part
  for part in $(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status | tr ',' ' '); do
    if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
  done
}
mapfile -t cores < <(allowed_cores)
[ ${#cores[@]} -ge 1 ] || die "cannot read the cores this process may use"
# Server first, then each host the same number of cores of its own.
join_cores() { local IFS=,; echo "$*"; }
if [ ${#cores[@]} -ge $((hosts + 1)) ]; then
  per_host=$((${#cores[@]} / 6 > 0 ? ${#cores[@]} / 6 : 1))
  server_count=$((${#cores[@]} - hosts * per_host))
  server_cores=$(join_cores "${cores[@]:0:server_count}")
  for k in $(seq 1 $hosts); do
    host_cores[k]=$(join_cores "${cores[@]:server_count + (k - 1) * per_host:per_host}")
  done
else
  server_cores=${cores[0]}
  shared=("${cores[@]:1}")
  [ ${#shared[@]} -gt 0 ] || shared=("${cores[0]}")
  for k in $(seq 1 $hosts); do host_cores[k]=$(join_cores "${shared[@]}"); done
  echo "cores: only ${#cores[@]}, fewer than $((hosts + 1)): the server keeps the first, the hosts share the others"
fi
echo "cores: server $server_cores$(for k in $(seq 1 $hosts); do printf ', host %s %s' "$k" "${host_cores[k]}"; done)"

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvos-link.XXXXXX")
chmod 711 "$work"

# --- the network ------------------------------------------------------------
make_namespace "$net"
ip -n "$net" link add br0 type bridge
ip -n "$net" link set br0 up
# A member's link: eth0 inside the member, its other end (PORT) in the
# network's namespace.
attach() {
  local ns=$1 port=$2 ip=$3
  make_namespace "$ns"
  ip -n "$net" link add "$port" type veth peer name eth0 netns "$ns"
  ip -n "$ns" addr add "$ip/24" dev eth0
  ip -n "$ns" link set eth0 up
  ip -n "$net" link set "$port" up
}
attach "$db_ns" v-db "$server_ip"
ip -n "$net" link set v-db master br0
for k in $(seq 1 $hosts); do
  attach "$tag-h$k" "v-h$k" "$(host_ip "$k")"
  if [ "$delayed" = 1 ]; then
    # host - d-hK - ta-hK - hub - wirefilter - tb-hK - br0
    ip -n "$net" link add "d-h$k" type bridge
    ip -n "$net" link set "v-h$k" master "d-h$k"
    ip -n "$net" tuntap add dev "ta-h$k" mode tap
    ip -n "$net" tuntap add dev "tb-h$k" mode tap
    ip -n "$net" link set "ta-h$k" master "d-h$k"
    ip -n "$net" link set "tb-h$k" master br0
    ip -n "$net" link set "d-h$k" up
    ip -n "$net" link set "ta-h$k" up
    ip -n "$net" link set "tb-h$k" up
    ip netns exec "$net" vde_switch --daemon --hub --tap "ta-h$k" --sock "$work/vde-h$k" \
      --pidfile "$work/vde-h$k.pid" </dev/null >"$work/vde-h$k.log" 2>&1 ||
      { cat "$work/vde-h$k.log" >&2; die "vde_switch for host $k did not start"; }
    ip netns exec "$net" setsid -f sh -c \
      "sleep infinity | wirefilter -v $work/vde-h$k:tap://tb-h$k -d $start_delay -M $work/wirefilter-h$k.mgmt" \
      </dev/null >"$work/wirefilter-h$k.log" 2>&1
  else
    ip -n "$net" link set "v-h$k" master br0
  fi
done
# Static neighbours: no ARP between the hosts and the server.
mac_of() { ip -n "$1" -o link show eth0 | sed -n 's/.*link\/ether \([0-9a-f:]*\).*/\1/p'; }
server_mac=$(mac_of "$db_ns")
for k in $(seq 1 $hosts); do
  ip -n "$tag-h$k" neigh replace "$server_ip" lladdr "$server_mac" dev eth0 nud permanent
  ip -n "$db_ns" neigh replace "$(host_ip "$k")" lladdr "$(mac_of "$tag-h$k")" dev eth0 nud permanent
done

# Each host reaches the server (at most 20 tries, each of a second at most: the
# wirefilter plugs in a moment after it starts); the round trip is then
# measured over 5 pings and must be at least LEAST ms.  mean_rtt is the
# mean of the hosts' averages.
measure_round_trips() {
  local least=$1 k reached rtt sum=0
  for k in $(seq 1 $hosts); do
    reached=0
    for _ in $(seq 1 20); do
      if ip netns exec "$tag-h$k" ping -c 1 -W 1 -q "$server_ip" >/dev/null 2>&1; then reached=1; break; fi
      sleep 0.2
    done
    [ "$reached" = 1 ] || {
      cat "$work"/wirefilter-h"$k".log 2>/dev/null >&2
      die "host $k does not reach the server at $server_ip"
    }
    rtt=$(ip netns exec "$tag-h$k" ping -c 5 -i 0.05 -w 10 -q "$server_ip" | sed -n 's/^rtt [^=]*= [0-9.]*\/\([0-9.]*\)\/.*/\1/p')
    [ -n "$rtt" ] || die "no round trip measured from host $k"
    echo "round trip host $k - server: $rtt ms (average of 5 pings)"
    if ! awk -v r="$rtt" -v least="$least" 'BEGIN { exit !(r >= least) }'; then
      die "the round trip from host $k is $rtt ms, less than the $least ms of the delay: the delay is not on the link"
    fi
    sum=$(awk -v r="$rtt" -v s="$sum" 'BEGIN { print r + s }')
  done
  mean_rtt=$(awk -v s="$sum" -v n="$hosts" 'BEGIN { printf "%.3f", s / n }')
}
if [ "$delayed" = 1 ] && [ "$bench" = 0 ]; then measure_round_trips "$least_rtt"; else measure_round_trips 0; fi

# --- TLS: a CA and the server's certificate ---------------------------------
tls=$work/tls
mkdir "$tls"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=tarvos link test CA" \
  -keyout "$tls/ca.key" -out "$tls/ca.crt" >"$tls/openssl.log" 2>&1 || die "openssl cannot make the CA"
openssl req -newkey rsa:2048 -nodes -subj "/CN=$server_name" -keyout "$tls/server.key" -out "$tls/server.csr" \
  >>"$tls/openssl.log" 2>&1 || die "openssl cannot make the server's key"
printf 'subjectAltName = DNS:%s\n' "$server_name" >"$tls/server.ext"
openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.crt" -CAkey "$tls/ca.key" -CAcreateserial -days 2 \
  -extfile "$tls/server.ext" -out "$tls/server.crt" >>"$tls/openssl.log" 2>&1 || die "openssl cannot sign the server's certificate"
chmod 644 "$tls/ca.crt"

# --- the server ---------------------------------------------------------------
dbdir=$work/db
mkdir "$dbdir"
cp "$tls/server.crt" "$tls/server.key" "$dbdir/"
chown -R postgres:postgres "$dbdir"
chmod 700 "$dbdir"
chmod 600 "$dbdir/server.key"
runuser -u postgres -- "$bin/initdb" -D "$dbdir/data" -U postgres --auth=trust --encoding=UTF8 --locale=C.UTF-8 \
  --no-sync >"$work/initdb.log" 2>&1 || { cat "$work/initdb.log" >&2; die "initdb failed"; }
cat >>"$dbdir/data/postgresql.conf" <<EOF
listen_addresses = '$server_ip'
port = $port
unix_socket_directories = '$dbdir'
unix_socket_permissions = 0700
ssl = on
ssl_cert_file = '$dbdir/server.crt'
ssl_key_file = '$dbdir/server.key'
password_encryption = 'scram-sha-256'
log_connections = on
log_line_prefix = '%h '
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 200
EOF
# The administrator's own socket, closed to all but the server's user and
# root, for setting up and reading the payroll; over the network only TLS
# with a scram password.
cat >"$dbdir/data/pg_hba.conf" <<EOF
local all postgres trust
hostssl payroll payroll 10.213.0.0/24 scram-sha-256
EOF
ip netns exec "$db_ns" taskset -c "$server_cores" runuser -u postgres -- \
  "$bin/pg_ctl" -D "$dbdir/data" -l "$dbdir/server.log" -w -t 30 start >/dev/null ||
  { cat "$dbdir/server.log" >&2; die "the server did not start"; }
admin_uri="postgresql:///payroll?host=$dbdir&port=$port&user=postgres"
admin() { timeout 60 psql -X -q -v ON_ERROR_STOP=1 "$@"; }

password=$(openssl rand -hex 16)
admin "postgresql:///postgres?host=$dbdir&port=$port&user=postgres" >/dev/null <<EOF
CREATE ROLE payroll LOGIN PASSWORD '$password';
CREATE DATABASE payroll OWNER payroll;
EOF
passfile=$work/pgpass
(umask 077 && printf '%s:%s:payroll:payroll:%s\n' "$server_name" "$port" "$password" >"$passfile")

uri="postgresql://payroll@$server_name:$port/payroll?hostaddr=$server_ip&sslmode=verify-full&sslrootcert=$tls/ca.crt"
# Runs a command in namespace NS on CORES with the pass file, at most
# --limit seconds; in the background, waited for, so that a signal to the harness
# is handled at once.
in_namespace() {
  local ns=$1 on_cores=$2
  shift 2
  ip netns exec "$ns" env PGPASSFILE="$passfile" taskset -c "$on_cores" timeout "$limit_s" "$@" &
  wait $!
}
# On host K, or on the server's own machine.
on_host() {
  local k=$1
  shift
  in_namespace "$tag-h$k" "${host_cores[k]}" "$@"
}
on_server() { in_namespace "$db_ns" "$server_cores" "$@"; }

# The link refuses what it must: a connection without TLS, a server
# certificate for another name, and a wrong password.
refused() {
  local what=$1 expected=$2
  shift 2
  if on_host 1 "$@" >"$work/refused.log" 2>&1; then die "$what was accepted"; fi
  grep -q -- "$expected" "$work/refused.log" || { cat "$work/refused.log" >&2; die "$what was refused for another reason"; }
  if grep -qF -- "$password" "$work/refused.log"; then die "the refusal of $what shows the password"; fi
}
refused "a connection without TLS" "no encryption" \
  "$tarvos" init "postgresql://payroll@$server_name:$port/payroll?hostaddr=$server_ip&sslmode=disable"
refused "a certificate for another name" "does not match host name" \
  "$tarvos" init "postgresql://payroll@other.test:$port/payroll?hostaddr=$server_ip&sslmode=verify-full&sslrootcert=$tls/ca.crt"
(umask 077 && printf '%s:%s:payroll:payroll:wrong-%s\n' "$server_name" "$port" "$password" >"$work/wrong-pgpass")
refused "a wrong password" "password authentication failed" \
  env PGPASSFILE="$work/wrong-pgpass" "$tarvos" init "$uri"

# What a test of the teardown looks for once the harness has ended.
echo "made: $work, namespaces ${made_namespaces[*]}, namespace inodes ${namespace_inodes[*]}"
if [ "$fail_after_setup" = 1 ]; then
  on_host 1 sleep 300 &
  die "stopping after the setup, as --fail-after-setup asks"
fi

# --- the payroll --------------------------------------------------------------
# Made on the server's machine, over TLS to its own address: the payroll is
# the same whatever the delay on the hosts' links.
on_server "$tarvos" init "$uri" --synthetic "$loans" --seed 1 >"$work/init.log" 2>&1 ||
  { cat "$work/init.log" >&2; die "tarvos init on the server's machine failed"; }

dump() {
  admin -A -t "$admin_uri" -c "COPY (SELECT CPR_ID, TNM_ID, EMPLEADO, N_PRESTAMO, SEQ, CPTO,
    encode(float8send(VALOR), 'hex') FROM TAB_N ORDER BY CPR_ID, TNM_ID, EMPLEADO, N_PRESTAMO, SEQ) TO STDOUT" >"$1"
}
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

# The whole period from host 1 with THREADS threads on CORES.
whole_run() {
  local threads=$1 on_cores=$2
  in_namespace "$tag-h1" "$on_cores" "$tarvos" liquidate "$uri" "${period[@]}" --threads "$threads" \
    --trace "$work/trace-whole.txt" >"$work/whole.log" 2>&1 || { cat "$work/whole.log" >&2; die "the whole run from host 1 failed"; }
}
# The four hosts at once, host K with --shard K/4 and THREADS threads.
shard_runs() {
  local threads=$1 k failed=0 pids=()
  for k in $(seq 1 $hosts); do
    on_host "$k" "$tarvos" liquidate "$uri" "${period[@]}" --shard "$k/$hosts" --threads "$threads" \
      --trace "$work/trace-h$k.txt" >"$work/shard-h$k.log" 2>&1 &
    pids[k]=$!
  done
  for k in $(seq 1 $hosts); do
    wait "${pids[k]}" || { cat "$work/shard-h$k.log" >&2; echo "link_harness: shard $k/$hosts from host $k failed" >&2; failed=1; }
  done
  [ "$failed" = 0 ] || die "a shard run failed"
}
# The whole run's rows, then TAB_N emptied for the shards.
keep_whole_rows() {
  dump "$work/whole.tsv"
  rows=$(wc -l <"$work/whole.tsv")
  [ "$rows" -gt 0 ] || die "the whole run wrote no TAB_N rows"
  admin "$admin_uri" -c "DELETE FROM TAB_N" >/dev/null
}
compare_shards() {
  dump "$work/shards.tsv"
  cmp "$work/whole.tsv" "$work/shards.tsv" >&2 || die "the shards' TAB_N differs from the whole run's"
}

if [ "$bench" = 1 ]; then
  # KEY timed on an empty TAB_N each time; under a minute, the median of three.
  bench_time() {
    local key=$1 round start took times=()
    shift
    for round in 1 2 3; do
      admin "$admin_uri" -c "DELETE FROM TAB_N" >/dev/null
      start=$(now)
      "$@"
      took=$(elapsed "$start" "$(now)")
      times+=("$took")
      [ "$round" = 1 ] && awk -v t="$took" 'BEGIN { exit !(t >= 60) }' && break
    done
    echo "bench: $key $(printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((${#times[@]} + 1) / 2))p") s (runs: ${times[*]})"
  }
  # Every wirefilter's delay set to DELAY through its management socket.
  set_delay() {
    local k
    for k in $(seq 1 $hosts); do
      python3 - "$work/wirefilter-h$k.mgmt" "$1" <<'PYTHON' || die "cannot set the delay of host $k's wirefilter"
import socket, sys
with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
    s.settimeout(5)
    s.connect(sys.argv[1])
    s.sendall(("delay %s\n" % sys.argv[2]).encode())
    answer = b""
    while b"Success" not in answer:
        part = s.recv(4096)
        if not part:
            sys.exit("the wirefilter closed its management socket")
        answer += part
PYTHON
    done
  }
  all_host_cores=$(join_cores "${host_cores[@]}")
  all_host_cores=$(tr ',' '\n' <<<"$all_host_cores" | sort -nu | paste -sd,)
  echo "bench: rtt_plain $mean_rtt ms"
  bench_time "whole_plain_$bench_many" whole_run "$bench_many" "$all_host_cores"
  set_delay "$delay_arg"
  measure_round_trips "$least_rtt"
  echo "bench: rtt_delayed $mean_rtt ms"
  bench_time "whole_delayed_$bench_many" whole_run "$bench_many" "$all_host_cores"
  bench_time "whole_delayed_$threads" whole_run "$threads" "${host_cores[1]}"
  keep_whole_rows
  bench_time "shards_delayed_${hosts}x$threads" shard_runs "$threads"
  compare_shards
  echo "TAB_N: $rows rows; the $hosts shards together equal the whole run byte for byte"
  exit 0
fi

start=$(now)
whole_run "$threads" "${host_cores[1]}"
whole_s=$(elapsed "$start" "$(now)")
keep_whole_rows

start=$(now)
shard_runs "$threads"
shards_s=$(elapsed "$start" "$(now)")
compare_shards

# Each shard wrote rows of its own, and each host connected only over TLS
# with a scram password.
shard_rows=$(admin -A -t "$admin_uri" -c "SELECT string_agg(SHARD || '=' || ROWS_WRITTEN, ' ' ORDER BY SHARD)
  FROM TARVOS_RUNS WHERE SHARD IS NOT NULL")
[ "$(wc -w <<<"$shard_rows")" = "$hosts" ] || die "TARVOS_RUNS holds not one run for each shard: $shard_rows"
grep -q '=0\b' <<<"$shard_rows" && die "a shard wrote no rows: $shard_rows"
for k in $(seq 1 $hosts); do
  ip=$(host_ip "$k")
  authorized=$(grep -c "^$ip LOG:  connection authorized: user=payroll database=payroll" "$dbdir/server.log" || true)
  over_tls=$(grep -c "^$ip LOG:  connection authorized: user=payroll database=payroll.* SSL enabled" "$dbdir/server.log" || true)
  scram=$(grep -c "^$ip LOG:  connection authenticated: identity=\"payroll\" method=scram-sha-256" "$dbdir/server.log" || true)
  [ "$authorized" -gt 0 ] || die "the server log shows no connection from host $k"
  [ "$over_tls" = "$authorized" ] && [ "$scram" = "$authorized" ] ||
    die "of host $k's $authorized connections, $over_tls were over TLS and $scram authenticated by scram-sha-256"
done

echo "whole run, 1 host x $threads threads, $loans loans: $whole_s s"
echo "shards, $hosts hosts x $threads threads, $loans loans: $shards_s s"
echo "TAB_N: $rows rows; the $hosts shards ($shard_rows) together equal the whole run byte for byte"
