#!/usr/bin/env bash
# Starts plenta-server in the background and the desktop shell in the foreground.
set -euo pipefail
bin_dir=$1
addr=${2:-127.0.0.1:8000}

"$bin_dir/plenta-server" --listen "$addr" &
server=$!
trap 'kill $server 2>/dev/null || true; wait $server 2>/dev/null || true' EXIT

for _ in $(seq 50); do
  if (exec 3<>"/dev/tcp/${addr%:*}/${addr##*:}") 2>/dev/null; then break; fi
  kill -0 $server 2>/dev/null || { echo "plenta-server did not start" >&2; exit 1; }
  sleep 0.1
done

"$bin_dir/plenta"
