"""Session scenarios of the fake backend for the driver's server session: the protocol
extension level report and answers to the client-encoding statement.

Loaded by fake_backend.py, which provides `scenario` and `Session`.
"""


def answer_queries(s, reply):
    """Answers every simple query with reply(s) and a ready message until the client leaves."""
    try:
        while True:
            t, _ = s.read_msg()
            if t == b"X":
                return
            if t == b"Q":
                reply(s)
                s.ready()
    except (EOFError, ConnectionError):
        return


def command_ok(s):
    s.complete("SET")


def refuse(s):
    s.error(code="22023", message="invalid value for parameter \"client_encoding\"")


@scenario("session_level2")
def session_level2(s):
    """Reports protocol extension level 2; every statement succeeds."""
    s.handshake({"server_protocol_version": "2"})
    answer_queries(s, command_ok)


@scenario("session_version_8_0_2")
def session_version_8_0_2(s):
    """Reports server version 8.0.2 (number 80002); every statement succeeds."""
    s.handshake({"server_version": "8.0.2"})
    answer_queries(s, command_ok)


@scenario("session_encoding_refused_latin1")
def session_encoding_refused_latin1(s):
    """A LATIN1 session that refuses to switch to UTF8."""
    s.handshake({"client_encoding": "LATIN1"})
    answer_queries(s, refuse)


@scenario("session_encoding_refused_utf8")
def session_encoding_refused_utf8(s):
    """Refuses the switch, but the session already speaks UTF8; no level report."""
    s.handshake()
    answer_queries(s, refuse)


@scenario("conn_accepts_all")
def conn_accepts_all(s):
    """A server that accepts every statement, "SET readonly" among them."""
    s.handshake()
    answer_queries(s, command_ok)


@scenario("conn_datashare_on")
def conn_datashare_on(s):
    """Reports datashare_enabled as "on"."""
    s.handshake({"datashare_enabled": "on"})
    answer_queries(s, command_ok)


@scenario("conn_datashare_upper")
def conn_datashare_upper(s):
    """Reports datashare_enabled as "ON", which is not the value "on"."""
    s.handshake({"datashare_enabled": "ON"})
    answer_queries(s, command_ok)
