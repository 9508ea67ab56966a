// Process and file tools: fatal exit, the program's name, environment
// settings from arguments or a file, file-system probes, directory listing
// and removal, and printf-style wrappers of fopen, popen and system.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

// Writes the message ("<prog>" first when the format begins with ':', " <errno
// name>" after it when it ends with ':') and a newline to standard error, and
// ends the process with status 1 without exit handlers.
[[noreturn]] void die(const char* in_format, ...) __attribute__((format(printf, 1, 2)));

// The program's file name (cached), or null.
const char* getprogname();

// Flag bits of envargs and envload.
enum { ENV_REPLACE = 1, ENV_LOWER = 2 };

// Sets variables from the leading name=value arguments (values unquoted) and
// moves the rest down to index 1; returns the new argument count.
int envargs(char** io_argv, int in_flags);
// Sets variables from the name=value lines of a file (";" starts a comment).
void envload(const char* in_path, int in_flags);

int isdir(const char* in_path);
// Modification ('m'), access ('a') or status-change ('c') time; -1 for another
// letter, 0 when the path cannot be examined.
time_t filetime(const char* in_path, int in_letter);
// Appends the entry names of a directory except "." and "..".
void dirents(const char* in_path, std::vector<std::string>& io_names);
// Removes a file or a whole directory tree; 0 or -1.
int rmpath(const char* in_path);

// The formatted name or command; the result of fopen, popen or system. The
// command of popenf and systemf is read by the shell: pass no outside text.
FILE* fopenf(const char* in_mode, const char* in_format, ...) __attribute__((format(printf, 2, 3)));
FILE* popenf(const char* in_mode, const char* in_format, ...) __attribute__((format(printf, 2, 3)));
int systemf(const char* in_format, ...) __attribute__((format(printf, 1, 2)));
