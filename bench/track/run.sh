#!/usr/bin/env bash
# The track screen in the real plenta with 200 activities and one running: start to the
# interactive screen, PSS beside a bare WebKitGTK window, idle CPU of the web process and
# the update of one clock tick. Printed, never asserted.
#
#   bench/track/run.sh <bin dir> [--runs N] [--idle SECONDS] [--activities N]
#   (the bin dir holds plenta, plenta-server and the bench targets; PLENTA_SERVER_BIN may
#   name another plenta-server; PLENTA_UI_DIST is what the bare window shows)
set -euo pipefail
bin_dir=$(realpath "$1")
shift
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
if [[ -z ${PLENTA_BENCH_INSIDE:-} ]]; then
  exec "$repo/scripts/headless.sh" env PLENTA_BENCH_INSIDE=1 "$0" "$bin_dir" "$@"
fi
cd "$repo"
exec node bench/track/run.mjs "$bin_dir" "$@"
