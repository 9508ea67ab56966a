"""Oracle of the floating-point functors, from the exact Decimal of each
binary value. Each input line is "R <8 hex digits>" (a float's bits) or
"D <16 hex digits>" (a double's); each output line holds, separated by ';':
SQL_C_SLONG, SQL_C_UBIGINT, NUMERIC(38,10), NUMERIC(9,2), INTERVAL_DAY
(leading precision 9), INTERVAL_SECOND (9, 6 fraction digits) and the text
(candidates separated by '|' where the formatter may go either way)."""
import math
import os
import struct
import sys
from decimal import Decimal, Context, ROUND_HALF_UP, ROUND_DOWN

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'Conversions'))
from oracle import approx_text  # noqa: E402


def integer(x, lo, hi):
    if math.isnan(x):
        return '-|22003/2'
    d = Decimal(x) if math.isfinite(x) else None
    if d is None:
        return '-|22003/0' if x > 0 else '-|22003/1'
    if d > hi:
        return '-|22003/0'
    if d < lo:
        return '-|22003/1'
    w = int(d)
    if d != w:
        return '%d|01S07/%d' % (w, 0 if d < 0 else 1)
    return '%d|-' % w


def numeric(x, digits, precision, scale):
    if not math.isfinite(x):
        return '-|22003/%d' % (1 if math.copysign(1, x) < 0 else 0)
    d = Context(prec=digits, rounding=ROUND_HALF_UP).plus(Decimal(x))
    negative = d < 0
    q = d.quantize(Decimal(1).scaleb(-scale), rounding=ROUND_DOWN)
    magnitude = int(abs(q).scaleb(scale))
    if len(str(magnitude)) > precision and magnitude != 0 or magnitude >= 1 << 128:
        return '-|22003/%d' % (1 if negative else 0)
    val = magnitude.to_bytes(16, 'little').rstrip(b'\0') or b'\0'
    sign = 0 if d.is_signed() else 1
    posts = '01S07/%d' % (0 if negative else 1) if q != d else '-'
    return '%d,%d,%d,%s|%s' % (precision, scale, sign, val.hex().upper(), posts)


def interval(x, code, single):
    sign = 1 if x < 0 else 0
    a = abs(x)
    if math.isnan(a) or a > 999999999:
        return '%d,%d,0,0,0,0,0|22015/0' % (code, sign)
    w = int(a)
    if code == 3:
        posts = '01S07/1' if a != math.floor(a) else '-'
        return '3,%d,%d,0,0,0,0|%s' % (sign, w, posts)
    f = a - math.floor(a)
    if single:
        f = struct.unpack('f', struct.pack('f', f))[0]
        t = struct.unpack('f', struct.pack('f', f * 1e6))[0]
    else:
        t = f * 1e6
    fraction = int(t)
    posts = '01S07/1' if t > fraction else '-'
    return '6,%d,0,0,0,%d,%d|%s' % (sign, w, fraction, posts)


def text(x, digits):
    if math.isnan(x):
        return 'NaN'
    if math.isinf(x):
        return 'INFINITY' if x > 0 else '-INFINITY'
    if x == 0:
        return '0'
    return approx_text('%d %r' % (digits, x))


def line(kind, bits):
    if kind == 'R':
        x = struct.unpack('<f', struct.pack('<I', int(bits, 16)))[0]
        single, digits, nd = True, 7, 9
    else:
        x = struct.unpack('<d', struct.pack('<Q', int(bits, 16)))[0]
        single, digits, nd = False, 15, 17
    return ';'.join([integer(x, -2147483648, 2147483647), integer(x, 0, 2 ** 64 - 1),
                     numeric(x, nd, 38, 10), numeric(x, nd, 9, 2), interval(x, 3, single),
                     interval(x, 6, single), text(x, digits)])


def main():
    with open(sys.argv[1]) as f, open(sys.argv[2], 'w') as out:
        for row in f:
            kind, bits = row.split()
            out.write(line(kind, bits) + '\n')


if __name__ == '__main__':
    main()
