/* Preloaded before the sanitizer's runtime into a host program that loads
 * its modules with RTLD_DEEPBIND (PHP), which the runtime refuses: dlopen
 * without that flag. */
#define _GNU_SOURCE
#include <dlfcn.h>

void *dlopen(const char *file, int mode)
{
    static void *(*next)(const char *, int);
    if (!next)
        *(void **)&next = dlsym(RTLD_NEXT, "dlopen");
    return next(file, mode & ~RTLD_DEEPBIND);
}
