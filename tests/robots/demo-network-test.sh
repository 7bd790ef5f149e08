#!/usr/bin/env bash
# Runs a test program inside the demo network of ./run app
# (tools/demo-network.sh), then checks that nothing of it is left: no
# simulator process, no process in its network namespace.
#
# usage: demo-network-test.sh BUILD_DIR PROGRAM [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
launcher=$here/../../tools/demo-network.sh

if ! "$launcher" --check; then
  echo "skipped: this machine cannot make a network namespace for the demo network"
  exit 77
fi

build=$1
shift
state=$(mktemp -d /tmp/zel-demo-network-test.XXXXXX)
trap 'rm -rf "$state"' EXIT

status=0
"$launcher" "$build" "$state" "$@" || status=$?

left=0
while read -r pid; do
  if kill -0 "$pid" 2>/dev/null; then echo "left running: simulator $pid"; left=1; fi
done <"$state/pids"
netns=$(cat "$state/netns")
for process in /proc/[0-9]*; do
  if [ "$(readlink "$process/ns/net" 2>/dev/null)" = "$netns" ]; then
    echo "left in the demo network: process ${process#/proc/}"
    left=1
  fi
done
[ $left -eq 0 ] || exit 1
exit $status
