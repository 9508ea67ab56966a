#!/usr/bin/env python3
"""Independent driver-ID file writer for the tests: derives key and IV by the
EVP_BytesToKey rule (SHA-1, 5 rounds) with hashlib and enciphers with the
openssl command.

    did_oracle.py <pass phrase> <salt hex> <plain file> <out file> [nopad]
"""
import hashlib
import subprocess
import sys


def bytes_to_key(data, salt, rounds, key_len=32, iv_len=16):
    out = b""
    block = b""
    while len(out) < key_len + iv_len:
        block = hashlib.sha1(block + data + salt).digest()
        for _ in range(rounds - 1):
            block = hashlib.sha1(block).digest()
        out += block
    return out[:key_len], out[key_len:key_len + iv_len]


def main():
    phrase, salt_hex, plain, out = sys.argv[1:5]
    key, iv = bytes_to_key(phrase.encode("ascii"), bytes.fromhex(salt_hex), 5)
    cmd = ["openssl", "enc", "-aes-256-cbc", "-K", key.hex(), "-iv", iv.hex(),
           "-in", plain, "-out", out]
    if len(sys.argv) > 5 and sys.argv[5] == "nopad":
        cmd.append("-nopad")
    subprocess.run(cmd, check=True)


if __name__ == "__main__":
    main()
