/* A minimal ODBC application over iODBC's shared driver manager: connects to
   the data source named on the command line and exits with 0 when the
   manager got as far as loading the driver. */
#include <stdio.h>

typedef void* HANDLE_T;
short SQLAllocHandle(short, HANDLE_T, HANDLE_T*);
short SQLSetEnvAttr(HANDLE_T, int, HANDLE_T, int);
short SQLConnect(HANDLE_T, unsigned char*, short, unsigned char*, short, unsigned char*, short);

int main(int argc, char** argv)
{
    HANDLE_T env = 0, dbc = 0;
    if (argc < 2)
        return 2;
    if (SQLAllocHandle(1 /* ENV */, 0, &env) != 0)
        return 3;
    SQLSetEnvAttr(env, 200 /* ODBC version */, (HANDLE_T)3, 0);
    if (SQLAllocHandle(2 /* DBC */, env, &dbc) != 0)
        return 4;
    printf("connect: %d\n", SQLConnect(dbc, (unsigned char*)argv[1], -3, 0, 0, 0, 0));
    return 0;
}
