#!/usr/bin/env bash
# Runs every benchmark family (bench/<family>/run.sh) and prints its figures.
set -euo pipefail
bin_dir=$(realpath "$1")
here=$(dirname "$0")
for script in "$here"/*/run.sh; do
  echo "== $(basename "$(dirname "$script")")"
  "$script" "$bin_dir"
done
