#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when missing.
# Sourced by test.sh and demo.sh; exports nothing but may call apt-get.
plenth_packages=(
  build-essential cmake ninja-build pkg-config ccache binutils lld util-linux procps
  libicu-dev libssl-dev libexpat1-dev libcurl4-openssl-dev zlib1g-dev
  libcjson-dev libtinyxml2-dev unixodbc-dev unixodbc odbcinst
  libgtest-dev libgmock-dev libbenchmark-dev libgmp-dev libfarmhash-dev liblz4-dev
  postgresql postgresql-client odbc-postgresql openssl gnutls-bin python3 tinyproxy nghttp2-server libnghttp2-dev
  xmlsec1
  libiodbc2 iodbc locales libxml2-utils python3-icu python3-pyodbc python3-pyqt5.qtsql libqt5sql5-odbc libdbd-odbc-perl php8.2-cli php8.2-odbc
  libgssapi-krb5-2 krb5-kdc krb5-admin-server krb5-user ca-certificates
)

# Whether a package is installed: NAME for the machine's own architecture (or an
# architecture-independent one), NAME:ARCH for another. dpkg -s cannot tell once a
# package is installed for two architectures (it calls the name ambiguous).
plenth_package_installed() {
  case $1 in
    *:*) dpkg-query -W -f='${db:Status-Status}\n' "$1" 2>/dev/null | grep -qx installed ;;
    *) dpkg-query -W -f='${Architecture} ${db:Status-Status}\n' "$1" 2>/dev/null |
         grep -Eqx "($(dpkg --print-architecture)|all) installed" ;;
  esac
}

plenth_install_packages() {
  local missing=() p
  for p in "$@"; do
    plenth_package_installed "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  if [ "$(id -u)" != 0 ]; then
    echo "missing packages and not root: ${missing[*]}" >&2
    return 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  plenth_apt_get update -qq
  plenth_apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# How long apt-get waits for the package manager's locks that another apt-get or dpkg
# holds (a fresh machine's boot-time updates, a second set-up), in seconds.
plenth_apt_lock_timeout=600

# The locks apt-get takes: update the package lists' lock; install dpkg's two and the
# download folder's. apt-get waits for dpkg's itself (DPkg::Lock::Timeout) but gives up at
# once on the other two, so plenth_apt_get waits for those.
plenth_apt_update_locks=(/var/lib/apt/lists/lock)
plenth_apt_install_locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/cache/apt/archives/lock)

# Prints "PID FILE" for the first of the lock files that a process holds a lock on, read
# from /proc/locks: this runs before deps.sh has installed anything (procps, util-linux),
# so it needs only bash and coreutils. PID is 0 or -1 when the holder cannot be seen from
# here (another pid namespace, an open file description lock). Non-zero when none is held.
plenth_lock_holder() {
  local f major minor inode n kind advisory mode pid id rest
  local -A holders=()
  [ -r /proc/locks ] || return 1
  while read -r n kind advisory mode pid id rest; do
    [ "$kind" = "->" ] && continue  # a process blocked on the lock, not its holder
    [ -n "$id" ] && holders[$id]=$pid
  done </proc/locks
  for f in "$@"; do
    read -r major minor inode < <(stat -L -c '%Hd %Ld %i' "$f" 2>/dev/null) || continue
    id=$(printf '%02x:%02x:%s' "$major" "$minor" "$inode")
    if [ -n "${holders[$id]:-}" ]; then
      echo "${holders[$id]} $f"
      return 0
    fi
  done
  return 1
}

# "process PID (its command line)" for the holder plenth_lock_holder printed.
plenth_lock_holder_name() {
  local pid=$1 cmd=
  case $pid in
    ''|0|-*) echo "a process not visible from here"; return ;;
  esac
  [ -r "/proc/$pid/cmdline" ] && cmd=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)
  cmd=${cmd% }
  [ -n "$cmd" ] || cmd=$(cat "/proc/$pid/comm" 2>/dev/null)
  echo "process $pid${cmd:+ ($cmd)}"
}

