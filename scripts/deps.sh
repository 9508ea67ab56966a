#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when missing.
# Sourced by test.sh and demo.sh; exports nothing but may call apt-get.
plenth_packages=(
  build-essential cmake ninja-build pkg-config ccache binutils util-linux procps
  libicu-dev libssl-dev libexpat1-dev libcurl4-openssl-dev zlib1g-dev
  libcjson-dev libtinyxml2-dev unixodbc-dev unixodbc odbcinst
  libgtest-dev libgmock-dev libbenchmark-dev
  postgresql postgresql-client openssl python3 tinyproxy
  libiodbc2 iodbc locales
  libgssapi-krb5-2 krb5-kdc krb5-admin-server krb5-user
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

# The 32-bit x86 build: multiarch :i386 development packages and the -m32 compiler.
plenth_i386_packages=(
  g++-multilib
  libicu-dev:i386 libssl-dev:i386 libexpat1-dev:i386 libcurl4-openssl-dev:i386
  zlib1g-dev:i386 libcjson-dev:i386 libtinyxml2-dev:i386 unixodbc-dev:i386
  libgtest-dev:i386 libgmock-dev:i386 libgssapi-krb5-2:i386
)

plenth_enable_i386() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    [ "$(id -u)" = 0 ] || { echo "i386 architecture not enabled and not root" >&2; return 1; }
    dpkg --add-architecture i386
    apt-get update -qq
  fi
  plenth_install_packages "${plenth_i386_packages[@]}"
}

# The compiler cache stays in one folder outside any checkout (ccache's default, or
# CCACHE_DIR) so that a clone in another folder compiles warm; room for the three builds.
plenth_ccache_setup() {
  command -v ccache >/dev/null 2>&1 || return 0
  ccache --max-size=20G >/dev/null 2>&1 || true
}
