#!/usr/bin/env bash
# Fails when the shared object defines a dynamic symbol that is not one of the
# driver's ODBC exports (the list beside this script, one name a line).
set -euo pipefail
so=$1
allowed=$(dirname "$0")/exports.txt
[ -f "$so" ] || { echo "no such file: $so"; exit 1; }
syms=$(nm -D --defined-only "$so" | awk '{print $NF}')
bad=$(printf '%s\n' "$syms" | grep -v '^$' | grep -v -x -F -f "$allowed" || true)
if [ -n "$bad" ]; then
  echo "exports of $so outside the ODBC list:"
  printf '%s\n' "$bad"
  exit 1
fi
echo "exports of $(basename "$so"): $(printf '%s\n' "$syms" | grep -c . || true) names, all in the ODBC list"
