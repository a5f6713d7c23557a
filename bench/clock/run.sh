#!/usr/bin/env bash
# Live-timer cost: CPU time of a page with 200 running timers and the shared
# clock's wake-ups. Usage: run.sh [bin-dir] [--duration SECONDS] [--timers N]
# (the bin dir is accepted for the common benchmark interface and not used).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [[ $# -gt 0 && $1 != --* ]]; then shift; fi
cd "$here/../.."
exec node bench/clock/run.mjs "$@"
