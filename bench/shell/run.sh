#!/usr/bin/env bash
# Cold start to first contentful paint, and PSS of the whole process tree (UI, web and
# network processes), for plenta and for a bare WebKitGTK window that shows the same pages,
# measured alternately in one run. Printed, never asserted.
#
#   bench/shell/run.sh <bin dir>      (PLENTA_UI_DIST: the interface plenta embeds;
#                                      PLENTA_BENCH_RUNS: runs per program, default 5)
set -euo pipefail
bin_dir=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
ui_dist=$(realpath "${PLENTA_UI_DIST:-$repo/build/ui-dist}")
runs=${PLENTA_BENCH_RUNS:-5}

# Own X server and session bus, like the tests: nothing else competes for the screen.
if [[ -z ${PLENTA_BENCH_INSIDE:-} ]]; then
  exec "$repo/scripts/headless.sh" env PLENTA_BENCH_INSIDE=1 PLENTA_UI_DIST="$ui_dist" \
    PLENTA_BENCH_RUNS="$runs" "$0" "$bin_dir"
fi

preload=$bin_dir/libplenta-bench-first-paint.so
bare=$bin_dir/plenta-bench-bare-window
for file in "$bin_dir/plenta" "$bare" "$preload"; do
  [[ -e $file ]] || { echo "missing $file (build the bench targets first)" >&2; exit 1; }
done

descendants() {
  local -a queue=("$1") found=()
  while ((${#queue[@]})); do
    local parent=${queue[0]}
    queue=("${queue[@]:1}")
    found+=("$parent")
    for stat in /proc/[0-9]*/stat; do
      local line
      { line=$(<"$stat"); } 2>/dev/null || continue
      # The command name may hold spaces; the parent pid is the 2nd field after ")".
      local rest=${line##*) }
      local ppid
      read -r _ ppid _ <<<"$rest"
      if [[ $ppid == "$parent" ]]; then
        local child=${stat#/proc/}
        queue+=("${child%/stat}")
      fi
    done
  done
  echo "${found[@]}"
}

pss_kb() {
  local total=0
  for pid in $(descendants "$1"); do
    local kb
    kb=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
    total=$((total + ${kb:-0}))
  done
  echo "$total"
}

# One cold start: fresh profile and caches, start to first contentful paint, then PSS once
# the page has settled.
measure() {
  local dir paint start pid
  dir=$(mktemp -d)
  paint=$dir/paint
  start=$(date +%s%N)
  XDG_CONFIG_HOME=$dir/config XDG_DATA_HOME=$dir/data XDG_CACHE_HOME=$dir/cache \
    PLENTA_BENCH_PAINT_FILE=$paint LD_PRELOAD=$preload "$@" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 600); do
    [[ -s $paint ]] && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.05
  done
  if [[ ! -s $paint ]]; then
    echo "no first paint from: $*" >&2
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    rm -rf "$dir"
    return 1
  fi
  local paint_ms
  paint_ms=$(awk -v s="$start" '{ printf "%.0f", $1 - s / 1e6 }' "$paint")
  sleep 2
  local pss
  pss=$(pss_kb $pid)
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  rm -rf "$dir"
  echo "$paint_ms $pss"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

plenta_paint=() plenta_pss=() bare_paint=() bare_pss=()
for ((i = 1; i <= runs; i++)); do
  read -r paint pss < <(measure "$bin_dir/plenta")
  plenta_paint+=("$paint") plenta_pss+=("$pss")
  read -r paint pss < <(measure "$bare" "$ui_dist")
  bare_paint+=("$paint") bare_pss+=("$pss")
  echo "run $i: plenta ${plenta_paint[-1]} ms ${plenta_pss[-1]} kB; bare ${bare_paint[-1]} ms ${bare_pss[-1]} kB"
done

pp=$(printf '%s\n' "${plenta_paint[@]}" | median)
bp=$(printf '%s\n' "${bare_paint[@]}" | median)
pm=$(printf '%s\n' "${plenta_pss[@]}" | median)
bm=$(printf '%s\n' "${bare_pss[@]}" | median)
awk -v pp="$pp" -v bp="$bp" -v pm="$pm" -v bm="$bm" -v n="$runs" 'BEGIN {
  printf "shell, median of %d cold starts each:\n", n
  printf "  start to first paint   plenta %6.0f ms   bare window %6.0f ms   ratio %.2f (target 1.30)\n", pp, bp, pp / bp
  printf "  PSS of process tree    plenta %6.1f MB   bare window %6.1f MB   ratio %.2f (target 1.15)\n", pm / 1024, bm / 1024, pm / bm
}'
