#!/usr/bin/env python3
"""Integer model of the interval-source functors, for the oracle test.

Reads one case a line and writes one answer a line:
  iv S T neg f1,f2,.. lp      -> interval structure, then "|posts"
  tx S neg f1,f2,.. L F pad B u -> text|length|posts  ("throw" for a field too wide)
  num neg v f F P S           -> p,s,sign,hex|length|posts  (SECOND to SQL_C_NUMERIC)
S and T are the type numbers (SQL intervals 65 to 77, C intervals 21 to 33).
Posts are written as the tests' recording listener does ("-" for none).
"""
import sys

# C interval kind: (interval code, units of the whole fields, has seconds, year-month)
KINDS = {
    21: (3, [86400], False, False),
    22: (8, [86400, 3600], False, False),
    23: (9, [86400, 3600, 60], False, False),
    24: (10, [86400, 3600, 60, 1], True, False),
    25: (4, [3600], False, False),
    26: (11, [3600, 60], False, False),
    27: (12, [3600, 60, 1], True, False),
    28: (5, [60], False, False),
    29: (13, [60, 1], True, False),
    30: (2, [1], False, True),
    31: (6, [1], True, False),
    32: (1, [12], False, True),
    33: (7, [12, 1], False, True),
}
SLOT = {86400: 0, 3600: 1, 60: 2, 1: 3}
SEPARATORS = {21: "", 22: " ", 23: " :", 24: " ::", 25: "", 26: ":", 27: "::", 28: "",
              29: ":", 30: "", 31: "", 32: "", 33: "-"}


def interval(s, t, neg, fields, lp):
    _, sunits, ssec, _ = KINDS[s - 44]
    code, tunits, tsec, ym = KINDS[t]
    whole = fields[:len(sunits)]
    fraction = fields[len(sunits)] if ssec else 0
    duration = sum(f * u for f, u in zip(whole, sunits))
    out = []
    for j, unit in enumerate(tunits):
        above = duration if j == 0 else duration % tunits[j - 1]
        out.append(above // unit)
    dropped = duration % tunits[-1] != 0 or (not tsec and fraction != 0)
    # A field beyond 32 bits cannot be stored: 22015, the fields left 0.
    overflow = any(v > 0xFFFFFFFF for v in out)
    if ym:
        values = [0, 0]
        if not overflow:
            for v, unit in zip(out, tunits):
                values[0 if unit == 12 else 1] = v
    else:
        values = [0, 0, 0, 0, 0]
        if not overflow:
            for v, unit in zip(out, tunits):
                values[SLOT[unit]] = v
            if tsec:
                values[4] = fraction
    text = ",".join(str(x) for x in [code, 1 if neg else 0] + values)
    if overflow:
        posts = "22015/%d" % (1 if neg else 0)
    elif t == 31 and len(str(values[3])) > lp:
        posts = "22015/%d" % (1 if neg else 0)
    elif s == 66 and t in (22, 23, 24) and len(str(values[0])) > lp:
        # DAY TO HOUR into the kinds that lead with its day: the day's digits.
        posts = "22015/%d" % (1 if neg else 0)
    elif dropped:
        posts = "01S07/%d" % (0 if neg else 1)
    else:
        posts = "-"
    return text + "|" + posts


def literal(kind, neg, fields, lead, frac, pad):
    """The interval text, or None when a field is too wide for its slot."""
    _, units, sec, _ = KINDS[kind]
    whole = fields[:len(units)]
    fraction = fields[len(units)] if sec else 0
    digits = str(whole[0])
    if len(digits) > (lead if neg else lead + 1):
        return None
    if sec and frac > 0 and fraction != 0 and len(str(fraction)) > frac:
        return None
    if pad:
        digits = digits.rjust(lead, "0")
    text = ("-" if neg else "") + digits
    for sep, value in zip(SEPARATORS[kind], whole[1:]):
        text += sep + "%02d" % value
    if sec and frac > 0:
        text += "." + str(fraction).rjust(frac, "0")
    return text


def keeps_fields(text, kept):
    """A cut may drop whole fields or fraction digits, never split a field."""
    point = text.find(".")
    if point >= 0 and kept > point:
        return True
    lead_end = 1 if text.startswith("-") else 0
    while lead_end < len(text) and text[lead_end].isdigit():
        lead_end += 1
    if kept < lead_end:
        return False
    return kept >= len(text) or not (text[kept - 1].isdigit() and text[kept].isdigit())


def narrow(text, sec, lead, room):
    """The text into room bytes: (shown, length, posts)."""
    n = len(text)
    if room >= n + 1:
        return text, n, "-"
    if sec and room > lead + 1 and keeps_fields(text, room - 1):
        return text[:room - 1], room - 1, "01S07"
    return "-", n, "22003/2"


def text_case(s, neg, fields, lead, frac, pad, room, unit):
    kind = s - 44
    sec = KINDS[kind][2]
    text = literal(kind, neg, fields, lead, frac if sec else 0, pad)
    if text is None:
        return "throw"
    shown, length, posts = narrow(text, sec, lead, room)
    if unit > 1:
        # The narrow length in code units; the wide text fits with its
        # terminator or is cut to the characters the buffer holds.
        n = length
        length = n * unit
        if room >= (n + 1) * unit:
            shown, posts = text[:n], "-"
        elif sec and room > (lead + 1) * unit and keeps_fields(text, room // unit - 1):
            shown, posts = text[:room // unit - 1], "01S07"
        else:
            shown, posts = "-", "22003/2"
    if posts == "01S07":
        posts = "01S07/%d" % (0 if neg else 1)
    return "%s|%d|%s" % (shown, length, posts)


def numeric_case(neg, v, f, F, P, S):
    side = 1 if neg else 0
    if len(str(v)) > P - S:
        return "-|19|22003/%d" % side
    header = "%d,%d,%d," % (P, S, 0 if neg else 1)
    if f != 0 and (F <= 0 or len(str(f)) > F):
        return header + "00|19|22015/2"
    # The exact value in units of 10^-S, cut toward zero.
    total = v * 10 ** F + f
    if S >= F:
        val, cut = total * 10 ** (S - F), False
    else:
        val, cut = divmod(total, 10 ** (F - S))
        cut = cut != 0
    if val >= 2 ** 128:
        return "-|19|22003/%d" % side
    raw = val.to_bytes(16, "little").rstrip(b"\0") or b"\0"
    posts = "01S07/%d" % (0 if neg else 1) if cut else "-"
    return header + raw.hex().upper() + "|19|" + posts


def main():
    with open(sys.argv[1]) as cases, open(sys.argv[2], "w") as answers:
        for line in cases:
            w = line.split()
            if w[0] == "iv":
                fields = [int(x) for x in w[4].split(",")]
                answers.write(interval(int(w[1]), int(w[2]), w[3] == "1", fields, int(w[5])))
            elif w[0] == "tx":
                fields = [int(x) for x in w[3].split(",")]
                answers.write(text_case(int(w[1]), w[2] == "1", fields, int(w[4]), int(w[5]),
                                        w[6] == "1", int(w[7]), int(w[8])))
            else:
                answers.write(numeric_case(w[1] == "1", *[int(x) for x in w[2:7]]))
            answers.write("\n")


if __name__ == "__main__":
    main()
