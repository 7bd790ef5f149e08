#!/usr/bin/env bash
# The demo network (tools/demo-network.sh) touches no network but its own, and
# ends with its launcher, however the launcher ends: a signal it catches or
# SIGKILL. Each case waits for its condition with a bound, never a fixed time.
#
# usage: demo-network-signal-test.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
launcher=$here/../../tools/demo-network.sh

if ! "$launcher" --check; then
  echo "skipped: this machine cannot make a network namespace for the demo network"
  exit 77
fi

build=$1
work=$(mktemp -d /tmp/zel-demo-signal-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# Polls a condition ten times a second for up to $1 seconds.
within() { # seconds command...
  local tries=$(($1 * 10))
  shift
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

left_in() { # netns id: the processes still in that network namespace
  local process
  for process in /proc/[0-9]*; do
    [ "$(readlink "$process/ns/net" 2>/dev/null)" = "$1" ] && echo "${process#/proc/}"
  done
  return 0
}
nothing_left_in() { [ -z "$(left_in "$1")" ]; }

# Told by its caller that it is inside, or asked outright to act as if it
# were, it still adds nothing to the caller's network.
before=$(ip -o addr show)
mkdir "$work/inherited" "$work/told"
ZEL_DEMO_NETWORK_INSIDE=1 "$launcher" "$build" "$work/inherited" true || fail "the inherited variable broke the run"
"$launcher" --inside "$build" "$work/told" true 2>/dev/null && fail "ran outside a namespace of its own"
[ "$(ip -o addr show)" = "$before" ] || fail "the caller's addresses changed"
[ -e "$work/told/pids" ] && fail "started simulators outside a namespace of its own"

# With job control, a command started in the background keeps SIGINT and
# SIGQUIT, as one started from a terminal does.
set -m
for signal in TERM INT HUP KILL; do
  state=$work/$signal
  mkdir "$state"
  "$launcher" "$build" "$state" bash -c 'echo $$ >"$0/app"; exec sleep 600' "$state" &
  launcher_pid=$!
  if ! within 30 test -s "$state/app"; then
    fail "$signal: the command did not start"
    kill -KILL "$launcher_pid" 2>/dev/null || true
    continue
  fi
  netns=$(cat "$state/netns")
  kill -"$signal" "$launcher_pid"
  wait "$launcher_pid" 2>/dev/null || true
  if ! within 10 nothing_left_in "$netns"; then
    fail "$signal: left running: $(left_in "$netns" | tr '\n' ' ')"
    for pid in $(left_in "$netns"); do kill -KILL "$pid" 2>/dev/null || true; done
  fi
done
exit $failed
