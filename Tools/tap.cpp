// Test-output helpers.
#include "tap.h"

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

namespace {

// Prints numbered ok and not ok lines with "# " diagnostics, counts them against a plan and adds a
// summary when the process exits. Output passes through tap_init first, which fixes the stream,
// remembers the process and registers do_cleanup with atexit. A planning call sets the expected
// count, _gen_result and skip advance test_count, and exit_status and do_cleanup compare the two
// at the end. The state lives in the variables below, so a process has one test run, and the
// stream of the first tap_init call stays in use.
FILE* tap_out = nullptr;
pid_t test_pid = 0;
int tap_flags = 0;
const char* test_case_name = nullptr;
bool have_plan = false, no_plan = false, skip_all = false;
int e_tests = 0;
int test_count = 0;
int failures = 0;
bool todo = false;
char* todo_msg = nullptr;
bool test_died = false;
// Indexed by signal number: 65 entries cover 0 to 64, the range tap_debug_sig_handler checks
// before it looks one up.
void (*tap_saved_sig_handler[65])(int);
bool run_once = false;
// Static because the stream goes on using this memory long after tap_init has returned.
char tap_buffer[8192];

// Formats the whole text before printing; when that fails nothing is printed and the negative
// result is handed back. The result counts the two prefix characters and the line feed as well:
// "abc" gives 3 + 3 = 6.
int vdiag(const char* in_format, va_list in_args) __attribute__((format(printf, 1, 0)));
int vdiag(const char* in_format, va_list in_args)
{
    if (!tap_out)
        tap_init(stdout);
    char* text = nullptr;
    int n = my_vasprintf(&text, in_format, in_args);
    if (n < 0)
        return n;
    fprintf(tap_out, "# %s\n", text);
    free(text);
    return n + 3;
}

// Callers run tap_init first, so do_cleanup is already registered when this exits. It then finds
// have_plan and test_died set and reports a death after test_count tests instead of comparing
// counts.
void PlanOnce()
{
    if (have_plan) {
        fputs("You tried to plan twice!\n", stderr);
        test_died = true;
        exit(255);
    }
}

const char* BaseName(const char* in_file)
{
    if (!in_file)
        return "?";
    const char* slash = strrchr(in_file, '/');
    return slash ? slash + 1 : in_file;
}

// An empty text gives false, so an empty test name draws no warning; "12 3" gives true and "12a"
// false.
bool OnlyDigitsAndBlanks(const char* in_text)
{
    if (!*in_text)
        return false;
    for (const char* p = in_text; *p; ++p)
        if (!isdigit((unsigned char)*p) && !isspace((unsigned char)*p))
            return false;
    return true;
}

}  // namespace

// Formats with the C library's vsnprintf rather than Talvik::talvik_vsnprintf:
// talvik_vsnprintf gives -1 both for a text that does not fit and for one that
// cannot be formatted, so a loop that doubles while it gets -1 would grow the
// buffer without end for a bad format (for instance an unconvertible wide
// string). vsnprintf tells the two apart. The buffer starts at the format's
// length + 1,024 bytes, with a limit of 1,024 doubled while the text needs
// limit characters or more.
int my_vasprintf(char** out_text, const char* in_format, va_list in_args)
{
    size_t limit = 1024;
    char* buffer = static_cast<char*>(malloc(strlen(in_format) + 1024));
    if (!buffer)
        return -1;
    for (;;) {
        va_list args;
        // vsnprintf uses up the list it is given, so each pass needs its own copy of in_args.
        va_copy(args, in_args);
        int n = vsnprintf(buffer, limit, in_format, args);
        va_end(args);
        if (n < 0) {
            free(buffer);
            return n;
        }
        // n leaves out the terminating zero, so it must stay below the limit: 1,023 characters fit
        // the first pass, while 1,024 need a second one with 2,048.
        if ((size_t)n < limit) {
            *out_text = buffer;
            return n;
        }
        limit *= 2;
        char* grown = static_cast<char*>(realloc(buffer, limit));
        // A failed realloc leaves the old block allocated, so it is freed here; *out_text is not
        // touched on any failure.
        if (!grown) {
            free(buffer);
            return -1;
        }
        buffer = grown;
    }
}

