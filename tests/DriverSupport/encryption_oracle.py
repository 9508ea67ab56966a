#!/usr/bin/env python3
"""Independent results for the password-utility tests: hashlib, hmac, base64,
crypt and the openssl command line. Arguments are hex unless noted; the
result is printed as hex (base64 and des print text)."""
import base64
import hashlib
import hmac
import subprocess
import sys
import warnings


def derive(passphrase, salt, rounds=5, key_len=32, iv_len=16):
    # The classic pass-phrase key derivation: SHA-1 chained over the
    # previous block, the pass phrase and the salt, each block hashed
    # 'rounds' times.
    out = b""
    block = b""
    while len(out) < key_len + iv_len:
        block = hashlib.sha1(block + passphrase + salt).digest()
        for _ in range(rounds - 1):
            block = hashlib.sha1(block).digest()
        out += block
    return out[:key_len], out[key_len:key_len + iv_len]


def main():
    mode, args = sys.argv[1], [bytes.fromhex(a) if i < 3 else a for i, a in enumerate(sys.argv[2:])]
    if mode == "aes":
        key, iv = derive(args[0], args[1])
        res = subprocess.run(["openssl", "enc", "-aes-256-cbc", "-nosalt", "-K", key.hex(),
                              "-iv", iv.hex()], input=args[2], capture_output=True, check=True)
        print(res.stdout.hex())
    elif mode == "b64":
        print(base64.b64encode(args[0]).decode())
    elif mode == "md5":
        print(hashlib.md5(args[0]).hexdigest())
    elif mode == "sha1":
        print(hashlib.sha1(args[0]).hexdigest())
    elif mode == "hmac":
        print(hmac.new(args[0], args[1], hashlib.sha256).hexdigest())
    elif mode == "des":
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            import crypt
        print(crypt.crypt(args[0].decode(), args[1].decode()))


main()
