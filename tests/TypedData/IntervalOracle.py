#!/usr/bin/env python3
"""Model of interval-to-interval conversion, for the oracle test.

Reads one case a line: source type, target type, target leading precision,
source and target fractional precisions, negative flag (0/1), then the source
fields (leading first, the fraction last for the kinds with seconds). Writes
one line a case: the outcome ("" for none, "10/<direction>" for the interval
field overflow, "9/<direction>" for the fractional truncation, written as
"-" when empty), the negative flag and the target fields.

The model works on totals: the source's value in seconds (or months), split
over the target's fields; whatever falls below the target's finest field is
dropped. For valid source values this is what carrying and splitting the
fields gives.
"""
import sys

DAY, HOUR, MINUTE, SECOND = 86400, 3600, 60, 1
YEAR, MONTH = 12, 1
FRACTION = None  # marks the fraction field

# TDW type numbers: the units of their fields, leading first.
KINDS = {
    65: [DAY],
    66: [DAY, HOUR],
    67: [DAY, HOUR, MINUTE],
    68: [DAY, HOUR, MINUTE, SECOND, FRACTION],
    69: [HOUR],
    70: [HOUR, MINUTE],
    71: [HOUR, MINUTE, SECOND, FRACTION],
    72: [MINUTE],
    73: [MINUTE, SECOND, FRACTION],
    75: [SECOND, FRACTION],
    74: [MONTH],
    76: [YEAR],
    77: [YEAR, MONTH],
}


def convert(source, target, leading_precision, s, t, negative, fields):
    src, tgt = KINDS[source], KINDS[target]
    total = sum(v * u for v, u in zip(fields, src) if u is not None)
    fraction = fields[-1] if src[-1] is FRACTION else 0
    outcome = ""
    out = []
    rest = total
    for unit in (u for u in tgt if u is not None):
        out.append(rest // unit)
        rest %= unit
    if rest:
        outcome = "10/2"
    if tgt[-1] is FRACTION:
        if src[-1] is FRACTION:
            if s > t:
                kept, cut = divmod(fraction, 10 ** (s - t))
                if cut and not outcome:
                    outcome = "9/%d" % (0 if negative else 1)
            else:
                kept = fraction * 10 ** (t - s)
        else:
            kept = 0
        out.append(kept)
    elif fraction:
        outcome = "10/2"
    if len(str(out[0])) > leading_precision:
        return "10/%d" % (1 if negative else 0), negative, out
    if tgt[-1] is FRACTION and src[-1] is FRACTION and not outcome and out[-1] >= 10 ** t:
        outcome = "9/%d" % (0 if negative else 1)
    return outcome, negative, out


def main():
    for line in sys.stdin:
        numbers = [int(x) for x in line.split()]
        if not numbers:
            continue
        source, target, leading, s, t, negative = numbers[:6]
        outcome, negative, out = convert(source, target, leading, s, t, negative, numbers[6:])
        print(" ".join([outcome or "-", str(negative)] + [str(v) for v in out]))


if __name__ == "__main__":
    main()
