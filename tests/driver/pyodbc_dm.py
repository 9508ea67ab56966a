"""What the pyodbc checks share: the driver registered with unixODBC in the
test's own folder (odbcinst.ini, odbc.ini with the DSN "plenth" on the
gateway's port, the driver's ini) and a failure counter. Arguments of the
calling script: DRIVER.so MESSAGES_DIR; run under with_gateway.sh."""
import os
import subprocess
import sys


def setup():
    """Registers the driver; returns (pyodbc, port)."""
    port = register()
    import pyodbc

    return pyodbc, port


def register():
    """Registers the driver; returns the gateway's port. A sanitizer build of
    the driver needs its runtimes loaded before the host's: the script then
    runs again with them preloaded."""
    so, messages = sys.argv[1], sys.argv[2]
    if "LD_PRELOAD" not in os.environ:
        libraries = subprocess.run(["ldd", so], capture_output=True, text=True).stdout.split()
        asan = os.environ.get("PLENTH_ASAN_RUNTIME") or next(
            (path for path in libraries if "/libasan" in path), None)
        if asan:
            # clang's driver object does not name its runtime: the build does.
            runtimes = [asan] + [path for path in libraries if "/libstdc++" in path]
            os.environ.update(LD_PRELOAD=" ".join(runtimes), ASAN_OPTIONS="detect_leaks=0")
            os.execv(sys.executable, [sys.executable] + sys.argv)
    folder, port = os.environ["PLENTH_TEST_DIR"], os.environ["PLENTH_GATEWAY_PORT"]
    with open(os.path.join(folder, "odbcinst.ini"), "w") as f:
        f.write("[Orvane Plenth]\nDriver=%s\n" % so)
    with open(os.path.join(folder, "odbc.ini"), "w") as f:
        f.write("[ODBC Data Sources]\nplenth=Orvane Plenth\n\n[plenth]\nDriver=Orvane Plenth\n"
                "Server=127.0.0.1\nPort=%s\nDatabase=postgres\nSSLmode=disable\n" % port)
    with open(os.path.join(folder, "driver.ini"), "w") as f:
        f.write("[Driver]\nErrorMessagesPath=%s\nDRIVERMANAGERENCODING=UTF-16\nANSIENCODING=UTF-8\n"
                % messages)
    os.environ.update(ODBCSYSINI=folder, ODBCINI=os.path.join(folder, "odbc.ini"),
                      TALVIK_ORVANEPLENTH_ODBC_INI=os.path.join(folder, "driver.ini"))
    return port


class Checks:
    """Prints "FAIL ..." per failed check; exit_code() is 1 after any."""

    def __init__(self):
        self.failures = 0

    def __call__(self, condition, text):
        if not condition:
            self.failures += 1
            print("FAIL", text)

    def exit_code(self):
        return 1 if self.failures else 0
