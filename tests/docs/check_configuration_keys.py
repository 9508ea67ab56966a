#!/usr/bin/env python3
"""The configuration guide names exactly the connection keys the driver reads.

    check_configuration_keys.py SOURCE_ROOT

Three lists must agree: the driver's table of connection keys
(Drivers/PostgreSQLODBC/PGOConnectionKeyTable.h), the keys that the connection
code looks up (found in its sources), and the key tables of
docs/configuration.md, with each key's aliases, type, default and group.
Prints "FAIL ..." for every difference and exits non-zero.
"""
import os
import re
import sys

root = sys.argv[1]
failures = []


def fail(text):
    failures.append(text)
    print("FAIL " + text)


def read(path):
    with open(os.path.join(root, path), encoding="utf-8") as f:
        return f.read()


# --- The driver's table -------------------------------------------------------
ENTRY = re.compile(r'X\((\w+), "([^"]*)", "([^"]*)", (\w+), "([^"]*)"\)')
table = {}  # lower-cased key -> (group, key, aliases, type, default)
names = {}  # every lower-cased name (key or alias) -> key
for group, key, aliases, kind, default in ENTRY.findall(read("Drivers/PostgreSQLODBC/PGOConnectionKeyTable.h")):
    table[key.lower()] = (group, key, aliases.split(), kind, default)
    for name in [key] + aliases.split():
        names[name.lower()] = key
if len(table) < 50:
    fail("the key table holds %d entries; it was not read" % len(table))

# --- The keys the code looks up -----------------------------------------------
SOURCES = [
    "Drivers/PostgreSQLODBC/Core/PGOConnection.cpp",
    "Drivers/PostgreSQLODBC/Core/PGOConnectionIam.cpp",
    "DriverSupport/Core/DSCommonConnection.cpp",
    "DriverSupport/Core/DSSettingsLogging.cpp",
    "DriverSupport/DSLogger.cpp",
]
# A key as a literal or as a constant of PGOConnectionKeys.h.
ARG = r'(?:W\(|talvik_wstring\()?("[A-Za-z_]+"|PGO_[A-Z_]+)'
LOOKUPS = [
    r'\b(?:GetOptionalSetting|GetOptionalSettingDefault|GetRequiredSetting|VerifyOptionalSetting|'
    r'VerifyRequiredSetting|IsPresent)\((?:in_settings, )?' + ARG,
    r'\bRead(?:IamText|IamWideText|IamProtected|IamUInt16|SecurityFlag|Setting|BooleanSetting|Pair)\(' + ARG,
    r'\bReadPair\(PGO_[A-Z_]+, ' + ARG,
    r'\bReadMaxNameLen\("[A-Za-z]+", ' + ARG,
    r'\bOptional\(' + ARG,
    r'\{' + ARG + r', (?:true|false|\d+), &PGOSettings::',
]
constants = dict(re.findall(r'constexpr const (?:char|wchar_t) (PGO_[A-Z_]+)\[\] = L?"([^"]*)";',
                            read("Drivers/PostgreSQLODBC/PGOConnectionKeys.h")))
# The lists the code walks: the keys of one setting, and the keys checked at
# the start of a connect.
LISTS = [r'Keys\[3\] = \{([^}]*)\}', r'for \(const char\* key :\s*\{([^}]*)\}\)']
found = {}
for path in SOURCES:
    text = read(path)
    hits = []
    for pattern in LOOKUPS:
        hits += re.findall(pattern, text)
    for pattern in LISTS:
        for body in re.findall(pattern, text):
            hits += re.findall(r'"[A-Za-z_]+"|PGO_[A-Z_]+', body)
    for hit in hits:
        key = hit.strip('"') if hit.startswith('"') else constants.get(hit)
        if key is None:
            fail("%s: %s is no constant of PGOConnectionKeys.h" % (path, hit))
            continue
        found.setdefault(key.lower(), (key, path))
# Read by the ODBC layer's connection-string handling, not by the connection.
for key in ("DSN", "Driver"):
    found.setdefault(key.lower(), (key, "ODBC/ConnectionSettings/ConnectionSettings.cpp"))
for lower, (key, path) in sorted(found.items()):
    if lower not in names:
        fail("%s reads the key %s, which the key table lacks" % (path, key))
for lower, key in sorted(names.items()):
    if lower not in found:
        fail("the key table names %s, which no connection code reads" % key)

# --- The guide ----------------------------------------------------------------
guide = read("docs/configuration.md")
GROUP = re.compile(r'<!-- keys: (\w+) -->')
ROW = re.compile(r'^\| `([^`]+)` \|([^|]*)\|([^|]*)\|([^|]*)\|')
group = None
documented = {}
for number, line in enumerate(guide.splitlines(), 1):
    marker = GROUP.search(line)
    if marker:
        group = marker.group(1)
        continue
    if line.startswith("#"):
        group = None
    row = ROW.match(line)
    if not row or group is None:
        continue
    key, alias_cell, kind, default = (cell.strip() for cell in row.groups())
    where = "docs/configuration.md:%d" % number
    if key.lower() in documented:
        fail("%s: %s is described twice" % (where, key))
    documented[key.lower()] = key
    entry = table.get(key.lower())
    if entry is None:
        fail("%s: the guide names %s, which the driver does not know" % (where, key) +
             ("" if key.lower() not in names else " as a key of its own (it is an alias of %s)" % names[key.lower()]))
        continue
    want_group, want_key, want_aliases, want_kind, want_default = entry
    if key != want_key:
        fail("%s: %s is spelt %s in the driver" % (where, key, want_key))
    aliases = re.findall(r'`([^`]+)`', alias_cell)
    if [a.lower() for a in aliases] != [a.lower() for a in want_aliases]:
        fail("%s: %s has the aliases %s, the driver %s" % (where, key, aliases or "none", want_aliases or "none"))
    if kind != want_kind:
        fail("%s: %s is of type %s, the driver's table says %s" % (where, key, kind, want_kind))
    shown = default.strip("`") if default not in ("—", "") else ""
    if shown != want_default:
        fail("%s: %s defaults to \"%s\" in the guide, \"%s\" in the driver" % (where, key, shown, want_default))
    if group != want_group:
        fail("%s: %s is listed under %s, the driver's table groups it under %s" % (where, key, group, want_group))
for lower, entry in sorted(table.items()):
    if lower not in documented:
        fail("docs/configuration.md lacks the key %s" % entry[1])

print("%d keys in the table, %d read by the code, %d in the guide" % (len(table), len(found), len(documented)))
sys.exit(1 if failures else 0)
