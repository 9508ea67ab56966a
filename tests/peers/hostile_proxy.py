#!/usr/bin/env python3
"""A small HTTP CONNECT proxy that misbehaves on purpose (standard library only).

    hostile_proxy.py --port-file FILE --target HOST:PORT --modes MODE[,MODE...]
                     [--record FILE] [--timeout SEC]

Each accepted connection takes the next mode of the list (the last one repeats):

  tunnel      reads the request head, answers "HTTP/1.1 200 Connection established"
              and relays bytes to and from --target
  reply:HEX   answers with these bytes instead, then relays the same way
  hugeheader  answers "HTTP/1.1 200 OK" with a header line of 100 KiB, then relays
  silent      reads the request head and never answers
  blackhole   (as the only mode) never completes a TCP handshake: the listen queue is
              filled by the proxy itself, so the kernel drops further SYNs

Every request head received is appended to --record. The listening port is written to
--port-file once the socket listens; the proxy ends after --timeout seconds.
"""
import argparse
import os
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from startup_gateway import pump  # noqa: E402  (relays one direction, then shuts both)


def read_head(sock):
    head = b""
    while b"\r\n\r\n" not in head and len(head) < 65536:
        chunk = sock.recv(1)
        if not chunk:
            break
        head += chunk
    return head


def serve(conn, mode, target, record, lock, keep):
    head = read_head(conn)
    with lock:
        if record:
            with open(record, "ab") as f:
                f.write(head)
    if mode == "silent":
        keep.append(conn)
        return
    answer = b"HTTP/1.1 200 Connection established\r\n\r\n"
    if mode.startswith("reply:"):
        answer = bytes.fromhex(mode[len("reply:"):])
    elif mode == "hugeheader":
        answer = b"HTTP/1.1 200 OK\r\nX-Pad: " + b"a" * (100 * 1024) + b"\r\n\r\n"
    try:
        conn.sendall(answer)
        up = socket.create_connection(target)
    except OSError:
        conn.close()
        return
    threading.Thread(target=pump, args=(conn, up), daemon=True).start()
    threading.Thread(target=pump, args=(up, conn), daemon=True).start()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port-file", required=True)
    ap.add_argument("--target", default="127.0.0.1:1")
    ap.add_argument("--modes", default="tunnel")
    ap.add_argument("--record")
    ap.add_argument("--timeout", type=float, default=30.0)
    args = ap.parse_args()
    host, port = args.target.rsplit(":", 1)
    target = (host, int(port))
    modes = args.modes.split(",")

    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    keep = []
    if modes == ["blackhole"]:
        srv.listen(0)
        for _ in range(4):
            c = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            c.setblocking(False)
            try:
                c.connect(srv.getsockname())
            except BlockingIOError:
                pass
            keep.append(c)
        time.sleep(0.2)
    else:
        srv.listen(16)
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(srv.getsockname()[1]))
    os.rename(tmp, args.port_file)

    end = time.time() + args.timeout
    if modes == ["blackhole"]:
        time.sleep(args.timeout)
        return 0
    lock = threading.Lock()
    n = 0
    while time.time() < end:
        srv.settimeout(max(0.1, end - time.time()))
        try:
            conn, _ = srv.accept()
        except socket.timeout:
            break
        mode = modes[min(n, len(modes) - 1)]
        n += 1
        threading.Thread(target=serve, args=(conn, mode, target, args.record, lock, keep), daemon=True).start()
    return 0


if __name__ == "__main__":
    sys.exit(main())
