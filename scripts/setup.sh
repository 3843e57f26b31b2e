#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need.
# Idempotent: when everything is present it returns in well under a second.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache mold pkg-config python3
  clang-16 libclang-rt-16-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libcurl4-openssl-dev zlib1g-dev libpng-dev libjpeg62-turbo-dev
  libjsoncpp-dev librapidxml-dev libtomcrypt-dev libtommath-dev libexpat1-dev libpcre2-dev
  libkissfft-dev libmimalloc-dev duktape-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libsdl2-dev
  xvfb libx11-dev libxtst-dev git
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libdbus-1-dev dbus python3-dbusmock libsndfile1-dev
  nginx-light coturn
  miniupnpd miniupnpd-nftables miniupnpc nftables iproute2
  libsndfile1-dev libsamplerate0-dev libsoundtouch-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-upgrade "${missing[@]}" >/dev/null
