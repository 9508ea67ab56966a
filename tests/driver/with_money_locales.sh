#!/usr/bin/env bash
# Runs a command with en_GB.UTF-8 and de_DE.UTF-8 compiled into a folder of
# the build (once) from the system's locale sources, LOCPATH pointing at it
# for the server the command starts:
#   with_money_locales.sh DIR COMMAND ARGS...
# PLENTH_MONEY_LOCALES names the locales that could be made; without the
# sources (Debian's locales package) it is empty and the command runs as is.
set -euo pipefail
dir=$1
shift
made=
if command -v localedef >/dev/null 2>&1 && [ -d /usr/share/i18n/locales ]; then
  mkdir -p "$dir"
  for l in en_GB de_DE; do
    if [ ! -e "$dir/$l.UTF-8/LC_MONETARY" ]; then
      localedef -i "$l" -f UTF-8 "$dir/$l.UTF-8" >/dev/null 2>&1 || true
    fi
    [ -e "$dir/$l.UTF-8/LC_MONETARY" ] && made="$made $l.UTF-8"
  done
  # The server may run as another user.
  chmod -R a+rX "$dir"
  p=$dir
  while [ "$p" != / ]; do chmod o+x "$p" 2>/dev/null || true; p=$(dirname "$p"); done
  export LOCPATH=$dir
fi
export PLENTH_MONEY_LOCALES="${made# }"
exec "$@"
