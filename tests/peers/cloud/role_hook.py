"""The service fakes' optional hook that lets a temporary login reach a real server.

With PLENTH_FAKE_ROLE_CONNINFO set to a psql connection (as a superuser) to a
PostgreSQL 15 server, a fake that hands out database credentials makes the
role it names log in with a random password until the reply's expiry. Role,
password and expiry reach psql through the environment, and psql quotes them
itself (:"role" as an identifier, :'password' and :'until' as literals).
"""
import os
import secrets
import shutil
import subprocess

# The random password keeps characters that need quoting in SQL, XML and JSON.
RANDOM_PASSWORD_FORMAT = " r'%s\\\"<&> "

ROLE_SQL = r"""\getenv role PLENTH_FAKE_ROLE
\getenv password PLENTH_FAKE_PASSWORD
\getenv until PLENTH_FAKE_VALID_UNTIL
SELECT count(*) = 0 AS missing FROM pg_roles WHERE rolname = :'role' \gset
\if :missing
CREATE ROLE :"role" LOGIN PASSWORD :'password' VALID UNTIL :'until';
\else
ALTER ROLE :"role" LOGIN PASSWORD :'password' VALID UNTIL :'until';
\endif
"""


class RoleError(Exception):
    """psql refused; the text is psql's own and carries no password."""


def conninfo():
    """The hook's connection, or None when the hook is off."""
    return os.environ.get("PLENTH_FAKE_ROLE_CONNINFO") or None


def random_password():
    return RANDOM_PASSWORD_FORMAT % secrets.token_urlsafe(18)


def psql_binary():
    for path in ("/usr/lib/postgresql/15/bin/psql",):
        if os.access(path, os.X_OK):
            return path
    return shutil.which("psql") or "psql"


def create_role(connection, role, password, valid_until):
    """Creates or alters role: LOGIN, that password, VALID UNTIL valid_until (timestamp text)."""
    env = dict(os.environ, PLENTH_FAKE_ROLE=role, PLENTH_FAKE_PASSWORD=password, PLENTH_FAKE_VALID_UNTIL=valid_until)
    done = subprocess.run([psql_binary(), "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", connection, "-f", "-"],
                          input=ROLE_SQL.encode(), env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise RoleError(done.stderr.decode("utf-8", "replace").strip())
