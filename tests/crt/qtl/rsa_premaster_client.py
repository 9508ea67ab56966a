#!/usr/bin/env python3
"""A TLS 1.2 client of one suite (TLS_RSA_WITH_AES_128_CBC_SHA) in the
standard library only, for the RSA key transport checks: it puts the version
given by --premaster-version into its premaster secret, sends its Finished
and prints what the server answered:

  server-hello-done      the server's first flight arrived
  sent-finished          ClientKeyExchange, ChangeCipherSpec and Finished went out
  server-finished        the server answered with ChangeCipherSpec and Finished
  alert LEVEL DESC       the server sent this alert instead
  closed                 the server closed the connection without a word
"""
import argparse
import hashlib
import hmac
import os
import socket
import struct
import sys

# AES-128 encryption (FIPS-197), enough for the client's CBC records.


def _rotl8(x, s):
    return ((x << s) | (x >> (8 - s))) & 0xFF


def _make_sbox():
    sbox = [0] * 256
    p = q = 1
    while True:
        p = (p ^ (p << 1) ^ (0x1B if p & 0x80 else 0)) & 0xFF
        q ^= q << 1
        q ^= q << 2
        q ^= q << 4
        q &= 0xFF
        if q & 0x80:
            q ^= 0x09
        sbox[p] = q ^ _rotl8(q, 1) ^ _rotl8(q, 2) ^ _rotl8(q, 3) ^ _rotl8(q, 4) ^ 0x63
        if p == 1:
            break
    sbox[0] = 0x63
    return sbox


SBOX = _make_sbox()


def _xtime(a):
    return ((a << 1) ^ 0x1B) & 0xFF if a & 0x80 else a << 1


def aes128_round_keys(key):
    words = [list(key[i:i + 4]) for i in range(0, 16, 4)]
    rcon = 1
    for i in range(4, 44):
        t = list(words[i - 1])
        if i % 4 == 0:
            t = [SBOX[b] for b in t[1:] + t[:1]]
            t[0] ^= rcon
            rcon = _xtime(rcon)
        words.append([a ^ b for a, b in zip(words[i - 4], t)])
    return [sum(words[r * 4:r * 4 + 4], []) for r in range(11)]


def aes128_encrypt_block(round_keys, block):
    s = [a ^ b for a, b in zip(block, round_keys[0])]
    for rnd in range(1, 11):
        s = [SBOX[b] for b in s]
        s = [s[r + 4 * ((c + r) % 4)] for c in range(4) for r in range(4)]
        if rnd != 10:
            mixed = []
            for c in range(4):
                a = s[4 * c:4 * c + 4]
                mixed += [
                    _xtime(a[0]) ^ _xtime(a[1]) ^ a[1] ^ a[2] ^ a[3],
                    a[0] ^ _xtime(a[1]) ^ _xtime(a[2]) ^ a[2] ^ a[3],
                    a[0] ^ a[1] ^ _xtime(a[2]) ^ _xtime(a[3]) ^ a[3],
                    _xtime(a[0]) ^ a[0] ^ a[1] ^ a[2] ^ _xtime(a[3]),
                ]
            s = mixed
        s = [a ^ b for a, b in zip(s, round_keys[rnd])]
    return bytes(s)


_KAT = aes128_encrypt_block(aes128_round_keys(bytes(range(16))), bytes.fromhex("00112233445566778899aabbccddeeff"))
assert _KAT.hex() == "69c4e0d86a7b0430d8cdb78070b4c55a", "AES self-test failed"

# TLS 1.2 pieces.


def prf(secret, label, seed, length):
    out, a = b"", label + seed
    while len(out) < length:
        a = hmac.new(secret, a, hashlib.sha256).digest()
        out += hmac.new(secret, a + label + seed, hashlib.sha256).digest()
    return out[:length]


def der_items(data):
    """The (tag, body) items of a DER sequence body."""
    items, i = [], 0
    while i < len(data):
        tag, length = data[i], data[i + 1]
        i += 2
        if length & 0x80:
            n = length & 0x7F
            length = int.from_bytes(data[i:i + n], "big")
            i += n
        items.append((tag, data[i:i + length]))
        i += length
    return items


