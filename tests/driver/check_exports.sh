#!/usr/bin/env bash
# Fails unless the shared object's defined dynamic symbols are exactly the
# driver's ODBC exports (the list beside this script, one name a line): none
# outside the list and none of the list missing.
set -euo pipefail
so=$1
allowed=$(dirname "$0")/exports.txt
[ -f "$so" ] || { echo "no such file: $so"; exit 1; }
syms=$(nm -D --defined-only "$so" | awk '{print $NF}' | grep -v '^$' | sort -u)
bad=$(printf '%s\n' "$syms" | grep -v -x -F -f "$allowed" || true)
missing=$(grep -v '^$' "$allowed" | sort -u | grep -v -x -F -f <(printf '%s\n' "$syms") || true)
if [ -n "$bad" ]; then
  echo "exports of $so outside the ODBC list:"
  printf '%s\n' "$bad"
fi
if [ -n "$missing" ]; then
  echo "ODBC exports missing from $so:"
  printf '%s\n' "$missing"
fi
[ -z "$bad" ] && [ -z "$missing" ] || exit 1
echo "exports of $(basename "$so"): $(printf '%s\n' "$syms" | grep -c .) names, exactly the ODBC list"
