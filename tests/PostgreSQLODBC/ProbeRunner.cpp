// Loads a start-up probe library from the path given and prints its report:
//   pgodbc_probe_runner <library>
#include <dlfcn.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <library>\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    typedef int (*Probe)(char*, size_t);
    Probe probe = reinterpret_cast<Probe>(dlsym(library, "plenth_pgo_startup_probe"));
    if (!probe) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    std::vector<char> report(1 << 16);
    const int rc = probe(report.data(), report.size());
    std::fputs(report.data(), stdout);
    return rc;
}
