#!/usr/bin/env python3
"""Reference results for the conversion differential tests.

Usage: oracle.py MODE INPUT OUTPUT. Each input line is one case; each output
line the expected result, computed with Python's int, decimal and float only.
"""
import struct
import sys
from decimal import (Decimal, InvalidOperation, ROUND_DOWN, ROUND_HALF_EVEN, ROUND_HALF_UP,
                     getcontext)

getcontext().prec = 400

INT_KINDS = [(-(1 << 7), (1 << 7) - 1), (0, (1 << 8) - 1), (-(1 << 15), (1 << 15) - 1),
             (0, (1 << 16) - 1), (-(1 << 31), (1 << 31) - 1), (0, (1 << 32) - 1),
             (-(1 << 63), (1 << 63) - 1), (0, (1 << 64) - 1)]


def parse_decimal(text):
    t = text.strip(' ')
    if not t or t[0] in ' \t' or any(c in t for c in ' \t\n'):
        return None
    if not any(c.isdigit() for c in t):
        return None
    if t.lower().lstrip('+-').startswith(('inf', 'nan', 'snan')):
        return None
    try:
        return Decimal(t)
    except InvalidOperation:
        return None


def integer(text):
    d = parse_decimal(text)
    out = []
    for lo, hi in INT_KINDS:
        if d is None:
            out.append('invalid')
            continue
        whole = int(d.to_integral_value(rounding=ROUND_DOWN))
        if whole > hi:
            out.append('above')
        elif whole < lo:
            out.append('below')
        elif d != whole:
            out.append('fract %d' % whole)
        else:
            out.append('ok %d' % whole)
    return ' '.join(out)


def numeric(line):
    precision, scale, text = line.split(' ', 2)
    precision, scale = int(precision), int(scale)
    d = parse_decimal(text)
    if d is None:
        return 'invalid'
    q = d.quantize(Decimal(1).scaleb(-scale), rounding=ROUND_DOWN)
    digits = len(q.as_tuple().digits) if q != 0 else 0
    # Digits dropped or too many digits for the precision: out of range.
    if q != d or max(digits, scale) > precision:
        return 'below' if d < 0 else 'above'
    return 'ok ' + exact_text(q)


def decimal(line):
    """As numeric, but only the scale is fitted: the precision is not checked."""
    precision, scale, text = line.split(' ', 2)
    d = parse_decimal(text)
    if d is None:
        return 'invalid'
    q = d.quantize(Decimal(1).scaleb(-int(scale)), rounding=ROUND_DOWN)
    if q != d:
        return 'below' if d < 0 else 'above'
    return 'ok ' + exact_text(q)


def exact_precision(q, scale):
    """Digits of the value at the scale, as the exact type counts them."""
    digits = len(str(abs(int(q.scaleb(scale))))) if q != 0 else 1
    return digits - scale if scale <= 0 else max(digits, scale)


def struct_text(v, scale, negative, room, keep, trunc):
    """The text of an exact value of the scale into room characters."""
    if v == 0:
        if room == 0:
            return 'oor'
        if trunc:
            return 'ok 0'
        if scale > 0:
            text = ('0' if keep or room == 1 else '') + '.' + '0' * scale
        else:
            return 'ok 0'
        return ('cut ' + text[:room]) if len(text) > room else 'ok ' + text
    mag = abs(v)
    whole = int(mag)
    if scale > 0:
        frac = format(mag - whole, 'f').split('.')[1] if mag != whole else ''
        frac = (frac + '0' * scale)[:scale]
        head = str(whole) if whole else ''
        required = (1 if negative else 0) + len(head)
        head = head or ('0' if keep else '')
        text = ('-' if negative else '') + head + '.' + frac
    else:
        text = ('-' if negative else '') + str(whole)
        required = len(text)
    if room < required:
        return 'oor'
    if len(text) <= room:
        return 'ok ' + text
    # The cut falls in the fraction: room for just the sign, the whole
    # digits and one more leaves that one out, so the point ends a cut text
    # only after a kept leading 0 of a value below 1.
    return 'cut ' + text[:room - 1 if room == required + 1 else room]


def numeric_struct(line):
    """A SQL_NUMERIC_STRUCT (sign byte, application scale, magnitude) into
    text, the eight integers, NUMERIC(p,s) with the application's precision,
    DECIMAL(p,s), DOUBLE, BIT and a DAY interval of a leading precision."""
    sign, scale, mag, room, keep, trunc, p, s, sp, leading = [int(x) for x in line.split(' ')]
    negative = sign != 1 and mag != 0
    v = Decimal(-mag if negative else mag).scaleb(-scale)
    out = [struct_text(v, scale, negative, room, keep, trunc)]
    whole = int(v.to_integral_value(rounding=ROUND_DOWN))
    for lo, hi in INT_KINDS:
        if whole > hi:
            out.append('above')
        elif whole < lo:
            out.append('below')
        else:
            out.append(('fract ' if v != whole else 'ok ') + str(whole))
    side = 'below' if negative else 'above'
    for exact in ('numeric', 'decimal'):
        q = v.quantize(Decimal(1).scaleb(-s), rounding=ROUND_DOWN) if s != scale else v
        if q != v:
            out.append(side)
        elif exact == 'numeric' and p < sp and p < exact_precision(q, s):
            out.append(side)
        else:
            out.append('ok ' + exact_text(q))
    x = float(v)
    out.append(side if x in (float('inf'), float('-inf')) else 'ok ' + struct.pack('>d', x).hex())
    if negative:
        out.append('below')
    elif v >= 2:
        out.append('above')
    else:
        out.append(('fract ' if v != int(v) else 'ok ') + str(int(v)))
    w = int(abs(v))
    if w > 999999999 or leading < exact_precision(abs(v), scale):
        out.append('overflow')
    else:
        out.append(('fract ' if abs(v) != w else 'ok ') + ('-' if negative else '') + str(w))
    return ';'.join(out)


