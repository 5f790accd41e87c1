#!/usr/bin/env bash
# Installs what the project needs from Debian packages (only what is missing).
set -euo pipefail
packages=(
  build-essential cmake pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev lld
  libssl-dev libcurl4-openssl-dev libzip-dev zlib1g-dev
  zip unzip python3 python3-pyftpdlib python3-aiosmtpd
  libexpat1-dev
  libx12-parser-perl
  qt6-base-dev fonts-liberation2 poppler-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
