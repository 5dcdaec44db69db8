#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Safe to run any number of times: apt-get skips what is already there.
set -euo pipefail

PACKAGES=(
  build-essential pkg-config cmake
  libfltk1.3-dev libftgl-dev libfreetype-dev lib3ds-dev libdime-dev
  libpng-dev libjpeg-dev libexpat1-dev libcurl4-openssl-dev zlib1g-dev
  libgl1-mesa-dev libglu1-mesa-dev libgtest-dev
  fonts-liberation2 fonts-dejavu-core fonts-dejavu-extra libbenchmark-dev
  xvfb xauth x11-utils x11-apps xdotool xclip imagemagick mesa-utils ffmpeg
  assimp-testmodels python3
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
