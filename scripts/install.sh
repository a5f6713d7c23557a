#!/usr/bin/env bash
# Installs what building, running and testing Plenta needs on Debian 12.
# Safe to run again: it installs only what is missing.
set -euo pipefail

cd "$(dirname "$0")/.."

APT_PACKAGES=(
  # toolchain
  g++ cmake make pkg-config googletest libgtest-dev libbenchmark-dev
  # fuzzing of the sign-in listener's request parsing (libFuzzer comes with the clang runtime)
  clang libclang-rt-14-dev
  # desktop shell
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libbrotli-dev nlohmann-json3-dev
  libayatana-appindicator3-dev
  # service
  libsqlite3-dev libsodium-dev
  # interface build and browser tests
  nodejs npm chromium
  # headless shell tests; xauth is only a Recommends of xvfb but xvfb-run needs it
  xvfb xauth dbus webkit2gtk-driver imagemagick
)

missing=()
for pkg in "${APT_PACKAGES[@]}"; do
  # Node may come from outside Debian (it does on the build machines); accept any node.
  if [[ $pkg == nodejs || $pkg == npm ]] && command -v "${pkg/nodejs/node}" >/dev/null; then
    continue
  fi
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

if ((${#missing[@]})); then
  echo "install: apt packages missing: ${missing[*]}"
  SUDO=()
  if [[ $(id -u) -ne 0 ]]; then SUDO=(sudo); fi
  "${SUDO[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# npm ci wipes node_modules, so only run it when the lock file changed since the last install.
stamp=node_modules/.plenta-lock-stamp
lock_sum=$(sha256sum package-lock.json | cut -d' ' -f1)
if [[ ! -f $stamp || $(cat "$stamp") != "$lock_sum" ]]; then
  echo "install: npm ci"
  npm ci --no-audit --no-fund
  echo "$lock_sum" >"$stamp"
fi