void tap_init(FILE* in_stream)
{
    if (!run_once) {
        run_once = true;
        tap_out = in_stream;
        test_pid = getpid();
        atexit(&do_cleanup);
        // setvbuf has to come before anything is written to the stream. Line buffering hands each
        // finished line on at once.
        setvbuf(tap_out, tap_buffer, _IOLBF, sizeof tap_buffer);
    }
    // Checked outside the run_once block, so TAP_DEBUG still takes effect when an earlier
    // diagnostic has already opened the output.
    if (tap_flags & TAP_DEBUG) {
        for (int sig : {SIGINT, SIGTERM})
            tap_saved_sig_handler[sig] = signal(sig, &tap_debug_sig_handler);
    }
}

void tap_plan(int in_count, int in_flags, FILE* in_stream)
{
    // The flags are stored first because tap_init reads them to decide on the signal handlers.
    tap_flags = in_flags;
    tap_init(in_stream ? in_stream : stdout);
    PlanOnce();
    if (in_count == 0) {
        fputs("You said to run 0 tests!  You've got to run something.\n", stderr);
        test_died = true;
        exit(255);
    }
    have_plan = true;
    e_tests = in_count;
    fprintf(tap_out, "1..%d\n", in_count);
}

void plan_tests(int in_count) { tap_plan(in_count, 0, nullptr); }

// Sets have_plan as well, so that a later plan is refused as a second one; no_plan makes
// do_cleanup print the "1..N" line at the end, once the count is known.
int plan_no_plan()
{
    tap_init(stdout);
    PlanOnce();
    have_plan = true;
    no_plan = true;
    return 0;
}

// Leaves have_plan unset; skip_all is what keeps do_cleanup from reporting a test that died
// without output.
void plan_skip_all(const char* in_reason)
{
    tap_init(stdout);
    skip_all = true;
    fputs("1..0", tap_out);
    if (in_reason)
        fprintf(tap_out, " # Skip %s", in_reason);
    fputc('\n', tap_out);
}

