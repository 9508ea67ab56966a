#!/usr/bin/env bash
# Fails when the shared object defines a dynamic symbol that is not an ODBC SQL* name.
set -euo pipefail
so=$1
[ -f "$so" ] || { echo "no such file: $so"; exit 1; }
syms=$(nm -D --defined-only "$so" | awk '{print $NF}')
bad=$(printf '%s\n' "$syms" | grep -v -E '^(SQL[A-Za-z]*)$' | grep -v '^$' || true)
if [ -n "$bad" ]; then
  echo "non-SQL exports in $so:"
  printf '%s\n' "$bad"
  exit 1
fi
echo "exports of $(basename "$so"): $(printf '%s\n' "$syms" | grep -c . || true) SQL* symbols, nothing else"
