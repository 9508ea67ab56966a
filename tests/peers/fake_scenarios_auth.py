"""Authentication scenarios of the fake backend: the service's codes 13 and 14, SCRAM
misbehaviour, unsupported requests and odd answers to the TLS request.

Loaded by fake_backend.py, which provides `scenario` and `Session`.
"""
import base64
import hashlib
import hmac
import os
import struct

SHA256_PASSWORD = "secret13"
IDP_TOKEN = "token-14-abc"
SCRAM_PASSWORD = "scram-pw"


def read_startup_raw(s):
    """Reads one untyped packet; returns (code, body)."""
    (length,) = struct.unpack("!I", s._take(4))
    body = s._take(length - 4)
    (code,) = struct.unpack("!I", body[:4])
    return code, body


def finish_ok(s):
    s.auth_ok()
    s.param("server_version", "15.0")
    s.param("client_encoding", "UTF8")
    s.key()
    s.ready()
    s.wait_close()


def auth_request(s, code, data=b""):
    s.send(b"R", struct.pack("!I", code) + data)


def sha256_request(s, algorithm):
    salt = b"salt-bytes-1234"
    nonce = b"server-nonce-0123456789"
    s.read_startup()
    data = struct.pack("!I", algorithm) + struct.pack("!I", len(salt)) + salt + struct.pack("!I", len(nonce)) + nonce
    auth_request(s, 13, data)
    return salt, nonce


@scenario("auth_sha256")
def auth_sha256(s):
    """Code 13 with SHA-256; checks the client's digest of SHA256_PASSWORD."""
    salt, snonce = sha256_request(s, 0)
    t, body = s.read_msg()
    ok = False
    if t == b"d" and len(body) == 56:
        (n1,) = struct.unpack("!I", body[:4])
        digest = body[4:36]
        (n2,) = struct.unpack("!I", body[36:40])
        cnonce = body[40:56]
        h1 = hashlib.sha256(SHA256_PASSWORD.encode() + salt).digest()
        want = hashlib.sha256(h1 + snonce + cnonce).digest()
        ok = n1 == 32 and n2 == 16 and hmac.compare_digest(digest, want)
    if ok:
        finish_ok(s)
    else:
        s.error("FATAL", "28P01", "password authentication failed for user \"u\"")
        s.wait_close()


for _algo, _name in ((1, "scrypt"), (2, "argon2")):
    def _make(algo):
        def fn(s):
            sha256_request(s, algo)
            s.wait_close()
        return fn
    scenario("auth_sha256_" + _name)(_make(_algo))


@scenario("auth_idp")
def auth_idp(s):
    """Code 14: accepts the token IDP_TOKEN."""
    s.read_startup()
    auth_request(s, 14)
    t, body = s.read_msg()
    if t == b"i" and body == IDP_TOKEN.encode() + b"\0":
        finish_ok(s)
    else:
        s.error("FATAL", "28000", "identity token rejected")
        s.wait_close()


for _code in (1, 2, 4, 6, 7, 9, 99):
    def _make_unsupported(code):
        def fn(s):
            s.read_startup()
            auth_request(s, code)
            s.wait_close()
        return fn
    scenario("auth_code_%d" % _code)(_make_unsupported(_code))


# ---- SCRAM (server side of RFC 5802 / 7677) ----

def scram_keys(password, salt, iterations):
    salted = hashlib.pbkdf2_hmac("sha256", password.encode(), salt, iterations)
    client_key = hmac.new(salted, b"Client Key", "sha256").digest()
    stored_key = hashlib.sha256(client_key).digest()
    server_key = hmac.new(salted, b"Server Key", "sha256").digest()
    return stored_key, server_key


