#!/usr/bin/env bash
# Runs a command inside a private network of its own, with the demo's peers:
# the product web service simulator on 127.0.0.1:8600-8602, two robots at
# 10.77.0.9 and 10.77.0.10 (API, pinned control page, firmware upload at
# 512 KiB/s as over home Wi-Fi) and a new robot's own access point at
# 192.168.4.1 (its Wi-Fi setup page). The phone's end is 10.77.0.37 on the
# same /24; every other address of it refuses at once. All of it sits on the
# namespace's loopback interface, which the demo build scans.
#
# The namespace is new and nameless: as root a network namespace, otherwise
# a user namespace that maps the user to itself (so the session bus still
# knows them) with a network namespace inside it. Nothing of the machine's
# own network is touched, and the namespace ends with the last process in
# it. Filesystem sockets cross into it: X11 (whose client falls back from
# the abstract socket to /tmp/.X11-unix), Wayland, and a session bus at a
# path; a bus at an abstract address does not.
#
# usage: demo-network.sh --check                 whether a namespace can be made
#        demo-network.sh BUILD_DIR STATE_DIR COMMAND [ARGS...]
# The simulators' output goes to STATE_DIR/service.log and STATE_DIR/robots.log
# (the robots print "PAIR <address> <code>" there); their process ids to
# STATE_DIR/pids, and the namespace's id to STATE_DIR/netns. COMMAND runs with
# ZEL_ROBOT_NETWORK=10.77.0; its exit status is the script's. Whatever ends
# the script, a signal or SIGKILL included, ends COMMAND and the simulators.
set -euo pipefail

enter() {
  if [ "$(id -u)" -eq 0 ]; then
    exec unshare --net -- "$@"
  else
    exec unshare --user --map-current-user --keep-caps --net -- "$@"
  fi
}

if [ "${1:-}" = "--check" ]; then
  (enter ip link set lo up) >/dev/null 2>&1
  exit
fi

# A namespace just made has its loopback interface alone, down and without
# an address. Only there are the demo's addresses added: never to a network
# someone else uses, whatever the caller says.
fresh_namespace() {
  [ "$(ip -o link show | wc -l)" -eq 1 ] && ip -o link show lo | grep -q 'state DOWN' \
    && [ -z "$(ip -o addr show)" ]
}

if [ "${1:-}" != "--inside" ]; then
  enter "$0" --inside "$@"
fi
shift
if ! fresh_namespace; then
  echo "demo-network.sh: not in a network namespace of its own; nothing was changed" >&2
  exit 1
fi

build=$1 state=$2 certs=$(cd "$(dirname "$0")/certs" && pwd)
shift 2
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 131' QUIT
trap 'exit 143' TERM

# Each child gets SIGTERM when this script ends, even by SIGKILL, which no
# trap sees.
spawn() {
  setpriv --pdeathsig TERM -- "$@" &
  pids+=($!)
}

ip link set lo up
# The new robot's access point first: the scan reads the last address listed.
ip addr add 192.168.4.1/24 dev lo
ip addr add 10.77.0.37/24 dev lo
ip addr add 10.77.0.9/32 dev lo
ip addr add 10.77.0.10/32 dev lo
readlink /proc/self/ns/net >"$state/netns"

start() { # log-name program args...
  local log=$state/$1.log
  shift
  spawn "$@" >"$log" 2>&1
  echo "${pids[-1]}" >>"$state/pids"
  for _ in $(seq 150); do # up to 15 s to bind the listeners
    grep -q '^READY' "$log" && return 0
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  echo "A simulator did not start:" >&2
  cat "$log" >&2
  exit 1
}

start service "$build/tools/service-sim"
start robots "$build/tools/robot-sim" --robot 10.77.0.9,ota-rate=512 --robot 10.77.0.10,ota-rate=512 \
  --robot 192.168.4.1,id=zn-new --state-dir "$state" --cert "$certs/robot-cert.pem" --key "$certs/robot-key.pem"

# In the background, so a signal reaches its trap at once, not when the
# command is over.
status=0
ZEL_ROBOT_NETWORK=10.77.0 ZEL_WIFI_INTERFACE=lo spawn "$@"
wait "${pids[-1]}" || status=$?
exit $status
