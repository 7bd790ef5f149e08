#!/usr/bin/env bash
# Runs RobotScanBench inside the robot network of the tests (two namespaces,
# 2 robots, 252 silent addresses). Needs root.
# usage: bench/robot-scan-network.sh BUILD_DIR [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
exec "$here/../tests/robots/robot-network.sh" "$build/tools/robot-sim" "$here/../tools/certs" \
  "$build/bench/RobotScanBench" 10.77.0 "${2:-3}"