def scram_exchange(s, mechanisms=(b"SCRAM-SHA-256",), nonce_prefix=None, iterations="4096",
                   final=None, send_final=True):
    """Runs the server side up to the server-final message; final(auth_message, server_key,
    proof_ok) returns the bytes of the server-final message (None: a correct one)."""
    s.read_startup()
    auth_request(s, 10, b"".join(m + b"\0" for m in mechanisms) + b"\0")
    t, body = s.read_msg()
    if t != b"p":
        return
    mech, rest = body.split(b"\0", 1)
    (ln,) = struct.unpack("!i", rest[:4])
    client_first = rest[4:4 + ln].decode()
    bare = client_first.split(",", 2)[2]
    cnonce = bare.split("r=", 1)[1]
    salt = b"fake-salt-16byte"
    combined = (nonce_prefix if nonce_prefix is not None else cnonce) + "srvpart"
    server_first = "r=%s,s=%s,i=%s" % (combined, base64.b64encode(salt).decode(), iterations)
    auth_request(s, 11, server_first.encode())
    t, body = s.read_msg()
    if t != b"p":
        return
    client_final = body.decode()
    without_proof, proof_b64 = client_final.rsplit(",p=", 1)
    auth_message = ",".join([bare, server_first, without_proof]).encode()
    stored_key, server_key = scram_keys(SCRAM_PASSWORD, salt, int(iterations))
    client_sig = hmac.new(stored_key, auth_message, "sha256").digest()
    proof = base64.b64decode(proof_b64)
    client_key = bytes(a ^ b for a, b in zip(proof, client_sig))
    proof_ok = hashlib.sha256(client_key).digest() == stored_key
    if final is None:
        if not proof_ok:
            s.error("FATAL", "28P01", "password authentication failed for user \"u\"")
            s.wait_close()
            return
        sig = hmac.new(server_key, auth_message, "sha256").digest()
        msg = b"v=" + base64.b64encode(sig)
    else:
        msg = final(auth_message, server_key, proof_ok)
    if send_final:
        auth_request(s, 12, msg)
    finish_ok(s)


@scenario("scram_good")
def scram_good(s):
    scram_exchange(s)


@scenario("scram_nonce_mismatch")
def scram_nonce_mismatch(s):
    scram_exchange(s, nonce_prefix="AAAAAAAAAAAAAAAAAAAAAAAA")


@scenario("scram_bad_iterations")
def scram_bad_iterations(s):
    scram_exchange(s, iterations="12x")


@scenario("scram_huge_iterations")
def scram_huge_iterations(s):
    """2^31-1 rounds: only the client's connect deadline ends its key derivation."""
    scram_exchange(s, iterations="2147483647")


@scenario("scram_skipped_final")
def scram_skipped_final(s):
    """AuthenticationOk straight after the client's proof, without the server's."""
    scram_exchange(s, send_final=False)


@scenario("scram_bad_signature")
def scram_bad_signature(s):
    scram_exchange(s, final=lambda am, sk, ok: b"v=" + base64.b64encode(b"\x01" * 32))


@scenario("scram_server_error")
def scram_server_error(s):
    scram_exchange(s, final=lambda am, sk, ok: b"e=invalid-proof")


@scenario("scram_plus_only")
def scram_plus_only(s):
    scram_exchange(s, mechanisms=(b"SCRAM-SHA-256-PLUS",))


@scenario("scram_unknown_mechanism")
def scram_unknown_mechanism(s):
    scram_exchange(s, mechanisms=(b"OTHER-MECH",))


# ---- answers to the TLS request ----

@scenario("ssl_answer_error")
def ssl_answer_error(s):
    """The TLS request is answered with an ErrorResponse."""
    read_startup_raw(s)
    s.error("FATAL", "08P01", "no TLS for you")
    s.wait_close()


@scenario("ssl_answer_garbage")
def ssl_answer_garbage(s):
    read_startup_raw(s)
    s.raw(b"X")
    s.wait_close()


@scenario("ssl_answer_s_with_data")
def ssl_answer_s_with_data(s):
    """'S' followed at once by bytes that were never encrypted."""
    read_startup_raw(s)
    s.raw(b"S" + b"R\0\0\0\x08\0\0\0\0")
    s.wait_close()


@scenario("record_startup")
def record_startup(s):
    """Accepts any start-up; the test reads the recorded bytes."""
    s.handshake()
    s.wait_close()


@scenario("startup_error_v2")
def startup_error_v2(s):
    """Answers the start-up like a server that only speaks protocol 2.0: 'E' and a text;
    refuses the client's 2.0 retry as well."""
    s.read_startup()
    s.raw(b"EFATAL:  unsupported frontend protocol\n\0")
    s.accept_next()
    read_startup_raw(s)
    s.raw(b"EFATAL:  no 2.0 either\n\0")
    s.wait_close()


@scenario("startup_error_v2_allow")
def startup_error_v2_allow(s):
    """A 2.0-only server refusing plain connections: the 3.0 start-up and the plain 2.0
    retry are refused; the client's TLS retry gets 'N' and a third refusal."""
    s.read_startup()
    s.raw(b"EFATAL:  unsupported frontend protocol\n\0")
    s.accept_next()
    read_startup_raw(s)
    s.raw(b"EFATAL:  no plain connections\n\0")
    s.accept_next()
    code, _ = read_startup_raw(s)
    if code == 80877103:
        s.raw(b"N")
        read_startup_raw(s)
    s.raw(b"EFATAL:  still refused\n\0")
    s.wait_close()