// Works in three stages: decide pass or fail, print the result line, then explain a failure with
// _diag. A failure inside a to-do block is printed as "not ok" but is not counted and does not end
// the run.
int _gen_result(int in_kind, tap_value in_left, tap_value in_right, unsigned int in_n,
                tap_compare_fn in_compare, tap_text_fn in_text, const char* in_function,
                const char* in_file, unsigned int in_line, const char* in_nameFormat, ...)
{
    if (!tap_out)
        tap_init(stdout);
    bool pass = false;
    // A null string fails the string kinds, even when both sides are null; a missing comparison
    // function or an unknown kind fails too.
    switch (in_kind) {
    case TAP_TRUE: pass = in_left.i != 0; break;
    case TAP_INT: pass = in_left.i == in_right.i; break;
    case TAP_STR: pass = in_left.s && in_right.s && strcmp(in_left.s, in_right.s) == 0; break;
    case TAP_CMP: pass = in_compare && in_compare(in_left.p, in_right.p) == 0; break;
    case TAP_STRN: pass = in_left.s && in_right.s && strncmp(in_left.s, in_right.s, in_n) == 0; break;
    case TAP_CONTAINS: pass = in_left.s && in_right.s && strstr(in_left.s, in_right.s); break;
    default: break;
    }
    // Holding the locks keeps the lines of one result together when several threads report. Stream
    // locks are recursive, so the _diag calls below can print while they are held.
    flockfile(tap_out);
    flockfile(stderr);
    ++test_count;
    char* name = nullptr;
    if (in_nameFormat) {
        va_list args;
        va_start(args, in_nameFormat);
        int n = my_vasprintf(&name, in_nameFormat, args);
        va_end(args);
        if (n < 0)
            abort();
        if (OnlyDigitsAndBlanks(name)) {
            _diag("    You named your test '%s'.  You shouldn't use numbers for your test names.",
                  name);
            _diag("    Very confusing.");
        }
    }
    if (!pass) {
        fputs("not ", tap_out);
        if (!todo)
            ++failures;
    }
    fprintf(tap_out, "ok %d", test_count);
    bool hasName = name && *name;
    if (test_case_name || hasName) {
        fputs(" - ", tap_out);
        if (test_case_name)
            fputs(test_case_name, tap_out);
        if (test_case_name && hasName)
            fputs(": ", tap_out);
        if (hasName)
            for (const char* p = name; *p; ++p) {
                if (*p == '#')
                    fputc('\\', tap_out);
                fputc(*p, tap_out);
            }
    }
    if (todo)
        fprintf(tap_out, " # TODO %s", todo_msg ? todo_msg : "");
    fputc('\n', tap_out);
    free(name);
    if (!pass) {
        _diag("    Failed %stest (%s:%s() at line %d)", todo ? "(TODO) " : "", BaseName(in_file),
              in_function ? in_function : "?", (int)in_line);
        switch (in_kind) {
        case TAP_INT:
            // Hexadecimal is added once either value exceeds 256: 300 prints as "0x12c (300)",
            // while 7 against -1 stays decimal.
            if (in_left.i > 256 || in_right.i > 256) {
                _diag("         got: 0x%llx (%lld)", in_left.i, in_left.i);
                _diag("    expected: 0x%llx (%lld)", in_right.i, in_right.i);
            } else {
                _diag("         got: %lld", in_left.i);
                _diag("    expected: %lld", in_right.i);
            }
            break;
        case TAP_CMP:
            if (in_text) {
                _diag("         got: %s", in_text(in_left.p));
                _diag("    expected: %s", in_text(in_right.p));
            }
            break;
        case TAP_STR:
            _diag("         got: \"%s\"", in_left.s ? in_left.s : "(null)");
            _diag("    expected: \"%s\"", in_right.s ? in_right.s : "(null)");
            break;
        case TAP_STRN:
            // The precision limits reading to in_n characters, as the comparison did, so a longer
            // text is cut; a null string prints as nothing.
            _diag("         got: %.*s", in_left.s ? (int)in_n : 0, in_left.s ? in_left.s : "");
            _diag("    expected: %.*s", in_right.s ? (int)in_n : 0, in_right.s ? in_right.s : "");
            break;
        case TAP_CONTAINS:
            // The empty text padded to 20 columns puts the colon after "got" under the one in the
            // next line: both stand in column 24.
            _diag("%20sgot: \"%s\"", "", in_left.s ? in_left.s : "(null)");
            _diag("    expected to contain: \"%s\"", in_right.s ? in_right.s : "(null)");
            break;
        default:
            break;
        }
    }
    funlockfile(stderr);
    funlockfile(tap_out);
    // Comes after the locks are released, because exit runs do_cleanup, which prints the summary.
    if (!pass && !todo && (tap_flags & TAP_EXIT_ON_FAILURE)) {
        fflush(tap_out);
        exit(test_count);
    }
    return pass ? 1 : 0;
}

int diag(const char* in_format, ...)
{
    va_list args;
    va_start(args, in_format);
    int n = vdiag(in_format, args);
    va_end(args);
    return n;
}

// The library's own diagnostics, kept apart from the callers' diag.
int _diag(const char* in_format, ...)
{
    va_list args;
    va_start(args, in_format);
    int n = vdiag(in_format, args);
    va_end(args);
    return n;
}

