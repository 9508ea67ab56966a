#!/usr/bin/python3
"""pyodbc (on unixODBC) connects through the driver by DSN and by DRIVER=
string, reads information values, sets connection attributes and quits;
a wrong password raises the server's text. Run under with_gateway.sh:
pyodbc_connect.py DRIVER.so MESSAGES_DIR. Prints "FAIL ..." per failed check."""
import os
import subprocess
import sys

so, messages = sys.argv[1], sys.argv[2]
# A sanitizer build of the driver needs its runtimes loaded before the host's.
if "LD_PRELOAD" not in os.environ:
    libraries = subprocess.run(["ldd", so], capture_output=True, text=True).stdout.split()
    runtimes = [path for path in libraries if "/libasan" in path or "/libstdc++" in path]
    if any("/libasan" in path for path in runtimes):
        os.environ.update(LD_PRELOAD=" ".join(runtimes), ASAN_OPTIONS="detect_leaks=0")
        os.execv(sys.executable, [sys.executable] + sys.argv)

import pyodbc  # noqa: E402

folder, port = os.environ["PLENTH_TEST_DIR"], os.environ["PLENTH_GATEWAY_PORT"]
with open(os.path.join(folder, "odbcinst.ini"), "w") as f:
    f.write("[Orvane Plenth]\nDriver=%s\n" % so)
with open(os.path.join(folder, "odbc.ini"), "w") as f:
    f.write("[ODBC Data Sources]\nplenth=Orvane Plenth\n\n[plenth]\nDriver=Orvane Plenth\n"
            "Server=127.0.0.1\nPort=%s\nDatabase=postgres\nSSLmode=disable\n" % port)
with open(os.path.join(folder, "driver.ini"), "w") as f:
    f.write("[Driver]\nErrorMessagesPath=%s\nDRIVERMANAGERENCODING=UTF-16\nANSIENCODING=UTF-8\n" % messages)
os.environ.update(ODBCSYSINI=folder, ODBCINI=os.path.join(folder, "odbc.ini"),
                  TALVIK_ORVANEPLENTH_ODBC_INI=os.path.join(folder, "driver.ini"))
failures = 0


def check(condition, text):
    global failures
    if not condition:
        failures += 1
        print("FAIL", text)


by_string = ("DRIVER={Orvane Plenth};Server=127.0.0.1;Port=%s;Database=postgres;SSLmode=disable;"
             "UID=scram_user;PWD=scram_user_pw" % port)
for name, text in (("DSN", "DSN=plenth;UID=scram_user;PWD=scram_user_pw"), ("DRIVER=", by_string)):
    try:
        # The login time-out goes in before connecting, through SQLSetConnectAttr.
        connection = pyodbc.connect(text, autocommit=True, attrs_before={pyodbc.SQL_ATTR_LOGIN_TIMEOUT: 7})
    except pyodbc.Error as error:
        check(False, "%s: connect: %s" % (name, error))
        continue
    dbms = connection.getinfo(pyodbc.SQL_DBMS_NAME)
    check(isinstance(dbms, str) and dbms, "%s: SQL_DBMS_NAME %r" % (name, dbms))
    version = connection.getinfo(pyodbc.SQL_DRIVER_ODBC_VER)
    check(version in ("03.51", "03.80"), "%s: SQL_DRIVER_ODBC_VER %r" % (name, version))
    check(connection.getinfo(pyodbc.SQL_DATA_SOURCE_NAME) == ("plenth" if name == "DSN" else ""),
          "%s: SQL_DATA_SOURCE_NAME %r" % (name, connection.getinfo(pyodbc.SQL_DATA_SOURCE_NAME)))
    check(connection.getinfo(pyodbc.SQL_DATABASE_NAME) == "postgres",
          "%s: SQL_DATABASE_NAME %r" % (name, connection.getinfo(pyodbc.SQL_DATABASE_NAME)))
    check(connection.getinfo(pyodbc.SQL_USER_NAME) == "scram_user",
          "%s: SQL_USER_NAME %r" % (name, connection.getinfo(pyodbc.SQL_USER_NAME)))
    check(isinstance(connection.getinfo(pyodbc.SQL_MAX_COLUMN_NAME_LEN), int), "%s: 16-bit value" % name)
    check(connection.getinfo(pyodbc.SQL_TXN_CAPABLE) != 0, "%s: SQL_TXN_CAPABLE" % name)
    # Autocommit off and on, and an integer attribute set directly.
    connection.autocommit = False
    check(connection.autocommit is False, "%s: autocommit off" % name)
    connection.commit()
    connection.rollback()
    connection.autocommit = True
    connection.set_attr(pyodbc.SQL_ATTR_TXN_ISOLATION, pyodbc.SQL_TXN_READ_COMMITTED)
    check(connection.getinfo(pyodbc.SQL_DEFAULT_TXN_ISOLATION) != 0, "%s: default isolation" % name)
    try:
        connection.set_attr(99999, 1)
        check(False, "%s: attribute 99999 accepted" % name)
    except pyodbc.Error as error:
        check("HY092" in str(error) and "99999" in str(error), "%s: attribute 99999: %s" % (name, error))
    connection.close()
    print("ok", name)

try:
    pyodbc.connect("DSN=plenth;UID=scram_user;PWD=not_the_password")
    check(False, "wrong password accepted")
except pyodbc.Error as error:
    check("password authentication failed" in str(error), "wrong password: %s" % error)
sys.exit(1 if failures else 0)
