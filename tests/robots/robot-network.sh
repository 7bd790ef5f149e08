#!/usr/bin/env bash
# Runs a test program inside a throwaway robot network: a "phone" namespace
# whose interface ($PHONE_INTERFACE, en0 unless given) has 10.77.0.37/24 and
# looks like a wired network card, joined by a veth pair to a "lan"
# namespace with robots at 10.77.0.9 and 10.77.0.10, a device at 10.77.0.20
# that answers without the marker, and a robot at 10.77.0.30 serving another
# certificate (and its API on another port). Every other address of the /24
# is silent. The robot at 10.77.0.10 takes a firmware upload at 256 KiB/s, as
# one on a slow Wi-Fi link. Nothing here can reach any other network: the
# namespaces have no other interface and no route. Both namespaces are removed
# on exit, also on failure.
#
# The program runs in the phone namespace with ZEL_ROBOT_NETWORK=10.77.0,
# ZEL_PHONE_INTERFACE (the interface's name) and ZEL_ROBOT_STATE, the folder
# where the robots write the pairing code they show (pair-ADDRESS).
#
# A veth has no device behind it, so the app would never choose it on its
# own. In the program's mount namespace (ip netns exec makes one for it and
# mounts the namespace's sysfs there) /sys/class/net is covered with a
# folder that gives the interface a device and the Ethernet type: it looks
# like a network card, and nothing outside the namespace changes.
#
# usage: robot-network.sh ROBOT_SIM CERT_DIR PROGRAM [ARGS...]
set -euo pipefail

if [ "$(id -u)" -ne 0 ] || ! command -v ip >/dev/null; then
  echo "skipped: the robot network test needs root and iproute2 (ip netns)"
  exit 77
fi

robot_sim=$1 cert_dir=$2
shift 2
phone=zel-phone-$$ lan=zel-lan-$$ phone_if=${PHONE_INTERFACE:-en0}
state=$(mktemp -d /tmp/zel-robot-network.XXXXXX)
sims=()

cleanup() {
  for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${sims[@]}"; do wait "$pid" 2>/dev/null || true; done
  ip netns del "$phone" 2>/dev/null || true
  ip netns del "$lan" 2>/dev/null || true
  rm -rf "$state"
}
trap cleanup EXIT

ip netns add "$phone"
ip netns add "$lan"
ip link add zelp$$ netns "$phone" type veth peer name zell$$ netns "$lan"
ip -n "$phone" link set zelp$$ name "$phone_if"
ip -n "$phone" addr add 10.77.0.37/24 dev "$phone_if"
ip -n "$lan" addr add 10.77.0.9/24 dev zell$$
for host in 10 20 30; do ip -n "$lan" addr add 10.77.0.$host/24 dev zell$$; done
for ns in "$phone" "$lan"; do ip -n "$ns" link set lo up; done
ip -n "$phone" link set "$phone_if" up
ip -n "$lan" link set zell$$ up

start_sim() { # log-name args...
  local log=$state/$1.log
  shift
  ip netns exec "$lan" "$robot_sim" "$@" >"$log" 2>&1 &
  sims+=($!)
  for _ in $(seq 150); do # up to 15 s for it to bind its listeners
    grep -q '^READY' "$log" && return 0
    kill -0 "${sims[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  echo "robot simulator did not start:"; cat "$log"; exit 1
}

mkdir "$state/pinned"
start_sim pinned --robot 10.77.0.9 --robot 10.77.0.10,ota-rate=256 --robot 10.77.0.20,fault=no-marker \
  --cert "$cert_dir/robot-cert.pem" --key "$cert_dir/robot-key.pem" --setup-port 0 --state-dir "$state/pinned"
# Its API is on another port, so a scan does not count it: only its page matters.
start_sim foreign --robot 10.77.0.30 --api-port 8081 --state-dir "$state/foreign" --setup-port 0

sysfs=$state/sysfs-net
mkdir -p "$sysfs/lo" "$sysfs/$phone_if/device"
echo 772 >"$sysfs/lo/type"
echo 1 >"$sysfs/$phone_if/type"

ZEL_ROBOT_NETWORK=10.77.0 ZEL_ROBOT_STATE=$state/pinned ZEL_PHONE_INTERFACE=$phone_if \
  ip netns exec "$phone" bash -c 'mount --bind "$0" /sys/class/net && exec "$@"' "$sysfs" "$@"
