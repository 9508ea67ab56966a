#!/usr/bin/python3
"""pyodbc (on unixODBC) connects through the driver by DSN and by DRIVER=
string, reads information values, sets connection attributes and quits;
a wrong password raises the server's text. Run under with_gateway.sh:
pyodbc_connect.py DRIVER.so MESSAGES_DIR. Prints "FAIL ..." per failed check."""
import sys

import pyodbc_dm

pyodbc, port = pyodbc_dm.setup()
check = pyodbc_dm.Checks()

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
sys.exit(check.exit_code())