# apt-get SUBCOMMAND ARGS..., once the locks it takes are free, for at most
# plenth_apt_lock_timeout seconds. Says once (on stderr) that it waits and for whom, and
# names the holder when apt-get fails with a lock still held.
plenth_apt_get() {
  local locks polled holder start=$SECONDS rc=0
  if [ "$1" = update ]; then
    locks=("${plenth_apt_update_locks[@]}") polled=("${plenth_apt_update_locks[@]}")
  else
    locks=("${plenth_apt_install_locks[@]}") polled=(/var/cache/apt/archives/lock)
  fi
  if holder=$(plenth_lock_holder "${locks[@]}"); then
    echo "waiting up to ${plenth_apt_lock_timeout}s for the package manager's lock" \
         "${holder#* }, held by $(plenth_lock_holder_name "${holder%% *}")" >&2
  fi
  while plenth_lock_holder "${polled[@]}" >/dev/null &&
        [ $((SECONDS - start)) -lt "$plenth_apt_lock_timeout" ]; do
    sleep 1
  done
  local left=$((plenth_apt_lock_timeout - (SECONDS - start)))
  [ "$left" -gt 0 ] || left=0
  apt-get -o DPkg::Lock::Timeout="$left" "$@" || rc=$?
  if [ "$rc" != 0 ] && holder=$(plenth_lock_holder "${locks[@]}"); then
    echo "apt-get $1 failed after waiting $((SECONDS - start))s for the package manager's" \
         "lock ${holder#* }: it is held by $(plenth_lock_holder_name "${holder%% *}");" \
         "run the set-up again once that has finished" >&2
  fi
  return "$rc"
}

# The 32-bit x86 build: multiarch :i386 development packages and the -m32 compiler.
plenth_i386_packages=(
  g++-multilib
  libicu-dev:i386 libssl-dev:i386 libexpat1-dev:i386 libcurl4-openssl-dev:i386
  zlib1g-dev:i386 libcjson-dev:i386 libtinyxml2-dev:i386 unixodbc-dev:i386
  libgtest-dev:i386 libgmock-dev:i386 libgmp-dev:i386 libgssapi-krb5-2:i386
)

plenth_enable_i386() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    [ "$(id -u)" = 0 ] || { echo "i386 architecture not enabled and not root" >&2; return 1; }
    dpkg --add-architecture i386
    plenth_apt_get update -qq
  fi
  plenth_install_packages "${plenth_i386_packages[@]}"
}

# The compiler cache stays in one folder outside any checkout (ccache's default, or
# CCACHE_DIR) so that a clone in another folder compiles warm; room for the three builds.
plenth_ccache_setup() {
  command -v ccache >/dev/null 2>&1 || return 0
  ccache --max-size=20G >/dev/null 2>&1 || true
  # Paths are hashed relative to the checkout and the build folder is not hashed, so a
  # clone in another folder hits the objects this one compiled.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$1}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
}

# How the i386 test programs run here: "native" when the kernel runs a -m32 program,
# else "emulated" after Debian's qemu user emulation is registered machine-wide for i386
# ELF programs (the F flag opens the interpreter at registration, so programs that
# re-execute themselves, such as threadsafe death tests, run through it too).
# Prints the mode; non-zero when 32-bit programs cannot be run at all.
# PLENTH_I386_EMULATE=1 takes the emulated way even where the kernel runs them.
plenth_i386_exec_mode() {
  local probe rc=0
  probe=$(mktemp -d)
  printf 'int main(void) { return 0; }\n' >"$probe/p.c"
  if ! gcc -m32 "$probe/p.c" -o "$probe/p"; then
    rm -rf "$probe"
    return 1
  fi
  if [ "${PLENTH_I386_EMULATE:-0}" != 1 ] && "$probe/p" 2>/dev/null; then
    echo native
  else
    plenth_install_packages qemu-user-static >&2
    local misc=/proc/sys/fs/binfmt_misc
    [ -e "$misc/register" ] || mount -t binfmt_misc binfmt_misc "$misc" >&2
    if [ -e "$misc/qemu-i386" ] && ! grep -q '^flags:.*F' "$misc/qemu-i386"; then
      echo -1 >"$misc/qemu-i386"  # registered without F: not usable by re-executing programs
    fi
    if [ ! -e "$misc/qemu-i386" ]; then
      printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
        >"$misc/register"
    fi
    echo 1 >"$misc/qemu-i386"
    if "$probe/p"; then echo emulated; else rc=1; fi
  fi
  rm -rf "$probe"
  return $rc
}
