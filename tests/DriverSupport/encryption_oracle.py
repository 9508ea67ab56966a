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

from did_oracle import bytes_to_key


def main():
    mode, args = sys.argv[1], [bytes.fromhex(a) if i < 3 else a for i, a in enumerate(sys.argv[2:])]
    if mode == "aes":
        key, iv = bytes_to_key(args[0], args[1], 5)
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