// Each skipped test takes a number and prints as ok, so it counts towards the plan. The reason is
// formatted once and shared by all the lines; a fixed text replaces it when formatting fails.
void skip(unsigned int in_count, const char* in_reasonFormat, ...)
{
    if (!tap_out)
        tap_init(stdout);
    char* reason = nullptr;
    va_list args;
    va_start(args, in_reasonFormat);
    int n = my_vasprintf(&reason, in_reasonFormat, args);
    va_end(args);
    for (unsigned int i = 0; i < in_count; ++i) {
        ++test_count;
        fprintf(tap_out, "ok %d # skip %s\n", test_count,
                n >= 0 ? reason : "libtap():MALLOC() failed");
    }
    if (n >= 0)
        free(reason);
}

void todo_start(const char* in_format, ...)
{
    va_list args;
    va_start(args, in_format);
    free(todo_msg);
    todo_msg = nullptr;
    if (my_vasprintf(&todo_msg, in_format, args) < 0)
        todo_msg = nullptr;
    va_end(args);
    todo = true;
}

void todo_end()
{
    todo = false;
    free(todo_msg);
    todo_msg = nullptr;
}

// Without a fixed plan this is the number of failures. With one, tests that never ran count as
// failed: 10 planned, 8 run and 1 failed give 10 - 8 + 1 = 3, while 12 run give the 2 extra.
int exit_status()
{
    if (tap_flags & TAP_DEBUG)
        _diag("tap_debug: exit_status(): entering");
    if (!have_plan || no_plan)
        return failures;
    if (test_count > e_tests)
        return test_count - e_tests;
    unsigned int status = (unsigned int)(e_tests - test_count + failures);
    if (tap_flags & TAP_DEBUG)
        _diag("tap_debug: exit_status(): returning %u", status);
    return (int)status;
}

const char* tap_get_test_case_name() { return test_case_name; }
void tap_set_test_case_name(const char* in_name) { test_case_name = in_name; }

void do_cleanup()
{
    // A forked child inherits the atexit registration; the process check keeps it from printing a
    // second summary.
    if (getpid() != test_pid || !tap_out)
        return;
    if (!have_plan && !no_plan) {
        if (!skip_all) {
            _diag("Looks like your test died before it could output anything.");
            return;
        }
        if (test_died)
            return;
    } else {
        if (test_died) {
            _diag("Looks like your test died just after %d.", test_count);
            return;
        }
        if (!skip_all && no_plan)
            fprintf(tap_out, "1..%d\n", test_count);
        if (!no_plan && test_count > e_tests) {
            _diag("Looks like you planned %d tests but ran %d extra.", e_tests,
                  test_count - e_tests);
            if (failures)
                _diag("Looks like you failed %d tests of %d run.", failures, test_count);
            return;
        }
    }
    // Without a fixed plan e_tests is still 0, so this cannot hold and only the failures are
    // reported.
    if (test_count < e_tests) {
        _diag("Looks like you planned %d tests but only ran %d.", e_tests, test_count);
        if (failures)
            _diag("Looks like you failed %d tests of %d run.", failures, test_count);
    } else if (failures) {
        _diag("Looks like you failed %d tests of %d.", failures, test_count);
    }
    fflush(tap_out);
}

// Passes the signal on to whatever handler tap_init replaced. Under default handling it calls exit
// instead of letting the signal end the process, so do_cleanup still runs.
void tap_debug_sig_handler(int in_signal)
{
    _diag("tap_debug_sig_hander(sig=%d):", in_signal);
    void (*previous)(int) =
        in_signal >= 0 && in_signal <= 64 ? tap_saved_sig_handler[in_signal] : SIG_DFL;
    if (previous == SIG_DFL) {
        _diag("    default handling: exiting with an error");
        exit(1);
    }
    if (previous == SIG_IGN) {
        _diag("    signal ignored");
        return;
    }
    _diag("    forwarding signal to function at %p", reinterpret_cast<void*>(previous));
    previous(in_signal);
}
