#!/usr/bin/env bash
# Start, switch, stop and current round trips of plenta-server at 1 and 8 concurrent users.
# Usage: bench/server/run.sh BIN_DIR [ROUNDS]
set -euo pipefail
bin_dir=$(realpath "$1")
rounds=${2:-300}
here=$(cd "$(dirname "$0")" && pwd)
# Keep the database on the build's disk (not a RAM-backed /tmp) so that commits are real.
data_parent="$here/../../build"
mkdir -p "$data_parent"
if [[ ! -x $bin_dir/plenta-server-bench ]]; then
  echo "plenta-server-bench is not built in $bin_dir (build with the server enabled)" >&2
  exit 1
fi
"$bin_dir/plenta-server-bench" "$bin_dir/plenta-server" "$(realpath "$data_parent")" "$rounds"
