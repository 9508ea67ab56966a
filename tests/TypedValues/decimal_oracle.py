#!/usr/bin/env python3
"""Expected results of exact decimal operations, computed with the decimal
module. Each input line is "op a [b|scale]" with the operands written as
coefficient "e" exponent ("-15e-1"); each output line is "ERR" for an
operation that must fail, or "OK" with the result in the same form (and, for
setscale, whether non-zero digits were dropped: 1 or 0)."""
import sys
from decimal import Context, Decimal, ROUND_DOWN, ROUND_HALF_UP

LIMIT = 1 << 448
MAX_DIGITS = 134
CTX = Context(prec=2000, Emax=10 ** 7, Emin=-10 ** 7, rounding=ROUND_DOWN)


def parts(value):
    sign, digits, exponent = value.as_tuple()
    coefficient = int("".join(map(str, digits)))
    return ("-" if sign and coefficient else "") + str(coefficient) + "e" + str(exponent)


def coefficient(value):
    return int("".join(map(str, value.as_tuple()[1])))


def digit_count(value):
    return len(str(coefficient(value)))


def rescale(a, scale, rounding):
    """a at the exponent -scale, or None when the scaled magnitude overflows."""
    shift = a.as_tuple()[2] + scale
    if shift > 0 and coefficient(a) * 10 ** shift >= LIMIT:
        return None
    return a.quantize(Decimal((0, (1,), -scale)), rounding=rounding, context=CTX)


def compute(op, args):
    a = Decimal(args[0])
    if op == "add":
        b = Decimal(args[1])
        ea, eb = a.as_tuple()[2], b.as_tuple()[2]
        if ea != eb:
            high = a if ea > eb else b
            if digit_count(high) + abs(ea - eb) > MAX_DIGITS:
                return "ERR"
        result = CTX.add(a, b)
        return "ERR" if coefficient(result) >= LIMIT else "OK " + parts(result)
    if op == "mul":
        b = Decimal(args[1])
        result = CTX.multiply(a, b)
        return "ERR" if coefficient(result) >= LIMIT else "OK " + parts(result)
    if op == "div":
        b = Decimal(args[1])
        if coefficient(a) == 0:
            return "OK 0e0"
        if coefficient(b) == 0:
            return "ERR"
        sign = 1 if a.is_signed() != b.is_signed() else 0
        ea, eb = a.as_tuple()[2], b.as_tuple()[2]
        if coefficient(a) == coefficient(b):
            return "OK " + parts(Decimal((sign, (1,), ea - eb)))
        exponent = ea - (MAX_DIGITS - digit_count(a)) - eb
        quotient = CTX.divide(a, b).quantize(Decimal((0, (1,), exponent)), rounding=ROUND_DOWN,
                                             context=CTX)
        return "OK " + parts(quotient)
    scale = int(args[1])
    if op == "setscale":
        result = rescale(a, scale, ROUND_DOWN)
        if result is None:
            return "ERR"
        if scale < 0 and abs(CTX.subtract(a, result)) >= 1:
            return "ERR"
        return "OK %s %d" % (parts(result), 1 if result != a else 0)
    if op in ("truncate", "round"):
        result = rescale(a, scale, ROUND_DOWN if op == "truncate" else ROUND_HALF_UP)
        return "ERR" if result is None else "OK " + parts(result)
    raise ValueError(op)


def main():
    with open(sys.argv[1]) as source, open(sys.argv[2], "w") as target:
        for line in source:
            fields = line.split()
            if fields:
                target.write(compute(fields[0], fields[1:]) + "\n")


if __name__ == "__main__":
    main()
