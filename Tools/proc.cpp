// Process and file tools.
#include "proc.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "buf.h"
#include "trace.h"
#include "tstring.h"

namespace {

char* progname = nullptr;

void Lower(char* io_text)
{
    for (; *io_text; ++io_text)
        *io_text = (char)tolower((unsigned char)*io_text);
}

void logSetEnv(const char* in_name, const char* in_value, int in_flags)
{
    if (talvik_trace_mode.load(std::memory_order_relaxed)) {
        const char* old = getenv(in_name);
        talvik_trace(1, "logSetEnv", __FILE__, __LINE__, "%s : '%s' -> '%s'", in_name,
                     old ? old : "<undef>", in_value);
    }
    setenv(in_name, in_value, (in_flags & ENV_REPLACE) ? 1 : 0);
}

// The formatted text in a heap buffer (free it).
char* Format(const char* in_format, va_list in_args) __attribute__((format(printf, 1, 0)));
char* Format(const char* in_format, va_list in_args)
{
    BUF text = BUF_INIT;
    buf_vprintf(&text, in_format, in_args);
    buf_fit(&text, 1);
    *buf_tail(&text) = '\0';
    return reinterpret_cast<char*>(text.data);
}

// Frees the formatted text, keeping the errno of the call that used it.
void Release(char* in_text)
{
    int err = errno;
    free(in_text);
    errno = err;
}

}  // namespace

void die(const char* in_format, ...)
{
    int err = errno;
    if (in_format[0] == ':') {
        const char* name = getprogname();
        if (name)
            fputs(name, stderr);
    }
    va_list args;
    va_start(args, in_format);
    vfprintf(stderr, in_format, args);
    va_end(args);
    size_t length = strlen(in_format);
    if (length && in_format[length - 1] == ':')
        fprintf(stderr, " %s", errname(err));
    fputc('\n', stderr);
    fflush(stderr);
    _exit(1);
}

const char* getprogname()
{
    if (progname)
        return progname;
    char link[32];
    snprintf(link, sizeof link, "/proc/%d/exe", (int)getpid());
    char target[999];
    ssize_t n = readlink(link, target, sizeof target);
    if (n < 0 || n >= (ssize_t)sizeof target)
        return nullptr;
    target[n] = '\0';
    const char* slash = strrchr(target, '/');
    const char* name = slash ? slash + 1 : target;
    char* copy = static_cast<char*>(malloc(strlen(name) + 1));
    if (!copy)
        return nullptr;
    strcpy(copy, name);
    progname = copy;
    return progname;
}

int envargs(char** io_argv, int in_flags)
{
    int i = 1;
    for (; io_argv[i] && strchr(io_argv[i], '='); ++i) {
        std::string item(io_argv[i]);
        size_t eq = item.find('=');
        std::string name = item.substr(0, eq);
        if (in_flags & ENV_LOWER)
            Lower(&name[0]);
        std::vector<char> value(item.size() - eq + 1);
        char* unquoted = dequote(item.c_str() + eq + 1, value.data(), (unsigned)value.size());
        setenv(name.c_str(), unquoted, (in_flags & ENV_REPLACE) ? 1 : 0);
    }
    int j = 1;
    while (io_argv[i])
        io_argv[j++] = io_argv[i++];
    io_argv[j] = nullptr;
    return j;
}

void envload(const char* in_path, int in_flags)
{
    TALVIK_TRACE(1, "(%s, %d)", in_path ? in_path : "<NULL>", in_flags);
    if (!in_path || !*in_path)
        return;
    FILE* file = fopen(in_path, "r");
    if (!file)
        return;
    char line[999];
    while (fgets(line, sizeof line, file)) {
        if (line[0] == ';')
            continue;
        char* eq = strchr(line, '=');
        if (!eq)
            continue;
        size_t n = strlen(line);
        while (n && (signed char)line[n - 1] <= 32)
            line[--n] = '\0';
        if (eq >= line + n)
            continue;
        *eq = '\0';
        if (in_flags & ENV_LOWER)
            Lower(line);
        logSetEnv(line, eq + 1, in_flags);
    }
    if (ferror(file)) {
        // A file that cannot be read is bad input, not a broken invariant:
        // it is reported and the settings read so far stay, but the process
        // goes on.
        TALVIK_TRACE(1, "fgets failed on \"%s\": ", in_path);
        fprintf(stderr, "fgets failed on \"%s\": %s\n", in_path, errname(errno));
    }
    fclose(file);
}

int isdir(const char* in_path)
{
    struct stat st;
    return stat(in_path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

time_t filetime(const char* in_path, int in_letter)
{
    int letter = tolower(in_letter);
    if (letter != 'm' && letter != 'a' && letter != 'c')
        return -1;
    struct stat st;
    if (stat(in_path, &st) != 0)
        return 0;
    return letter == 'm' ? st.st_mtime : letter == 'a' ? st.st_atime : st.st_ctime;
}

void dirents(const char* in_path, std::vector<std::string>& io_names)
{
    DIR* dir = opendir(in_path);
    if (!dir)
        return;
    while (struct dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        io_names.push_back(entry->d_name);
    }
    closedir(dir);
}

int rmpath(const char* in_path)
{
    // lstat: a link to a directory is removed as a link, never followed into
    // the tree it points at.
    struct stat st;
    if (lstat(in_path, &st) != 0 || !S_ISDIR(st.st_mode))
        return unlink(in_path);
    std::vector<std::string> names;
    dirents(in_path, names);
    for (size_t i = names.size(); i-- > 0;) {
        std::string child = std::string(in_path) + "/" + names[i];
        // A child path too long for the platform is left; rmdir then fails.
        if (child.size() <= 4095)
            rmpath(child.c_str());
    }
    return rmdir(in_path);
}

FILE* fopenf(const char* in_mode, const char* in_format, ...)
{
    va_list args;
    va_start(args, in_format);
    char* name = Format(in_format, args);
    va_end(args);
    FILE* file = fopen(name, in_mode);
    Release(name);
    return file;
}

FILE* popenf(const char* in_mode, const char* in_format, ...)
{
    va_list args;
    va_start(args, in_format);
    char* command = Format(in_format, args);
    va_end(args);
    FILE* pipe = popen(command, in_mode);
    Release(command);
    return pipe;
}

int systemf(const char* in_format, ...)
{
    va_list args;
    va_start(args, in_format);
    char* command = Format(in_format, args);
    va_end(args);
    int status = system(command);
    Release(command);
    return status;
}
