#!/usr/bin/env bash
# Installs every Debian package Tessarine needs to build, test and run.
# Idempotent: when every package is already present it only checks and returns.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git clang-format clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-svg-dev qt6-pdf-dev libqt6opengl6-dev
  qcoro-qt6-dev libfluidsynth-dev timgm6mb-soundfont libasound2-dev
  cups-client cups libudev-dev socat
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth dbus-daemon at-spi2-core python3-gi gir1.2-atspi-2.0
  ccache nlohmann-json3-dev fonts-dejavu-core openssl xdg-utils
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
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
