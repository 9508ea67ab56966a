#!/usr/bin/env python3
"""Decimal texts and the bits of the double Python's float() gives for each.

Usage: strtod_corpus.py SEED SCALE
Writes one line per case: the text, a TAB and the 16 hexadecimal digits of the
IEEE 754 bit pattern of float(text). The texts are plain decimal numbers in
the syntax both converters accept (no blanks, no underscores, no words).
"""
import random
import struct
import sys


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def from_bits(b):
    return struct.unpack("<d", struct.pack("<Q", b))[0]


def exact_decimal(num, den_pow2):
    """Exact decimal text of num / 2**den_pow2 (num > 0, den_pow2 may be < 0)."""
    if den_pow2 <= 0:
        return str(num << -den_pow2)
    digits = str(num * 5 ** den_pow2)
    if len(digits) <= den_pow2:
        digits = "0" * (den_pow2 - len(digits) + 1) + digits
    text = digits[:-den_pow2] + "." + digits[-den_pow2:]
    return text.rstrip("0").rstrip(".") if "." in text else text


def midpoint_text(b):
    """Exact decimal text of the midpoint between double b (bits) and the next one up."""
    exp_field = (b >> 52) & 0x7FF
    frac = b & ((1 << 52) - 1)
    if exp_field == 0:
        mant, e2 = frac, -1074
    else:
        mant, e2 = frac | (1 << 52), exp_field - 1075
    # midpoint = (2*mant + 1) * 2**(e2 - 1)
    return exact_decimal(2 * mant + 1, -(e2 - 1))


def exact_text(b):
    exp_field = (b >> 52) & 0x7FF
    frac = b & ((1 << 52) - 1)
    if exp_field == 0:
        mant, e2 = frac, -1074
    else:
        mant, e2 = frac | (1 << 52), exp_field - 1075
    return exact_decimal(mant, -e2)


def nudged(text, up, rng):
    """text with a far-away digit that moves it just above (up) or just below it."""
    if "." not in text:
        text += "."
    if up:
        return text + "0" * rng.randrange(0, 300) + "1"
    # Lower the last digit and append nines: just below the exact value.
    digits = list(text)
    i = len(digits) - 1
    while digits[i] == "0" or digits[i] == ".":
        i -= 1
    digits[i] = str(int(digits[i]) - 1)
    return "".join(digits) + "9" * rng.randrange(1, 300)


def cut_digits(text, n, up):
    """The exact decimal text cut to n significant digits (plus one unit when up)."""
    intpart, _, frac = text.partition(".")
    digits = (intpart + frac).lstrip("0")
    cut = digits[:n]
    dropped = len(digits) - len(cut)
    return "%de%d" % (int(cut) + (1 if up else 0), dropped - len(frac))


def random_finite_bits(rng):
    while True:
        b = rng.getrandbits(63)
        if (b >> 52) != 0x7FF:
            return b


def random_subnormal_bits(rng):
    return rng.randrange(1, 1 << 52)


def main():
    seed = int(sys.argv[1])
    scale = int(sys.argv[2])
    rng = random.Random(seed)
    out = []

    def add(text):
        out.append(text)

    # Fixed boundary cases.
    for t in [
        "0", "-0", "000", "0.0", ".5", "5.", "-.5", "+5.", "1", "-1", "+1",
        "0.1", "0.2", "0.3", "1e23", "8.98846567431158e307", "9007199254740993",
        "9007199254740995", "9007199254740992", "1.7976931348623157e308",
        "1.7976931348623158e308", "1.7976931348623159e308", "1e308", "1e309",
        "-1e309", "4.9406564584124654e-324", "2.4703282292062328e-324",
        "2.4703282292062327e-324", "5e-324", "1e-324", "3e-324", "1e-400",
        "-1e-400", "2.2250738585072011e-308", "2.2250738585072012e-308",
        "2.2250738585072014e-308", "1e1000000000", "1e-1000000000",
        "0e1000000000", "1E5", "1e+05", "1e0005", "1.5E-3", "123456789012345678901234567890",
        "0.000000000000000000000000000000000000000001", "1e22", "1e-22", "123456789012345e22",
        "123456789012345e23", "1e37", "12e36", "123456789012345e-22", "9999999999999999e290",
        "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330286416692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497791.9999999999999999999999999999999999999999999999999999999999999999999999",
        "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330286416692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497792",
    ]:
        add(t)
    one_plus_half_ulp = exact_decimal((1 << 53) + 1, 53)
    add(one_plus_half_ulp)
    add(one_plus_half_ulp + "0" * 20 + "1")
    add(one_plus_half_ulp[:-1] + "4" + "9" * 60)

    # Midpoints of the boundary doubles and their neighbours.
    specials = [1, 2, (1 << 52) - 1, 1 << 52, (1 << 52) + 1, 0x7FEFFFFFFFFFFFFE,
                0x3FF0000000000000, 0x3FEFFFFFFFFFFFFF, 0x4340000000000000]
    for b in specials:
        for t in (exact_text(b), midpoint_text(b)):
            add(t)
            add(nudged(t, True, rng))
            add(nudged(t, False, rng))

    for _ in range(scale):
        b = random_finite_bits(rng)
        x = from_bits(b)
        add(repr(x))
        add("%.17e" % x)
        add("%.*e" % (rng.randrange(0, 25), x))
        add("%.*g" % (rng.randrange(1, 16), x))

        # Random digit strings of many shapes.
        nd = rng.choice([1, 2, 5, 15, 16, 17, 18, 19, 20, 25, 40, 41, 60, 100])
        digits = "".join(rng.choice("0123456789") for _ in range(nd))
        pos = rng.randrange(0, nd + 1)
        text = digits[:pos] + "." + digits[pos:] if rng.random() < 0.7 else digits
        if text == ".":
            text = "0"
        e = rng.randrange(-345, 320)
        if rng.random() < 0.8:
            text += rng.choice("eE") + rng.choice(["", "+", "-"] if e >= 0 else ["-"]) + str(abs(e))
        add(rng.choice(["", "-", "+"]) + text)

        # Short significands across the exact fast-path range.
        d = rng.randrange(1, 10 ** rng.randrange(1, 16))
        add("%de%d" % (d, rng.randrange(-30, 40)))

    for _ in range(max(1, scale // 4)):
        # Halfway cases, normal and subnormal, exact and nudged.
        b = random_finite_bits(rng) if rng.random() < 0.7 else random_subnormal_bits(rng)
        if b >= 0x7FEFFFFFFFFFFFFF:
            continue
        t = midpoint_text(b)
        add(t)
        add(nudged(t, True, rng))
        add(nudged(t, False, rng))
        # Near-halfway texts of 16 to 19 significant digits.
        for n in (16, 17, 18, 19):
            add(cut_digits(t, n, False))
            add(cut_digits(t, n, True))
        sub = from_bits(random_subnormal_bits(rng))
        add(repr(sub))
        add("%.18e" % sub)
        add(exact_text(random_subnormal_bits(rng)))
        # Long digit strings, up to past the converter's cut.
        nd = rng.choice([200, 500, 767, 768, 799, 800, 801, 802, 1000, 1500])
        digits = str(rng.randrange(1, 10)) + "".join(rng.choice("0123456789") for _ in range(nd - 1))
        e = rng.randrange(-330 - nd, 300 - nd)
        add(digits + "e" + str(e))
        add("0." + "0" * rng.randrange(0, 50) + digits + "e" + str(e + nd))

    lines = []
    for t in out:
        lines.append("%s\t%016x" % (t, bits(float(t))))
    sys.stdout.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
