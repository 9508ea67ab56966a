#!/usr/bin/env bash
# Registers the installed driver with the driver managers, or removes it again.
#
#   register.sh [--template FILE] install|remove [unixodbc|iodbc|all]
#
# The template is the odbcinst.ini section that `cmake --install` wrote beside
# this script (share/orvaneplenth/odbcinst.ini); --template names another.
#   unixodbc  odbcinst -i -d -f TEMPLATE, into the odbcinst.ini of ODBCSYSINI
#             (default /etc); remove: odbcinst -u -d until the entry is gone.
#   iodbc     the driver's section and its line under [ODBC Drivers] in iODBC's
#             odbcinst.ini: ODBCINSTINI, else SYSODBCINSTINI, else /etc/odbcinst.ini.
#   all       (default) each of the two whose tools are installed.
# Data sources are not touched: add a DSN with `Driver=<the name in the template>`.
# ODBCINSTINI means a file name inside ODBCSYSINI to unixODBC and a whole path
# to iODBC: set it only for the manager it is meant for.
set -euo pipefail

usage() { echo "usage: $0 [--template FILE] install|remove [unixodbc|iodbc|all]" >&2; exit 2; }

template="$(cd "$(dirname "$0")" && pwd)/odbcinst.ini"
while [ $# -gt 0 ]; do
  case $1 in
    --template) [ $# -ge 2 ] || usage; template=$2; shift 2 ;;
    -h|--help) usage ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] && [ $# -le 2 ] || usage
action=$1 target=${2:-all}
case $action in install|remove) ;; *) usage ;; esac
case $target in unixodbc|iodbc|all) ;; *) usage ;; esac
[ -r "$template" ] || { echo "$0: no driver template at $template (run cmake --install first)" >&2; exit 1; }

# The section name and the driver path are the template's.
name=$(sed -n 's/^[[:space:]]*\[\(.*\)\][[:space:]]*$/\1/p' "$template" | head -n 1)
driver=$(sed -n 's/^[[:space:]]*Driver[[:space:]]*=[[:space:]]*//p' "$template" | head -n 1)
[ -n "$name" ] && [ -n "$driver" ] || { echo "$0: $template names no driver section" >&2; exit 1; }
if [ "$action" = install ] && [ ! -f "$driver" ]; then
  echo "$0: the template's driver $driver does not exist" >&2
  exit 1
fi

have_unixodbc() { command -v odbcinst >/dev/null 2>&1; }
have_iodbc() {
  command -v iodbctest >/dev/null 2>&1 || /sbin/ldconfig -p 2>/dev/null | grep -q 'libiodbcinst\.so\.2'
}

unixodbc() {
  if [ "$action" = install ]; then
    local out
    if ! out=$(odbcinst -i -d -f "$template" 2>&1); then
      echo "$0: odbcinst could not register \"$name\": $out" >&2
      exit 1
    fi
    echo "registered \"$name\" with unixODBC ($(odbcinst -j | sed -n 's/^DRIVERS[^:]*:[[:space:]]*//p'))"
    return
  fi
  # Each install counts one use; remove every one of them.
  local n=0
  while odbcinst -q -d -n "$name" >/dev/null 2>&1 && [ $n -lt 1000 ]; do
    odbcinst -u -d -n "$name" >/dev/null 2>&1 || break
    n=$((n + 1))
  done
  echo "removed \"$name\" from unixODBC"
}

# Drops the driver's section and its line under [ODBC Drivers] from an INI file.
ini_drop() {
  awk -v section="$name" '
    function trim(s) { gsub(/^[ \t]+|[ \t\r]+$/, "", s); return s }
    /^[ \t]*\[/ { header = trim($0); skip = (header == "[" section "]"); list = (header == "[ODBC Drivers]") }
    skip { next }
    list && index($0, "=") && trim(substr($0, 1, index($0, "=") - 1)) == section { next }
    { print }' "$1" | cat -s
}

iodbc() {
  local file=${ODBCINSTINI:-${SYSODBCINSTINI:-/etc/odbcinst.ini}}
  local rest
  rest=$( [ -f "$file" ] && ini_drop "$file" || true)
  if [ "$action" = remove ]; then
    [ -f "$file" ] && printf '%s\n' "$rest" >"$file"
    echo "removed \"$name\" from iODBC ($file)"
    return
  fi
  mkdir -p "$(dirname "$file")"
  {
    if grep -q '^[[:space:]]*\[ODBC Drivers\]' <<<"$rest"; then
      awk -v line="$name=Installed" '{ print } /^[ \t]*\[ODBC Drivers\]/ { print line }' <<<"$rest"
    else
      printf '[ODBC Drivers]\n%s=Installed\n\n' "$name"
      [ -n "$rest" ] && printf '%s\n' "$rest"
    fi
    echo
    cat "$template"
  } >"$file.new"
  mv "$file.new" "$file"
  echo "registered \"$name\" with iODBC ($file)"
}

done_any=0
if [ "$target" = unixodbc ] || { [ "$target" = all ] && have_unixodbc; }; then
  have_unixodbc || { echo "$0: unixODBC's odbcinst is not installed" >&2; exit 1; }
  unixodbc
  done_any=1
fi
if [ "$target" = iodbc ] || { [ "$target" = all ] && have_iodbc; }; then
  iodbc
  done_any=1
fi
[ $done_any = 1 ] || { echo "$0: neither unixODBC nor iODBC is installed" >&2; exit 1; }
