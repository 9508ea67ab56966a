#!/usr/bin/env python3
"""Reference encoder and checker of event-stream messages (standard library only).

  event_stream_ref.py encode SPEC OUTDIR   writes OUTDIR/NAME.bin for every message of SPEC
  event_stream_ref.py check BIN JSON       decodes BIN and compares it with the debug text in JSON

SPEC lines:
  message NAME
  header NAMEHEX TYPE VALUE   VALUE: '-' for types 0 and 1, decimal for 2 to 5 and 8, hex for 6, 7 and 9 ('-': empty)
  payload HEX | payload_pattern COUNT
  end
"""
import base64
import json
import struct
import sys
import zlib

FIXED = {2: '>b', 3: '>h', 4: '>i', 5: '>q', 8: '>q'}


def pattern(count):
    # The same bytes the tests make: (i * 7) mod 251.
    unit = bytes((i * 7) % 251 for i in range(251))
    return (unit * (count // 251 + 1))[:count]


def encode_header(name, htype, value):
    out = bytes([len(name)]) + name + bytes([htype])
    if htype in (0, 1):
        return out
    if htype in FIXED:
        return out + struct.pack(FIXED[htype], int(value))
    raw = b'' if value == '-' else bytes.fromhex(value)
    if htype == 9:
        assert len(raw) == 16
        return out + raw
    return out + struct.pack('>H', len(raw)) + raw


def encode_message(headers, payload):
    total = 12 + len(headers) + len(payload) + 4
    prelude = struct.pack('>II', total, len(headers))
    prelude += struct.pack('>I', zlib.crc32(prelude))
    body = prelude + headers + payload
    return body + struct.pack('>I', zlib.crc32(body))


def encode(cases_path, outdir):
    name, headers, payload = None, b'', b''
    for line in open(cases_path):
        parts = line.split()
        if not parts:
            continue
        if parts[0] == 'message':
            name, headers, payload = parts[1], b'', b''
        elif parts[0] == 'header':
            headers += encode_header(bytes.fromhex(parts[1]) if parts[1] != '-' else b'', int(parts[2]), parts[3])
        elif parts[0] == 'payload':
            payload = bytes.fromhex(parts[1]) if len(parts) > 1 else b''
        elif parts[0] == 'payload_pattern':
            payload = pattern(int(parts[1]))
        elif parts[0] == 'end':
            with open('%s/%s.bin' % (outdir, name), 'wb') as f:
                f.write(encode_message(headers, payload))


def signed32(v):
    return struct.unpack('>i', struct.pack('>I', v))[0]


def decode(data):
    total, headers_len, prelude_crc = struct.unpack('>III', data[:12])
    pos, end, headers = 12, 12 + headers_len, []
    while pos < end:
        nlen = data[pos]
        name = data[pos + 1:pos + 1 + nlen]
        pos += 1 + nlen
        htype = data[pos]
        pos += 1
        if htype == 0:
            value = True
        elif htype == 1:
            value = False
        elif htype in FIXED:
            size = struct.calcsize(FIXED[htype])
            value = struct.unpack(FIXED[htype], data[pos:pos + size])[0]
            pos += size
        elif htype == 9:
            value = base64.b64encode(data[pos:pos + 16]).decode()
            pos += 16
        else:
            (vlen,) = struct.unpack('>H', data[pos:pos + 2])
            value = base64.b64encode(data[pos + 2:pos + 2 + vlen]).decode()
            pos += 2 + vlen
        headers.append({'name': name.decode('latin-1'), 'type': htype, 'value': value})
    return {
        'total_length': signed32(total),
        'headers_length': signed32(headers_len),
        'prelude_crc': signed32(prelude_crc),
        'headers': headers,
        'payload': base64.b64encode(data[end:total - 4]).decode(),
        'message_crc': signed32(struct.unpack('>I', data[total - 4:total])[0]),
    }


def check(bin_path, json_path):
    expected = decode(open(bin_path, 'rb').read())
    actual = json.load(open(json_path))
    # Compared as text: keeps key order and tells true from 1.
    if json.dumps(actual) != json.dumps(expected):
        print('mismatch\nexpected %s\nactual   %s' % (json.dumps(expected), json.dumps(actual)))
        return 1
    print('ok')
    return 0


if __name__ == '__main__':
    if sys.argv[1] == 'encode':
        encode(sys.argv[2], sys.argv[3])
    else:
        sys.exit(check(sys.argv[2], sys.argv[3]))
