#!/usr/bin/env python3
"""One TLS connection on loopback; records what the client asked for.

Usage: tls_sni_alpn_server.py CERT KEY PORT_FILE RESULT_FILE [halfclose]

Writes the bound port to PORT_FILE, accepts one connection, reads the ALPN
names offered in the ClientHello (peeked before the handshake), completes the
handshake preferring "h2" and writes to RESULT_FILE:
  sni=<server name>
  offered=<names joined by ';'>
  selected=<protocol chosen>
then waits for the client to close. With "halfclose" it instead ends its
TCP write side right after the handshake (no closing alert), counts the raw
bytes the client still sends until it closes, adds
  after_close=<count>
and only then writes RESULT_FILE.
"""
import os
import socket
import ssl
import struct
import sys
import time


def offered_alpn(hello):
    """The ALPN names of a ClientHello record (bytes of the first record)."""
    body = hello[5:]
    if len(body) < 4 or body[0] != 1:
        return []
    p = 4 + 2 + 32
    p += 1 + body[p]                                     # session id
    p += 2 + struct.unpack_from("!H", body, p)[0]        # cipher suites
    p += 1 + body[p]                                     # compression
    end = p + 2 + struct.unpack_from("!H", body, p)[0]
    p += 2
    while p + 4 <= end:
        kind, size = struct.unpack_from("!HH", body, p)
        p += 4
        if kind == 16:
            names, q = [], p + 2
            while q < p + size:
                n = body[q]
                names.append(body[q + 1:q + 1 + n].decode("ascii", "replace"))
                q += 1 + n
            return names
        p += size
    return []


def main():
    cert, key, port_file, result_file = sys.argv[1:5]
    half_close = sys.argv[5:6] == ["halfclose"]
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    ctx.set_alpn_protocols(["h2", "http/1.1"])
    seen = {}

    def on_sni(sslobj, name, _ctx):
        seen["sni"] = name or ""

    ctx.sni_callback = on_sni
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(60)
    tmp = port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(listener.getsockname()[1]))
    os.rename(tmp, port_file)
    conn, _ = listener.accept()
    conn.settimeout(60)
    # The whole first record, still unread.
    hello = b""
    for _ in range(600):
        hello = conn.recv(16384, socket.MSG_PEEK)
        if len(hello) >= 5 and len(hello) >= 5 + struct.unpack_from("!H", hello, 3)[0]:
            break
        if not hello:
            break
        time.sleep(0.05)
    offered = offered_alpn(hello)
    tls = ctx.wrap_socket(conn, server_side=True)
    lines = ["sni=%s" % seen.get("sni", ""), "offered=%s" % ";".join(offered),
             "selected=%s" % (tls.selected_alpn_protocol() or "")]
    if half_close:
        # Drops the TLS layer: what follows is the raw socket.
        tls.shutdown(socket.SHUT_WR)
        count = 0
        try:
            while True:
                data = tls.recv(4096)
                if not data:
                    break
                count += len(data)
        except OSError:
            pass
        lines.append("after_close=%d" % count)
    tmp = result_file + ".tmp"
    with open(tmp, "w") as f:
        f.write("\n".join(lines) + "\n")
    os.rename(tmp, result_file)
    if not half_close:
        try:
            while tls.recv(4096):
                pass
        except (OSError, ssl.SSLError):
            pass
    tls.close()


if __name__ == "__main__":
    main()
