#!/usr/bin/env python3
"""Reference CTR_DRBG (SP 800-90A, AES-128, no derivation function, prediction
resistance) with AES from `openssl enc -aes-128-ecb -nopad`.

Usage: ctr_drbg.py PERSONALISATION_HEX SEED_HEX MIX_HEX[,MIX_HEX...] LEN[,LEN...]
Prints the hex of each generated output, one per line; each generate call
consumes the next mix input.
"""
import subprocess
import sys

KEY_LEN = 16
SEED_LEN = 32


def aes_ecb(key, data):
    return subprocess.run(
        ["openssl", "enc", "-aes-128-ecb", "-nopad", "-K", key.hex()],
        input=data, stdout=subprocess.PIPE, check=True).stdout


def inc(v):
    return ((int.from_bytes(v, "big") + 1) % (1 << 128)).to_bytes(16, "big")


def blocks(key, v, n):
    counters = b""
    while len(counters) < n:
        v = inc(v)
        counters += v
    return aes_ecb(key, counters)[:n], v


def update(provided, key, v):
    temp, v = blocks(key, v, SEED_LEN)
    temp = bytes(a ^ b for a, b in zip(temp, provided))
    return temp[:KEY_LEN], temp[KEY_LEN:]


def main():
    ps = bytes.fromhex(sys.argv[1])[:SEED_LEN].ljust(SEED_LEN, b"\0")
    seed = bytes.fromhex(sys.argv[2])
    mixes = [bytes.fromhex(m) for m in sys.argv[3].split(",")]
    lengths = [int(n) for n in sys.argv[4].split(",")]
    key, v = bytes(KEY_LEN), bytes(16)
    key, v = update(bytes(a ^ b for a, b in zip(seed, ps)), key, v)
    for mix, n in zip(mixes, lengths):
        key, v = update(mix, key, v)
        out = b""
        if n:
            out, v = blocks(key, v, n)
        key, v = update(bytes(SEED_LEN), key, v)
        print(out.hex())


main()