def approx_exact(line):
    """A float (digits 9) or double (17) into NUMERIC(p,s): its exact binary
    value kept to that many significant digits (half up), cut to the scale;
    too many digits for p is out of range by sign, dropped digits a cut."""
    digits, bits, p, s = line.split(' ')
    digits, p, s = int(digits), int(p), int(s)
    x = struct.unpack('>d', bytes.fromhex(bits))[0]
    d = Decimal(x)
    negative = x < 0 or (x == 0 and str(x).startswith('-'))
    if d != 0:
        exp = d.adjusted() - digits + 1
        d = d.quantize(Decimal(1).scaleb(exp), rounding=ROUND_HALF_UP)
    q = d.quantize(Decimal(1).scaleb(-s), rounding=ROUND_DOWN)
    if exact_precision(q, s) > p:
        return 'below' if negative else 'above'
    return ('fract ' if q != d else 'ok ') + exact_text(q)


DAY_TIME_UNITS = {'DAY': 86400, 'HOUR': 3600, 'MINUTE': 60, 'SECOND': 1}
YEAR_MONTH_UNITS = {'YEAR': 12, 'MONTH': 1}


def interval_units(kind):
    """The units of an interval type's fields, leading first."""
    names = kind.split('_TO_')
    table = YEAR_MONTH_UNITS if names[0] in YEAR_MONTH_UNITS else DAY_TIME_UNITS
    order = list(table)
    first, last = order.index(names[0]), order.index(names[-1])
    return table, [table[n] for n in order[first:last + 1]]


def rescale_fraction(fraction, d, e, posts):
    if d < 0 or e < 0:
        posts.add('22015/2')
        return 0
    if d == 0:
        if fraction:
            posts.add('22015/2')
        return 0
    if e == 0 and fraction:
        posts.add('22015/2')
        return 0
    if d > e:
        k = 10 ** min(d - e, 19)
        if fraction % k:
            posts.add('22015/2')
            return 0
        return fraction // k
    product = fraction * 10 ** min(e - d, 19)
    if product > 0xFFFFFFFF:
        posts.add('22015/2')
        return 0
    return product


