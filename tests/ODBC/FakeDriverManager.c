/* Stands in for a driver manager on the call stack: a library whose name
 * looks like one, exporting ODBC entry points that call back into the test.
 * Each call returns after the callback (no tail call), so its frame stays on
 * the stack while the callback runs. */
typedef int (*Callback)(void*);

__attribute__((noinline, visibility("default"))) int SQLExecDirect(Callback in_callback, void* in_arg)
{
    volatile int result = in_callback(in_arg);
    return result;
}

__attribute__((noinline, visibility("default"))) int SQLGetDiagRecW(Callback in_callback, void* in_arg)
{
    volatile int result = in_callback(in_arg);
    return result;
}