def rsa_public_key(cert):
    tbs = der_items(der_items(cert)[0][1])[0][1]
    fields = der_items(tbs)
    if fields[0][0] == 0xA0:  # explicit version
        fields = fields[1:]
    spki = der_items(fields[5][1])
    key = der_items(der_items(spki[1][1][1:])[0][1])  # the BIT STRING's unused-bits byte first
    return int.from_bytes(key[0][1], "big"), int.from_bytes(key[1][1], "big")


def rsa_encrypt(n, e, message):
    k = (n.bit_length() + 7) // 8
    padding = b""
    while len(padding) < k - 3 - len(message):
        padding += bytes(b for b in os.urandom(k) if b != 0)
    block = b"\x00\x02" + padding[:k - 3 - len(message)] + b"\x00" + message
    return pow(int.from_bytes(block, "big"), e, n).to_bytes(k, "big")


def handshake(msg_type, body):
    return bytes([msg_type]) + len(body).to_bytes(3, "big") + body


def record(content_type, body):
    return bytes([content_type, 3, 3]) + struct.pack(">H", len(body)) + body


def read_exact(sock, n):
    out = b""
    while len(out) < n:
        chunk = sock.recv(n - len(out))
        if not chunk:
            return None
        out += chunk
    return out


def read_record(sock):
    header = read_exact(sock, 5)
    if header is None:
        return None, None
    body = read_exact(sock, struct.unpack(">H", header[3:5])[0])
    return header[0], body


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--premaster-version", default="0303")
    args = parser.parse_args()
    sock = socket.create_connection(("127.0.0.1", args.port), timeout=60)

    client_random = os.urandom(32)
    suites = struct.pack(">HH", 0x002F, 0x00FF)
    hello = handshake(1, b"\x03\x03" + client_random + b"\x00" + struct.pack(">H", len(suites)) + suites + b"\x01\x00")
    transcript = hello
    sock.sendall(record(22, hello))

    pending, messages = b"", []
    while not messages or messages[-1][0] != 14:
        content_type, body = read_record(sock)
        if content_type is None:
            print("closed")
            return 0
        if content_type == 21:
            print("alert %d %d" % (body[0], body[1]))
            return 0
        pending += body
        while len(pending) >= 4 and len(pending) >= 4 + int.from_bytes(pending[1:4], "big"):
            size = 4 + int.from_bytes(pending[1:4], "big")
            messages.append((pending[0], pending[4:size]))
            transcript += pending[:size]
            pending = pending[size:]
    print("server-hello-done", flush=True)
    server_hello = dict(messages)[2]
    server_random = server_hello[2:34]
    certs = dict(messages)[11]
    first = certs[3:6]
    n, e = rsa_public_key(certs[6:6 + int.from_bytes(first, "big")])

    premaster = bytes.fromhex(args.premaster_version) + os.urandom(46)
    encrypted = rsa_encrypt(n, e, premaster)
    key_exchange = handshake(16, struct.pack(">H", len(encrypted)) + encrypted)
    transcript += key_exchange
    master = prf(premaster, b"master secret", client_random + server_random, 48)
    keys = prf(master, b"key expansion", server_random + client_random, 72)
    mac_key, enc_key = keys[0:20], keys[40:56]
    verify = prf(master, b"client finished", hashlib.sha256(transcript).digest(), 12)
    finished = handshake(20, verify)

    mac = hmac.new(mac_key, struct.pack(">QBBBH", 0, 22, 3, 3, len(finished)) + finished, hashlib.sha1).digest()
    plain = finished + mac
    pad = (16 - (len(plain) + 1) % 16) % 16
    plain += bytes([pad]) * (pad + 1)
    round_keys = aes128_round_keys(enc_key)
    iv = os.urandom(16)
    previous, cipher = iv, b""
    for i in range(0, len(plain), 16):
        previous = aes128_encrypt_block(round_keys, bytes(a ^ b for a, b in zip(plain[i:i + 16], previous)))
        cipher += previous
    sock.sendall(record(22, key_exchange) + record(20, b"\x01") + record(22, iv + cipher))
    print("sent-finished", flush=True)

    seen_ccs = False
    while True:
        content_type, body = read_record(sock)
        if content_type is None:
            print("closed")
            return 0
        if content_type == 21:
            print("alert %d %d" % (body[0], body[1]))
            return 0
        if content_type == 20:
            seen_ccs = True
        elif content_type == 22 and seen_ccs:
            print("server-finished")
            return 0


if __name__ == "__main__":
    sys.exit(main())
