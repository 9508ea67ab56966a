/* An installer library for the reader's tests: forwards
 * SQLGetPrivateProfileString to unixODBC's libodbcinst and records the buffer
 * size of every key-list read, so a test can see how often a list was read. */
#include <dlfcn.h>

typedef int (*GetProfileString)(const char*, const char*, const char*, char*, int, const char*);

static int s_sizes[64];
static int s_count;

__attribute__((visibility("default"))) int SQLGetPrivateProfileString(
    const char* in_section, const char* in_entry, const char* in_default, char* out_buffer,
    int in_size, const char* in_file)
{
    static GetProfileString s_real;
    if (!s_real) {
        void* library = dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return 0;
        s_real = (GetProfileString)dlsym(library, "SQLGetPrivateProfileString");
        if (!s_real)
            return 0;
    }
    if (!in_entry && s_count < 64)
        s_sizes[s_count++] = in_size;
    return s_real(in_section, in_entry, in_default, out_buffer, in_size, in_file);
}

/* Copies the recorded sizes out, forgets them and answers how many there were. */
__attribute__((visibility("default"))) int plenth_take_key_list_reads(int* out_sizes, int in_max)
{
    int n = s_count < in_max ? s_count : in_max;
    for (int i = 0; i < n; ++i)
        out_sizes[i] = s_sizes[i];
    s_count = 0;
    return n;
}
