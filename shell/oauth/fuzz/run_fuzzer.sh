#!/bin/sh
# Runs the query fuzzer for a number of seconds, starting from the committed seeds.
# New inputs it finds go to a corpus directory beside the binary, never into the sources.
# Usage: run_fuzzer.sh <fuzzer binary> <seconds> [extra libFuzzer flags...]
set -eu
fuzzer=$1
seconds=$2
shift 2
seeds=$(dirname "$0")/seeds
corpus=$(dirname "$fuzzer")/query_fuzzer_corpus
mkdir -p "$corpus"
exec "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -max_len=9000 \
    -artifact_prefix="$(dirname "$fuzzer")/" "$@" "$corpus" "$seeds"
