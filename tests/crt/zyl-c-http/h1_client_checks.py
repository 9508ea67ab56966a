"""Client checks against the runtime's HTTP/1.1 server: http.client requests
and a raw pipelined exchange. Usage: h1_client_checks.py PORT MODE."""
import http.client
import socket
import sys

port, mode = int(sys.argv[1]), sys.argv[2]
out = sys.stdout.buffer
if mode == "http.client":
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    conn.request("GET", "/g")
    r = conn.getresponse()
    out.write(b"%d %s %s\n" % (r.status, r.getheader("Content-Length").encode(), r.read()))
    conn.request("HEAD", "/h")
    r = conn.getresponse()
    out.write(b"%d %s %s\n" % (r.status, r.getheader("Content-Length").encode(), r.read()))
    conn.request("POST", "/c", body=iter([b"ab", b"cde"]), encode_chunked=True)
    r = conn.getresponse()
    out.write(b"%d %s\n" % (r.status, r.read()))
    conn.close()
elif mode == "pipeline":
    s = socket.create_connection(("127.0.0.1", port), timeout=30)
    s.sendall(b"GET /1 HTTP/1.1\r\nHost: x\r\n\r\nPOST /2 HTTP/1.1\r\nContent-Length: 2\r\n\r\nhi"
              b"GET /3 HTTP/1.1\r\nConnection: close\r\n\r\n")
    data = b""
    while True:
        chunk = s.recv(4096)
        if not chunk:
            break
        data += chunk
    out.write(data)
