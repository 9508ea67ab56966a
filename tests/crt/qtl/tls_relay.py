#!/usr/bin/env python3
"""A TLS record relay on loopback that damages one Finished record (standard library only).

    tls_relay.py --port-file FILE --target PORT --flip client|server [--timeout SEC]

Relays one connection to 127.0.0.1:PORT record by record. In the direction named by
--flip, the first record after that side's ChangeCipherSpec (its Finished, encrypted)
gets its last byte flipped. The listening port is written to --port-file once the
socket listens; the relay ends after --timeout seconds.
"""
import argparse
import os
import socket
import threading


def read_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def relay(src, dst, damage):
    seen_ccs = False
    flipped = False
    try:
        while True:
            header = read_exact(src, 5)
            if header is None:
                break
            body = read_exact(src, int.from_bytes(header[3:5], "big"))
            if body is None:
                break
            if damage and seen_ccs and not flipped and header[0] in (22, 23) and body:
                body = body[:-1] + bytes([body[-1] ^ 0x01])
                flipped = True
            if header[0] == 20:
                seen_ccs = True
            dst.sendall(header + body)
    except OSError:
        pass
    for s in (src, dst):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--target", type=int, required=True)
    parser.add_argument("--flip", choices=("client", "server"), required=True)
    parser.add_argument("--timeout", type=float, default=60.0)
    args = parser.parse_args()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(args.timeout)
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(listener.getsockname()[1]))
    os.rename(tmp, args.port_file)
    client, _ = listener.accept()
    server = socket.create_connection(("127.0.0.1", args.target), timeout=args.timeout)
    client.settimeout(args.timeout)
    threads = [
        threading.Thread(target=relay, args=(client, server, args.flip == "client")),
        threading.Thread(target=relay, args=(server, client, args.flip == "server")),
    ]
    for t in threads:
        t.start()
    for t in threads:
        t.join(args.timeout)


if __name__ == "__main__":
    main()
