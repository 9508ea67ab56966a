#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when missing.
# Sourced by test.sh and demo.sh; exports nothing but may call apt-get.
plenth_packages=(
  build-essential cmake ninja-build pkg-config ccache binutils util-linux procps
  libicu-dev libssl-dev libexpat1-dev libcurl4-openssl-dev zlib1g-dev
  libcjson-dev libtinyxml2-dev unixodbc-dev unixodbc odbcinst
  libgtest-dev libgmock-dev libbenchmark-dev
  postgresql postgresql-client openssl python3
)

plenth_install_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  if [ "$(id -u)" != 0 ]; then
    echo "missing packages and not root: ${missing[*]}" >&2
    return 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
