#!/usr/bin/env python3
"""Exact oracle of the interval arithmetic (standard library only).

Reads one case a line from standard input:
    <kind> <op> <precision> <neg> <fields...> <operand...>
where the operand is "<neg> <fields...>" for add, sub and addeq, an integer
for muli, mulu, divi and divu, a fraction "n/d" for muld and divd, and a
decimal for mule and dive (exact decimal numbers). Writes
one line per case: "<neg> <fields...>" of the result, or "ERR <message key>".
Values are taken as exact rationals: the count of the kind's smallest unit
plus the fraction in units of 10^-p second.
"""
import sys
from fractions import Fraction
from math import floor

MAX_LEADING = 999999999
# Units of each field (the fraction aside) and whether the kind has seconds.
KINDS = {
    "Single": ([1], False, "InvalidSingleFieldIntervalValue"),
    "YearMonth": ([12, 1], False, "InvalidYearMonthIntervalValue"),
    "DayHour": ([24, 1], False, "InvalidDayHourIntervalValue"),
    "DayMinute": ([1440, 60, 1], False, "InvalidDayMinuteIntervalValue"),
    "HourMinute": ([60, 1], False, "InvalidHourMinuteIntervalValue"),
    "DaySecond": ([86400, 3600, 60, 1], True, "InvalidDaySecondIntervalValue"),
    "HourSecond": ([3600, 60, 1], True, "InvalidHourSecondIntervalValue"),
    "MinuteSecond": ([60, 1], True, "InvalidMinuteSecondIntervalValue"),
    "Second": ([1], True, "InvalidSecondIntervalValue"),
}
LIMITS = {1440: [MAX_LEADING, 23, 59], 86400: [MAX_LEADING, 23, 59, 59]}


def limits(units):
    # Each non-leading field is below the ratio of the units around it.
    return [MAX_LEADING] + [units[i - 1] // units[i] - 1 for i in range(1, len(units))]


def parse(units, secs, tokens):
    n = len(units) + (1 if secs else 0)
    neg = tokens[0] == "1"
    fields = [int(t) for t in tokens[1:1 + n]]
    return neg, fields, tokens[1 + n:]


def valid(units, fields):
    return all(f <= l for f, l in zip(fields, limits(units)))


def magnitude(units, secs, fields, per_second):
    count = sum(f * u for f, u in zip(fields, units))
    frac = fields[len(units)] if secs else 0
    return Fraction(count) + Fraction(frac, per_second)


def split(units, secs, mag, per_second):
    """Fields of a non-negative exact magnitude, the fraction truncated."""
    units_total = floor(mag * per_second) if secs else floor(mag)
    count, frac = (divmod(units_total, per_second) if secs else (units_total, 0))
    fields = []
    for u in units:
        fields.append(count // u)
        count %= u
    if secs:
        fields.append(frac)
    return fields


def show(neg, fields):
    return " ".join(["1" if neg else "0"] + [str(f) for f in fields])


def run(line):
    tokens = line.split()
    kind, op, p = tokens[0], tokens[1], int(tokens[2])
    units, secs, invalid_key = KINDS[kind]
    per_second = 10 ** p if secs else 1
    neg, fields, rest = parse(units, secs, tokens[3:])
    mag = magnitude(units, secs, fields, per_second)
    limit = (MAX_LEADING + 1) * units[0]

    if op in ("add", "sub", "addeq"):
        oneg, ofields, _ = parse(units, secs, rest)
        if op == "sub":
            oneg = not oneg
        omag = magnitude(units, secs, ofields, per_second)
        total = (-mag if neg else mag) + (-omag if oneg else omag)
        rfields = split(units, secs, abs(total), per_second)
        if total != 0:
            rneg = total < 0
        elif op == "addeq" and len(units) > 1:
            # In place a zero keeps the right operand's sign.
            rneg = oneg
        else:
            rneg = False
        if op != "addeq" and rfields[0] > MAX_LEADING:
            return "ERR " + invalid_key
        return show(rneg, rfields)

    number = Fraction(rest[0])
    if op in ("mule", "dive"):
        return exact(kind, op, neg, fields, units, secs, invalid_key, number, mag, per_second,
                     limit)
    if op in ("divi", "divu", "divd") and number == 0:
        return "ERR InvalidArgumentParam"
    if not valid(units, fields):
        return "ERR IntervalArithOverflow"
    if op.startswith("mul"):
        product = mag * abs(number)
    else:
        product = mag / abs(number)
    if kind == "Single" and op in ("muld", "divd"):
        # The single field takes the sign of the product itself.
        rneg = neg != (product != 0 and number < 0)
        if product > MAX_LEADING:
            return "ERR IntervalArithOverflow"
    else:
        rneg = neg != (number < 0)
    rfields = split(units, secs, product, per_second)
    if floor(product) >= limit:
        return "ERR IntervalArithOverflow"
    return show(rneg, rfields)


def exact(kind, op, neg, fields, units, secs, invalid_key, number, mag, per_second, limit):
    """The exact-decimal forms: the sign follows the signed result (the
    divisor for the kinds with seconds), the integer part must fit 64 bits
    (32 for the single field and the second kind)."""
    narrow = kind in ("Single", "Second")
    if op == "mule":
        signed = mag * number
        rneg = neg != (signed < 0)
        product = abs(signed)
    else:
        if number == 0:
            if mag != 0:
                return "ERR InvalidArgumentParam"
            return show(neg, [0] * len(fields))
        rneg = neg != ((number < 0) if secs else (mag != 0 and number < 0))
        if secs:
            # The fraction is computed first from the remainder of the seconds.
            count = sum(f * u for f, u in zip(fields, units))
            frac = fields[len(units)]
            d = abs(number)
            whole_q = floor(count / d)
            rem = count - whole_q * d
            fraction = floor((rem * per_second + frac) / d)
            if fraction >= 2 ** 32:
                return "ERR TDWNumericOutOfRangeError"
            if whole_q >= (2 ** 32 if narrow else 2 ** 64):
                return "ERR TDWNumericOutOfRangeError"
            if not valid(units, fields):
                return "ERR IntervalArithOverflow"
            whole = whole_q + fraction // per_second
            if whole >= limit:
                return "ERR IntervalArithOverflow"
            return show(rneg, split(units, secs, Fraction(whole) +
                                    Fraction(fraction % per_second, per_second), per_second))
        product = mag / abs(number)
    if floor(product) >= (2 ** 32 if narrow else 2 ** 64):
        return "ERR TDWNumericOutOfRangeError"
    check_left = not secs or kind == "MinuteSecond" or op == "dive"
    if check_left and not valid(units, fields):
        return "ERR IntervalArithOverflow"
    if kind == "Single" and op == "mule" and product > MAX_LEADING:
        return "ERR IntervalArithOverflow"
    if floor(product) >= limit:
        return "ERR IntervalArithOverflow"
    return show(rneg, split(units, secs, product, per_second))


def main():
    out = []
    for line in sys.stdin:
        if line.strip():
            out.append(run(line))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