def interval_pair(line):
    """A C interval of one type into a SQL interval of its family: the
    target's fields, its sign and the set of results posted."""
    parts = line.split(' ')
    source, target = parts[0], parts[1]
    negative = parts[2] == '1'
    values = [int(x) for x in parts[3:8]]
    d, e, lead = int(parts[8]), int(parts[9]), int(parts[10])
    table, src_units = interval_units(source)
    _, dst_units = interval_units(target)
    # The structure's field of each unit, in the order of the unit table.
    by_unit = dict(zip(table.values(), values))
    src = {u: by_unit[u] for u in src_units}
    seconds_src = table is DAY_TIME_UNITS and src_units[-1] == 1
    seconds_dst = table is DAY_TIME_UNITS and dst_units[-1] == 1
    fraction = values[4] if seconds_src else 0
    posts = set()
    dst = {u: 0 for u in dst_units}
    a, z, b = dst_units[0], dst_units[-1], src_units[0]
    if b > a:
        count = sum(v * (u // a) for u, v in src.items() if u >= a)
        if count > 0xFFFFFFFF or len(str(count)) > lead:
            posts.add('22015/2')
            count = 0
        dst[a] = count
        for u in dst_units[1:]:
            dst[u] = src.get(u, 0)
    elif b == a:
        for u in dst_units:
            dst[u] = src.get(u, 0)
    else:
        rest = src[b]
        for u in dst_units:
            if u > b:
                dst[u], rest = divmod(rest * b, u)[0], (rest * b) % u // b
            elif u == b:
                dst[u] = rest
                rest = 0
            else:
                dst[u] = src.get(u, 0)
        if rest:
            posts.add('22015/2')
    # The leading field was folded, copied or split above.
    for u, v in src.items():
        if u != b and u < z and v:
            posts.add('22015/2')
    if seconds_src and not seconds_dst and fraction:
        posts.add('22015/2')
    out_fraction = rescale_fraction(fraction, d, e, posts) if seconds_src and seconds_dst else 0
    if len(str(dst[a])) > lead:
        posts.add('22015/1' if negative else '22015/0')
    fields = [str(dst[u]) for u in dst_units] + ([str(out_fraction)] if seconds_dst else [])
    return ' '.join(fields) + (' -' if negative else ' +') + ' ' + (','.join(sorted(posts)) or '-')


def exact_text(d):
    text = format(d, 'f')
    if text.startswith('-') and d == 0:
        text = text[1:]
    return text


def plain(text):
    d = parse_decimal(text)
    return 'invalid' if d is None else 'ok ' + exact_text(d)


def double(text):
    return repr(float(text))


FLT_MAX = struct.unpack('f', bytes.fromhex('ffff7f7f'))[0]


def nearest_float32(d):
    """The float nearest the decimal d (ties to even), rounded once from d:
    a double rounded again to float would round twice. Beyond the largest
    float: an infinity. Zero keeps d's sign."""
    from fractions import Fraction
    negative = d.is_signed()
    a = abs(Fraction(d))
    if a == 0:
        return -0.0 if negative else 0.0
    e = a.numerator.bit_length() - a.denominator.bit_length()
    if a < Fraction(2) ** e:
        e -= 1
    unit = max(e - 23, -149)
    scaled = a / Fraction(2) ** unit
    n = scaled.numerator // scaled.denominator
    rest = scaled - n
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and n % 2 == 1):
        n += 1
    value = Fraction(n) * Fraction(2) ** unit
    x = float('inf') if value > Fraction(FLT_MAX) else float(value)
    return -x if negative else x


def approx_target(line):
    """Text into REAL (4) or DOUBLE (8): the value rounded once to a double,
    or for REAL once to a float; subnormals kept and zero of the text's sign;
    beyond the largest finite value (by the text's magnitude) out of range by
    the text's sign. The value is given as the big-endian bytes of the double
    (a REAL widened)."""
    width, text = line.split(' ', 1)
    d = parse_decimal(text)
    if d is None:
        return 'invalid'
    x = float(d)
    largest = FLT_MAX if width == '4' else sys.float_info.max
    if abs(x) > largest:
        return 'below' if text.strip(' ').startswith('-') else 'above'
    if width == '4':
        x = nearest_float32(d)
    return 'ok ' + struct.pack('>d', x).hex()


def exponent_text(out):
    """printf's %g text with the exponent widened to three digits."""
    if 'e' not in out:
        return out
    mantissa, exp = out.split('e')
    sign, num = exp[0], exp[1:]
    return mantissa.rstrip('.') + 'e' + sign + num.rjust(3, '0')


def approx_text(line):
    digits, text = line.split(' ', 1)
    digits = int(digits)
    x = float(text)
    if digits == 7:
        x = struct.unpack('f', struct.pack('f', x))[0]
    mag = abs(x)
    if mag > 2147483647 or (mag < 10.0 ** -digits and x != 0):
        return exponent_text('%.*g' % (digits, x))
    whole = int(mag)
    exact = Decimal(x)
    if whole:
        decimals = max(digits - len(str(whole)), 0)
    else:
        # Below 1 the budget counts the digits after the leading zeros.
        decimals = digits - 1 - min(exact.adjusted(), 0)
        decimals = min(decimals, 2 * digits - 1)
    unit = Decimal(1).scaleb(-decimals)
    down = exact.quantize(unit, rounding=ROUND_DOWN)
    rest = abs(exact - down) / unit
    if rest == Decimal('0.5'):
        # A tie goes to the even last digit, or up when the kept fraction
        # digits are all zero.
        kept = format(abs(down), 'f').split('.')[1] if '.' in format(down, 'f') else ''
        last = int(format(abs(down), 'f').replace('.', '')[-1])
        up = kept.strip('0') == '' or last % 2 == 1
        candidates = [down + (unit if x > 0 else -unit) if up else down]
    elif abs(rest - Decimal('0.5')) < Decimal('0.2'):
        # The formatter scales in binary floating point: this close to a tie
        # either neighbour is its answer.
        candidates = [down, down + (unit if x > 0 else -unit)]
    else:
        candidates = [exact.quantize(unit, rounding=ROUND_HALF_EVEN)]
    texts = [fixed_text(c) for c in candidates]
    if whole == 0:
        # Longer than the longest exponent form: the exponent form.
        texts = [t if len(t) <= digits + 7 else exponent_text('%.*g' % (digits, x))
                 for t in texts]
    return '|'.join(texts)


def fixed_text(q):
    out = format(q, 'f')
    if '.' in out:
        out = out.rstrip('0').rstrip('.')
    if out in ('-0', ''):
        out = '0'
    return out


MODES = {'integer': integer, 'numeric': numeric, 'decimal': decimal,
         'numeric_struct': numeric_struct, 'approx_exact': approx_exact,
         'interval_pair': interval_pair, 'plain': plain, 'double': double,
         'approx_text': approx_text,
         'approx_target': approx_target}


def main():
    mode, source, target = sys.argv[1:4]
    with open(source, encoding='latin-1') as f, open(target, 'w') as out:
        for line in f:
            out.write(MODES[mode](line.rstrip('\n')) + '\n')


if __name__ == '__main__':
    main()
