#!/usr/bin/env bash
# Runs a command under its own X server and D-Bus session, with a throw-away home,
# so that tests never touch the real desktop, caches or configuration.
set -euo pipefail
tmp=$(mktemp -d -t plenta-headless.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/.cache" "$tmp/.config"
export PLENTA_REAL_HOME="${HOME:-}"
HOME="$tmp" XDG_CACHE_HOME="$tmp/.cache" XDG_CONFIG_HOME="$tmp/.config" \
  XDG_DATA_HOME="$tmp/.local/share" \
  xvfb-run -a -s '-screen 0 1920x1080x24' dbus-run-session -- "$@"
