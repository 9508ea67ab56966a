"""Scripted HTTP proxy for the proxy tests, on a free loopback port printed
with the process id on the first line of stdout. Every request it receives
is reported as one line "REQ <connection> <request line> | <Proxy-Authorization>".

record:   answers every request with 200 and its request line as the body.
adaptive: replays the 407 sequence of an adaptive strategy: connection 1
          (no credentials) and 2 (Negotiate) get 407 and a close; connection 3
          (NTLM credential) gets 407 with the challenge "NTLM challenge-3" and
          stays open; the next CONNECT on it must carry the answer to the
          challenge and gets 200, after which the tunnel answers any request
          with 200 "tunnel".
refuse:   answers every CONNECT with 502.
relay N:  answers CONNECT with 200 and then relays bytes to 127.0.0.1:N."""
import socket
import sys
import threading

mode = sys.argv[1]
lock = threading.Lock()
counter = [0]


def report(text):
    with lock:
        sys.stdout.write(text + "\n")
        sys.stdout.flush()


def read_head(f):
    line = f.readline()
    if not line:
        return None, {}
    headers = {}
    while True:
        h = f.readline()
        if h in (b"\r\n", b"\n", b""):
            break
        name, _, value = h.decode().partition(":")
        headers[name.strip().lower()] = value.strip()
    return line.decode().rstrip("\r\n"), headers


def answer(conn, status, body=b"", extra=()):
    head = "HTTP/1.1 %s\r\nContent-Length: %d\r\n" % (status, len(body))
    for h in extra:
        head += h + "\r\n"
    conn.sendall(head.encode() + b"\r\n" + body)


def pump(src, dst):
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            dst.sendall(data)
    except OSError:
        pass
    for s in (src, dst):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def relay(conn, f, index):
    line, headers = read_head(f)
    if line is None:
        return
    report("REQ %d %s | %s" % (index, line, headers.get("proxy-authorization", "")))
    origin = socket.create_connection(("127.0.0.1", int(sys.argv[2])))
    conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
    # The client waits for the 200 before it sends more, so nothing is buffered.
    threading.Thread(target=pump, args=(origin, conn), daemon=True).start()
    pump(conn, origin)


def serve(conn, index):
    f = conn.makefile("rb")
    if mode == "relay":
        relay(conn, f, index)
        return
    tunnel = False
    while True:
        line, headers = read_head(f)
        if line is None:
            break
        length = int(headers.get("content-length", "0"))
        if length:
            f.read(length)
        report("REQ %d %s | %s" % (index, line, headers.get("proxy-authorization", "")))
        if mode == "record" or tunnel:
            answer(conn, "200 OK", line.encode() if mode == "record" else b"tunnel")
            continue
        auth = headers.get("proxy-authorization", "")
        if mode == "refuse":
            answer(conn, "502 Bad Gateway")
            continue
        if index < 3:
            answer(conn, "407 Proxy Authentication Required", extra=("Proxy-Authenticate: Negotiate", "Connection: close"))
            break
        if auth == "NTLM credential-token":
            answer(conn, "407 Proxy Authentication Required", extra=("Proxy-Authenticate: NTLM challenge-3",))
        elif auth == "NTLM response-to-NTLM challenge-3":
            answer(conn, "200 Connection established")
            tunnel = True
        else:
            answer(conn, "407 Proxy Authentication Required", extra=("Connection: close",))
            break
    conn.close()


listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(8)
print(listener.getsockname()[1], __import__("os").getpid(), flush=True)
while True:
    c, _ = listener.accept()
    counter[0] += 1
    threading.Thread(target=serve, args=(c, counter[0]), daemon=True).start()
