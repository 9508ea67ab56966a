/* Random sequences of ODBC calls through unixODBC against PostgreSQL behind
 * the gateway, each run in a forked child so that a crash, a sanitizer report
 * or a hang is caught with the sequence that led to it.
 * Usage: dm_call_fuzz DRIVER.so MESSAGES_DIR MODE (under with_gateway.sh),
 * MODE one of default, declarefetch, singlerow, multistatements or all.
 * PLENTH_FUZZ_SEED is the first sequence's seed (default 1), PLENTH_FUZZ_COUNT
 * the number of sequences per mode (default 80); sequence i has seed
 * PLENTH_FUZZ_SEED + i, so one failing seed is replayed with COUNT=1.
 * PLENTH_FUZZ_SHRINK=0 leaves out the search for a shorter failing sequence;
 * PLENTH_FUZZ_VERBOSE=1 prints every sequence's calls and answers.
 * The parent first takes each pool text's results from the server through
 * psql (PGPEER_SOCKDIR, PGPEER_PORT), the oracle the children compare with.
 * Each child checks that every return code is one ODBC allows for its call,
 * that every diagnostic has a 5-character SQLSTATE, that a statement
 * followed from its execution (while no call moves it in a way not modelled
 * here) meets every row, value, row count, column count and result its text
 * gives, that a valid text does not fail, and that a new statement runs
 * "select 1" while the others are open and after they are closed.
 * A child names its sequence ("SEED MODE") in PLENTH_FUZZ_SEQUENCE for a
 * preloaded shim (FuzzFaultShim.c). Prints "FAIL ..." for every failing
 * sequence. */
#include <sql.h>
#include <sqlext.h>

#include <ctype.h>
#include <dlfcn.h>
#include <setjmp.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DMSetup.h"

/* ---- The statement pool and what each text gives ---------------------- */

/* Texts followed here (their results taken from the server through psql at
 * start-up; with a parameter, for each value a set of one binds) and texts
 * that are only run: those whose answer depends on what the sequence
 * inserted before or differs by mode. Texts split into statements at "; ",
 * and no value shows as "\x..." unless bytea. */
typedef struct {
    const char* sql;
    int followed;
    int marker; /* which '?' is the parameter: 0 the first, if any; k > 0 the k-th; -1 none (all quoted) */
} Entry;

static const Entry POOL[] = {
    {"select 1 where false", 1},
    {"select 1 as a", 1},
    {"select x, 'value ' || x as s, x * 1.5 as d from generate_series(1, 7) x", 1},
    {"select i from generate_series(1, 300) i", 1},
    {"select repeat('ab', 20) as s, 12345678 as n, 1234.5::float8 as f", 1},
    {"select 'abc'::bytea as b, decode(repeat('00ff7f', 9), 'hex') as l, ''::bytea as e, null::bytea as n", 1},
    {"select x, decode(repeat(to_hex(x + 16), x), 'hex') as b, null::text as n from generate_series(1, 4) x", 1},
    {"select 'text a1'; select 'text a2', 2", 1},
    {"select x from generate_series(1, 3) x; select 'bb bb', 2; select 'cc cc', 3, 3", 1},
    {"select 'a'; select 1 where false; select 'ccc', 3", 1},
    {"select x from generate_series(1, 2) x; select 42, 43", 1},
    {"select 1; select 1/0; select 3", 1},
    {"select 1; select 2, 2; select 1/0", 1},
    {"select x from generate_series(1, 3) x; insert into t values (5); select 'b', 2", 1},
    {"select x from generate_series(1, 2) x; select 1/0", 1},
    {"select 1 as a; select 1/0 as b", 1},
    {"select 'xx xx'; insert into t values (1); select 'yy yy', 2", 1},
    {"insert into t values (1); select 'after', 1", 1},
    {"insert into t values (7)", 1},
    {"update t set a = a where a < 0; select 'after'", 1},
    /* Texts of several characters, 2-, 3- and 4-byte ones among them, that
     * pieces cut inside a character. */
    {"select U&'caf\\00e9 cr\\00e8me ' || x as s, U&'\\20ac 12,50 \\+01f600' as u, x from generate_series(1, 3) x", 1},
    {"select U&'gr\\00fc\\00dfe aus K\\00f6ln' as g; select U&'\\4e2d\\6587 and \\+01f601', 2", 1},
    {"select s from (values (U&'d\\00e9j\\00e0 vu'), ('eight ch'), (null), (U&'\\00e9\\00e8\\00ea')) v(s)", 1},
    {"select 'line ' || x || U&' \\2014 \\00fc' as s, x from generate_series(1, 5) x", 1},
    {"select U&'\\+01f642 and \\00e5ngstr\\00f6m' as e; select 'second result text', 2", 1},
    {"select repeat(U&'\\00e6', x) || ' end' as s, md5(x::text) as h from generate_series(1, 20, 4) x", 1},
    {"select U&'\\0416\\0438\\0437\\043d\\044c' as r, U&'\\05e9\\05dc\\05d5\\05dd' as h, 'ok' as a", 1},
    {"select U&'sm\\00f8rrebr\\00f8d' as s; select 1/0", 1},
    {"select U&'\\00fcber ' || repeat('-', x) as s from generate_series(1, 6) x; insert into t values (3)", 1},
    {"update t set a = a where a < 0", 1},
    {"delete from t where a = 5", 0},
    {"select 1/0", 1},
    {"selec 1", 1},
    {"select 1; selec 2", 0},
    {"select 10 / ? as q", 1},
    {"select ? :: int + 1 as p", 1},
    {"insert into t values (?)", 1},
    {"select x from generate_series(1, 4) x; select 10 / ? as q", 1},
    /* Quotes and comments that hide a ";" or a "?" (none holds "; ", where
     * the texts are split to be described). */
    {"select $$a;b$$ as t", 1},
    {"select $tag$a;$$b$tag$ as t; select 2", 1},
    {"select $$x;?$$ as b, ?::int as a", 1, 2},
    {"select $$x;y$$ as b; select ?::int as a", 1},
    {"select 1 /* /* ;*/ ;*/ as a", 1},
    {"select ?::int /* /* ? */ ;*/ as a; select 2", 1},
    {"select E'a\\';?' as t, ?::int as a", 1, 2},
    {"select $q$;?$q$ as t, U&'b;?' as u; select 3", 1, -1},
    {"do $$ begin perform 1; end $$", 0, -1},
};
#define POOL_SIZE ((int)(sizeof POOL / sizeof POOL[0]))

/* The parameter marker of a pool text, or NULL where it has none. */
static const char* Marker(int in_entry)
{
    if (POOL[in_entry].marker < 0)
        return NULL;
    const char* p = strchr(POOL[in_entry].sql, '?');
    for (int k = 1; p && k < POOL[in_entry].marker; k++)
        p = strchr(p + 1, '?');
    return p;
}

/* One result of a text as the server gives it: rows (their values in
 * psql's text form, null for NULL), a row count, or an error. */
typedef enum { RES_ROWS, RES_COUNT, RES_ERROR } ResultKind;
typedef enum { T_TEXT, T_INT2, T_INT4, T_INT8, T_FLOAT8, T_NUMERIC, T_BYTEA, T_OTHER } ColType;
#define MAX_COLUMNS 4
typedef struct {
    ResultKind kind;
    int columns;
    long rows; /* RES_ROWS: rows; RES_COUNT: rows affected */
    char state[6];
    ColType type[MAX_COLUMNS];
    char** value; /* rows x columns */
} Result;

typedef struct {
    int results; /* 0: not followed */
    Result result[4];
} Expected;
/* The values a parameter set of one binds (PARAM_VALUES' second column). */
static const int PARAM_SINGLE[] = {2, 0};
#define PARAM_SINGLES 2
static Expected g_expected[POOL_SIZE][PARAM_SINGLES]; /* [1] only for texts with a parameter */

/* Runs psql on the test server as its superuser (a path that does not use
 * the driver) with in_args after the connection's, in_input on its standard
 * input; returns what it wrote to stdout, its standard error in out_err. */
static char* RunPsql(const char* const* in_args, const char* in_input, char** out_err)
{
    const char* sock = getenv("PGPEER_SOCKDIR");
    const char* port = getenv("PGPEER_PORT");
    if (!sock || !port) {
        printf("FAIL PGPEER_SOCKDIR and PGPEER_PORT are unset: run under with_gateway.sh\n");
        exit(1);
    }
    const char* argv[32];
    int n = 0;
    static const char* const bins[] = {"/usr/lib/postgresql/15/bin/psql", "psql"};
    argv[n++] = access(bins[0], X_OK) == 0 ? bins[0] : bins[1];
    const char* fixed[] = {"-X", "-A", "-F", "\x1f", "-P", "null=\x02", "-v", "VERBOSITY=sqlstate", "-h", sock,
                           "-p", port, "-U", "postgres", "-d", "postgres"};
    for (size_t i = 0; i < sizeof fixed / sizeof fixed[0]; i++)
        argv[n++] = fixed[i];
    while (*in_args && n < 31)
        argv[n++] = *in_args++;
    argv[n] = NULL;
    int out[2], err[2], in[2];
    if (pipe(out) || pipe(err) || pipe(in)) {
        printf("FAIL pipe\n");
        exit(1);
    }
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        setenv("PGCLIENTENCODING", "UTF8", 1);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(in[1]), close(out[0]), close(err[0]);
        execvp(argv[0], (char* const*)argv);
        _exit(127);
    }
    close(in[0]), close(out[1]), close(err[1]);
    if (in_input && write(in[1], in_input, strlen(in_input)) < 0)
        printf("FAIL cannot write to psql\n");
    close(in[1]);
    char* result[2] = {NULL, NULL};
    const int fds[2] = {out[0], err[0]};
    for (int k = 0; k < 2; k++) { /* psql's standard error stays small */
        size_t size = 0, capacity = 4096;
        result[k] = malloc(capacity);
        ssize_t got;
        while ((got = read(fds[k], result[k] + size, capacity - size - 1)) > 0)
            if ((size += (size_t)got) + 1 >= capacity)
                result[k] = realloc(result[k], capacity *= 2);
        result[k][size] = 0;
        close(fds[k]);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 127 || WEXITSTATUS(status) == 2) {
        printf("FAIL psql did not run (status %d): %s\n", status, result[1]);
        exit(1);
    }
    *out_err = result[1];
    return result[0];
}

/* The next line of *io_text (cut there), or null at the end. */
static char* NextLine(char** io_text)
{
    char* line = *io_text;
    if (!line || !*line)
        return NULL;
    char* end = strchr(line, '\n');
    if (end) {
        *end = 0;
        *io_text = end + 1;
    } else {
        *io_text = line + strlen(line);
    }
    return line;
}

static int SplitFields(char* io_line, char** out, int in_max)
{
    int n = 0;
    for (char* p = io_line; n < in_max;) {
        out[n++] = p;
        char* sep = strchr(p, '\x1f');
        if (!sep)
            break;
        *sep = 0;
        p = sep + 1;
    }
    return n;
}

static ColType TypeNamed(const char* in_name)
{
    static const struct {
        const char* name;
        ColType type;
    } names[] = {{"text", T_TEXT},       {"character varying", T_TEXT}, {"smallint", T_INT2},
                 {"integer", T_INT4},    {"bigint", T_INT8},            {"double precision", T_FLOAT8},
                 {"numeric", T_NUMERIC}, {"bytea", T_BYTEA}};
    for (size_t i = 0; i < sizeof names / sizeof names[0]; i++)
        if (strcmp(in_name, names[i].name) == 0)
            return names[i].type;
    return T_OTHER;
}

/* Every followed text's results and their columns' types, from the server. */
static void LoadExpected(void)
{
    for (int e = 0; e < POOL_SIZE * PARAM_SINGLES; e++) {
        const char* const marker = Marker(e / PARAM_SINGLES);
        if (!POOL[e / PARAM_SINGLES].followed || (e % PARAM_SINGLES && !marker))
            continue;
        Expected* x = &g_expected[e / PARAM_SINGLES][e % PARAM_SINGLES];
        char sql[512];
        if (marker)
            snprintf(sql, sizeof sql, "%.*s%d%s", (int)(marker - POOL[e / PARAM_SINGLES].sql),
                     POOL[e / PARAM_SINGLES].sql, PARAM_SINGLE[e % PARAM_SINGLES], marker + 1);
        else
            snprintf(sql, sizeof sql, "%s", POOL[e / PARAM_SINGLES].sql);
        const char* args[] = {"-c", "create temp table t (a int)", "-c", sql, NULL};
        char* err = NULL;
        char* out = RunPsql(args, NULL, &err);
        char* cursor = out;
        char* line = NextLine(&cursor); /* CREATE TABLE */
        while ((line = NextLine(&cursor)) && x->results < 4) {
            Result* r = &x->result[x->results++];
            long count = 0, oid = 0;
            if (sscanf(line, "INSERT %ld %ld", &oid, &count) == 2 || sscanf(line, "UPDATE %ld", &count) == 1 ||
                sscanf(line, "DELETE %ld", &count) == 1) {
                r->kind = RES_COUNT;
                r->rows = count;
                continue;
            }
            char* names[MAX_COLUMNS];
            r->kind = RES_ROWS;
            r->columns = SplitFields(line, names, MAX_COLUMNS);
            size_t capacity = 0;
            while ((line = NextLine(&cursor)) && sscanf(line, "(%ld row", &count) != 1) {
                char* fields[MAX_COLUMNS];
                if (SplitFields(line, fields, MAX_COLUMNS) != r->columns) {
                    printf("FAIL psql's row '%s' of '%s' does not have %d columns\n", line, sql, r->columns);
                    exit(1);
                }
                if ((size_t)(r->rows + 1) * (size_t)r->columns > capacity)
                    r->value = realloc(r->value, (capacity = capacity * 2 + 64) * sizeof(char*));
                for (int c = 0; c < r->columns; c++)
                    r->value[r->rows * r->columns + c] = strcmp(fields[c], "\x02") == 0 ? NULL : strdup(fields[c]);
                r->rows++;
            }
            if (!line || count != r->rows) {
                printf("FAIL psql's answer to '%s' ends early\n", sql);
                exit(1);
            }
        }
        const char* error = strstr(err, "ERROR:  ");
        if (error && x->results < 4) {
            Result* r = &x->result[x->results++];
            r->kind = RES_ERROR;
            snprintf(r->state, sizeof r->state, "%.5s", error + 8);
        }
        free(out);
        free(err);
        /* The columns' types: each statement of the text described. */
        char script[2048] = "", part[512];
        const char* p = sql;
        for (int k = 0; k < x->results; k++) {
            const char* end = strstr(p, "; ");
            const size_t n = end ? (size_t)(end - p) : strlen(p);
            snprintf(part, sizeof part, "\\echo @@\n%.*s \\gdesc\n", (int)n, p);
            strncat(script, part, sizeof script - strlen(script) - 1);
            p += n + (p[n] ? 2 : 0);
        }
        const char* none[] = {"-f", "-", NULL};
        out = RunPsql(none, script, &err);
        cursor = out;
        int k = -1, c = 0;
        while ((line = NextLine(&cursor))) {
            char* fields[2];
            if (strcmp(line, "@@") == 0)
                k++, c = -1;
            else if (k >= 0 && k < x->results && c++ >= 0 && c <= MAX_COLUMNS && SplitFields(line, fields, 2) == 2)
                x->result[k].type[c - 1] = TypeNamed(fields[1]);
        }
        free(out);
        free(err);
    }
}
/* ---- Sequences -------------------------------------------------------- */

/* The ways of SQLGetData: one call, or pieces while it answers
 * SQL_SUCCESS_WITH_INFO. */
static const struct {
    SQLSMALLINT ctype;
    SQLLEN size;
    int pieces;
    const char* name;
} WAYS[] = {
    {SQL_C_CHAR, 256, 0, "SQL_C_CHAR, 256 bytes"},         {SQL_C_CHAR, 3, 1, "SQL_C_CHAR in pieces of 3 bytes"},
    {SQL_C_SLONG, 0, 0, "SQL_C_SLONG"},                    {SQL_C_CHAR, 2, 0, "SQL_C_CHAR, one piece of 2 bytes"},
    {SQL_C_WCHAR, 512, 0, "SQL_C_WCHAR, 512 bytes"},       {SQL_C_WCHAR, 4, 1, "SQL_C_WCHAR in pieces of 4 bytes"},
    {SQL_C_BINARY, 256, 0, "SQL_C_BINARY, 256 bytes"},     {SQL_C_BINARY, 2, 1, "SQL_C_BINARY in pieces of 2 bytes"},
};
#define WAY_COUNT ((int)(sizeof WAYS / sizeof WAYS[0]))


typedef enum {
    OP_EXEC_DIRECT,
    OP_PREPARE,
    OP_EXECUTE,
    OP_BIND_PARAMETER,
    OP_BIND_COL,
    OP_FETCH,
    OP_FETCH_SCROLL,
    OP_FETCH_ALL,
    OP_GET_DATA,
    OP_MORE_RESULTS,
    OP_NUM_RESULT_COLS,
    OP_DESCRIBE_COL,
    OP_COL_ATTRIBUTE,
    OP_ROW_COUNT,
    OP_CLOSE_CURSOR,
    OP_FREE_STMT,
    OP_MAX_ROWS,
    OP_END_TRAN,
    OP_CANCEL,
    OP_CHECK_CONNECTION,
    OP_KINDS
} Op;

/* Relative weights of the kinds of call. */
static const int WEIGHT[OP_KINDS] = {12, 6, 8, 5, 5, 12, 10, 6, 12, 12, 4, 6, 5, 3, 2, 3, 2, 3, 1, 2};

typedef struct {
    Op op;
    int s; /* statement 0 or 1 */
    int a, b, c;
} Call;

#define MAX_CALLS 30
typedef struct {
    unsigned long seed;
    int manual; /* autocommit off */
    int statements;
    int n;
    Call call[MAX_CALLS];
} Sequence;

static uint64_t g_rng;
static uint64_t Next(void)
{
    uint64_t z = (g_rng += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}
static int Pick(int n) { return (int)(Next() % (uint64_t)n); }

/* A call of kind in_op, or of any kind for OP_KINDS, its arguments drawn. */
static void RandomCall(Call* c, Op in_op)
{
    memset(c, 0, sizeof *c);
    if (in_op == OP_KINDS) {
        int total = 0;
        for (int k = 0; k < OP_KINDS; k++)
            total += WEIGHT[k];
        int w = Pick(total), k = 0;
        while (w >= WEIGHT[k])
            w -= WEIGHT[k++];
        in_op = (Op)k;
    }
    c->op = in_op;
    switch (c->op) {
    case OP_EXEC_DIRECT:
    case OP_PREPARE: c->a = Pick(POOL_SIZE); break;
    case OP_BIND_PARAMETER: c->a = 1 + Pick(3); c->b = Pick(3); c->c = Pick(2); break;
    case OP_BIND_COL: c->a = 1 + Pick(3); c->b = Pick(3); break;
    case OP_FETCH_SCROLL: c->a = 1 + Pick(5); c->b = Pick(2); c->c = Pick(2); break;
    case OP_GET_DATA: c->a = 1 + Pick(3); c->b = Pick(WAY_COUNT); break;
    case OP_DESCRIBE_COL: c->a = Pick(4); break;
    case OP_COL_ATTRIBUTE: c->a = 1 + Pick(3); c->b = Pick(5); break;
    case OP_FREE_STMT: c->a = Pick(4); break;
    case OP_MAX_ROWS: c->a = Pick(4); break;
    case OP_END_TRAN: c->a = Pick(2); break;
    default: break;
    }
}

/* Appends a call of kind in_op (any kind for OP_KINDS) on statement in_s,
 * its arguments drawn; null when the sequence is full. */
static Call* Push(Sequence* io_seq, Op in_op, int in_s)
{
    if (io_seq->n >= MAX_CALLS)
        return NULL;
    Call* c = &io_seq->call[io_seq->n++];
    RandomCall(c, in_op);
    c->s = in_s;
    return c;
}

/* A way that reads in pieces, drawn: half the time a narrow one. */
static int PieceWay(void)
{
    const int narrow = Pick(2);
    int count = 0;
    for (int w = 0; w < WAY_COUNT; w++)
        count += WAYS[w].pieces && (!narrow || WAYS[w].ctype == SQL_C_CHAR);
    for (int w = 0, k = Pick(count); w < WAY_COUNT; w++)
        if (WAYS[w].pieces && (!narrow || WAYS[w].ctype == SQL_C_CHAR) && k-- == 0)
            return w;
    return 0;
}

/* A row's columns read in order, now and then one's rest read again; half
 * the time all in one way in pieces, as an application reading long values
 * does. */
static void ReadRow(Sequence* io_seq, int in_s)
{
    const int way = Pick(2) ? PieceWay() : -1;
    for (int col = 1, last = 1 + Pick(3); col <= last; col++) {
        Call* c = Push(io_seq, OP_GET_DATA, in_s);
        if (!c)
            return;
        c->a = col;
        if (way >= 0)
            c->b = way;
        if (Pick(3) == 0 && (c = Push(io_seq, OP_GET_DATA, in_s)))
            c->a = col; /* the rest of it */
    }
}

/* Single calls mixed with the runs applications make (close, prepare, bind,
 * execute, describe, a row read; fetch everything and move on; one fetch, the next
 * result and a look at it), so that most calls meet a statement with
 * something to answer. The first run is an execution. */
static void MakeSequence(unsigned long seed, Sequence* out)
{
    static const Op describe[] = {OP_NUM_RESULT_COLS, OP_DESCRIBE_COL, OP_COL_ATTRIBUTE};
    static const Op looks[] = {OP_GET_DATA, OP_FETCH_SCROLL, OP_FETCH,     OP_NUM_RESULT_COLS,
                               OP_COL_ATTRIBUTE, OP_ROW_COUNT, OP_MORE_RESULTS};
    g_rng = seed * 0x2545f4914f6cdd1dULL + 149;
    memset(out, 0, sizeof *out);
    out->seed = seed;
    out->manual = Pick(2);
    out->statements = 1 + Pick(2);
    const int length = 5 + Pick(MAX_CALLS - 4);
    while (out->n < length) {
        const int s = out->statements == 2 && Pick(10) < 3, roll = out->n == 0 ? 0 : Pick(10);
        Call* c;
        if (roll < 3) {
            const int entry = Pick(POOL_SIZE), prepared = Pick(2);
            if (out->n > 0 && Pick(5) > 0 && (c = Push(out, Pick(2) ? OP_CLOSE_CURSOR : OP_FREE_STMT, s)))
                c->a = 0; /* SQL_CLOSE */
            if (prepared && (c = Push(out, OP_PREPARE, s)))
                c->a = entry;
            if (Marker(entry) ? Pick(5) > 0 : Pick(5) == 0)
                Push(out, OP_BIND_PARAMETER, s);
            for (int k = Pick(4) == 0 ? 1 + Pick(2) : 0; k > 0; k--)
                Push(out, OP_BIND_COL, s);
            if ((c = Push(out, prepared ? OP_EXECUTE : OP_EXEC_DIRECT, s)))
                c->a = entry;
            if (Pick(5) < 2 && (c = Push(out, describe[Pick(3)], s)))
                c->a = 1;
            if (Pick(4) > 0 && (c = Push(out, OP_FETCH_SCROLL, s))) { /* a row (a rowset of one) read */
                c->a = 1;
                ReadRow(out, s);
            }
        } else if (roll < 4) {
            for (int k = 1 + Pick(3); k > 0; k--) {
                Push(out, OP_FETCH_ALL, s);
                Push(out, OP_MORE_RESULTS, s);
                if (Pick(10) < 3 && (c = Push(out, Pick(2) ? OP_GET_DATA : OP_FETCH_SCROLL, s)) &&
                    c->op == OP_GET_DATA)
                    c->a = 1;
            }
        } else if (roll < 6) {
            const int read = Pick(2);
            if ((c = Push(out, Pick(2) ? OP_FETCH : OP_FETCH_SCROLL, s)) && read && c->op == OP_FETCH_SCROLL)
                c->a = 1;
            if (read)
                ReadRow(out, s);
            Push(out, OP_MORE_RESULTS, s);
            if ((c = Push(out, looks[Pick(7)], s)) && (c->op == OP_GET_DATA || c->op == OP_COL_ATTRIBUTE))
                c->a = 1;
        } else {
            Push(out, OP_KINDS, s);
        }
    }
    if (out->n > length)
        out->n = length;
}

/* ---- The child: running a sequence ------------------------------------ */

/* What the driver and unixODBC still see differently, steered around by
 * widening one check; set it to 0 (-DKNOWN_...=0) to see it again.
 * KNOWN_REFUSED_CALL_STRANDS_CURSOR: on a statement with a cursor open and
 *   nothing fetched, a SQLPrepare, SQLExecute or catalog function that the
 *   driver refuses leaves unixODBC taking the statement for one without a
 *   cursor (it refuses SQLCloseCursor itself), while the driver keeps the
 *   cursor outside declare/fetch, so that a batch's later results stay
 *   reachable, until the handle's next execution or SQLFreeStmt(SQL_CLOSE);
 *   in single-row mode the connection's turn stays held until then. */
#ifndef KNOWN_REFUSED_CALL_STRANDS_CURSOR
#define KNOWN_REFUSED_CALL_STRANDS_CURSOR 1
#endif

static const int MAX_ROWS_VALUES[] = {0, 1, 2, 5};
static const SQLUSMALLINT FREE_OPTIONS[] = {SQL_CLOSE, SQL_UNBIND, SQL_RESET_PARAMS, SQL_DROP};
static const char* const FREE_NAMES[] = {"SQL_CLOSE", "SQL_UNBIND", "SQL_RESET_PARAMS", "SQL_DROP"};
static const SQLUSMALLINT FIELDS[] = {SQL_DESC_NAME, SQL_DESC_TYPE, SQL_DESC_OCTET_LENGTH, SQL_DESC_DISPLAY_SIZE,
                                      SQL_DESC_COUNT};
static const char* const FIELD_NAMES[] = {"SQL_DESC_NAME", "SQL_DESC_TYPE", "SQL_DESC_OCTET_LENGTH",
                                          "SQL_DESC_DISPLAY_SIZE", "SQL_DESC_COUNT"};
static const SQLINTEGER PARAM_VALUES[3][3] = {{1, 2, 3}, {2, 0, 5}, {0, 0, 0}};
static const int BIND_LENGTHS[] = {16, 4, 0}; /* SQL_C_CHAR of 16 or 4 bytes, SQL_C_SLONG */

/* What SQLGetData has taken of a column of the current row. */
typedef struct {
    int ctype; /* 0: nothing yet; -1: not followed */
    long offset;
    int done;
} ColRead;

#define ROWSET_MAX 5
typedef struct {
    SQLHSTMT h;
    char text[3][ROWSET_MAX][16];
    SQLINTEGER number[3][ROWSET_MAX];
    SQLLEN length[3][ROWSET_MAX];
    SQLUSMALLINT status[ROWSET_MAX];
    SQLULEN fetched;
    int bound;           /* columns bound, a bit each */
    int boundKind[4];    /* its BIND_LENGTHS index */
    SQLULEN arraySize;   /* SQL_ATTR_ROW_ARRAY_SIZE */
    int statusSet, fetchedSet;
    SQLINTEGER param[3];
    SQLLEN paramLength[3];
    SQLUSMALLINT paramStatus[3];
    SQLULEN processed;
    SQLULEN paramsetSize;
    SQLULEN maxRows;
    int prepared;        /* pool entry prepared, -1 none */
    int paramBound;
    /* What the statement's execution gives, while only calls that keep it
     * are made: the result reached, the rows taken from it, the current
     * row and what was read of it. */
    int followed;
    int entry;
    const Expected* x;   /* its results, for the parameter bound */
    int noCursor;        /* the execution failed as its text does */
    int result;
    long taken;
    SQLULEN maxRowsRun;
    int onRow;
    long row;
    SQLULEN rowsetSize;  /* SQLGetData is followed on rowsets of one row only */
    int rowRefused;
    ColRead col[MAX_COLUMNS + 1];
    int lastGetCol;
    /* The driver manager's view, followed or not. */
    int mayHaveCursor;   /* an execution ran since the cursor was last closed */
    int cursorSure;      /* a result with columns is open */
    int moreFailed;      /* SQLMoreResults failed since */
    int cancelled;       /* SQLCancel since the last SQLFreeStmt */
    int stranded;        /* 1: a cursor the driver manager no longer sees, after a refused call */
} Stmt;

enum { MODE_DEFAULT, MODE_DECLAREFETCH, MODE_SINGLEROW, MODE_MULTISTATEMENTS };
static SQLHDBC g_dbc;
static Stmt g_stmt[2];
static int g_statements, g_mode, g_manual, g_txAborted;
static int g_step;
static volatile int* g_sharedStep; /* the step the child is in, for the parent */
static SQLUSMALLINT g_commitKeeps, g_rollbackKeeps;
static SQLUINTEGER g_getDataExtensions;
static const char* RcName(SQLRETURN rc)
{
    static char other[24];
    switch (rc) {
    case SQL_SUCCESS: return "SQL_SUCCESS";
    case SQL_SUCCESS_WITH_INFO: return "SQL_SUCCESS_WITH_INFO";
    case SQL_NO_DATA: return "SQL_NO_DATA";
    case SQL_ERROR: return "SQL_ERROR";
    case SQL_INVALID_HANDLE: return "SQL_INVALID_HANDLE";
    case SQL_NEED_DATA: return "SQL_NEED_DATA";
    case SQL_STILL_EXECUTING: return "SQL_STILL_EXECUTING";
    case SQL_PARAM_DATA_AVAILABLE: return "SQL_PARAM_DATA_AVAILABLE";
    default: snprintf(other, sizeof other, "rc %d", rc); return other;
    }
}

/* A failed check: the parent reads the line. Inside the calls the child
 * goes on with the next call (so that a crash further on is still met) and
 * fails at the end; elsewhere it ends at once. */
static jmp_buf g_next;
static int g_inCalls, g_failed;
static void Fail(const char* in_format, ...)
{
    va_list args;
    va_start(args, in_format);
    printf("FUZZFAIL ");
    vprintf(in_format, args);
    printf("\n");
    va_end(args);
    fflush(stdout);
    g_failed = 1;
    if (g_inCalls)
        longjmp(g_next, 1);
    _exit(3);
}

/* The calls' allowed return codes, a bit per code. */
#define OK_S (1 << 0)
#define OK_I (1 << 1)
#define OK_N (1 << 2)
#define OK_E (1 << 3)
static int CodeBit(SQLRETURN rc)
{
    switch (rc) {
    case SQL_SUCCESS: return OK_S;
    case SQL_SUCCESS_WITH_INFO: return OK_I;
    case SQL_NO_DATA: return OK_N;
    case SQL_ERROR: return OK_E;
    default: return 1 << 8;
    }
}

/* Logs a call's answer and checks its code and diagnostics; in out_state the
 * first record's SQLSTATE. */
static void Checked(const char* in_call, SQLRETURN rc, int in_allowed, SQLSMALLINT kind, SQLHANDLE handle,
                    char* out_state)
{
    char first[6] = "";
    int records = 0;
    for (SQLSMALLINT r = 1; r <= 20; r++) {
        SQLCHAR state[8] = "", message[600] = "";
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLRETURN drc = SQLGetDiagRec(kind, handle, r, state, &native, message, sizeof message, &length);
        if (drc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(drc))
            Fail("%s: SQLGetDiagRec(%d) answered %s", in_call, r, RcName(drc));
        int good = strlen((const char*)state) == 5;
        for (int i = 0; good && i < 5; i++)
            good = isupper(state[i]) || isdigit(state[i]);
        if (!good)
            Fail("%s: diagnostic %d has SQLSTATE '%s' (%s)", in_call, r, state, message);
        if (r == 1) {
            memcpy(first, state, 6);
            printf("%3d %s = %s [%s %.120s]\n", g_step, in_call, RcName(rc), state, message);
        }
        records++;
    }
    if (records == 0)
        printf("%3d %s = %s\n", g_step, in_call, RcName(rc));
    if (!(CodeBit(rc) & in_allowed))
        Fail("%s answered %s, which ODBC does not allow for it", in_call, RcName(rc));
    if ((rc == SQL_ERROR || rc == SQL_SUCCESS_WITH_INFO) && records == 0)
        Fail("%s answered %s without a diagnostic record", in_call, RcName(rc));
    if (out_state)
        memcpy(out_state, first, 6);
}

static void Stop(Stmt* st) { st->followed = st->onRow = 0; }

static const Result* Current(const Stmt* st)
{
    return st->result < st->x->results ? &st->x->result[st->result] : NULL;
}

static const char* Value(const Result* r, long in_row, int in_col) { return r->value[in_row * r->columns + in_col - 1]; }

/* A value as SQL_C_SLONG: 1 with *out_number (and *out_fraction when digits
 * are cut), 0 where the conversion fails. */
static int ToLong(const char* in_value, ColType in_type, long* out_number, int* out_fraction)
{
    if (in_type == T_BYTEA || !*in_value)
        return 0;
    char* end = NULL;
    const double d = strtod(in_value, &end);
    if (*end || d <= -2147483649.0 || d >= 2147483648.0)
        return 0;
    *out_number = (long)d;
    *out_fraction = (double)*out_number != d;
    return 1;
}

/* UTF-8 text as UTF-16 code units, in out (in_size bytes, a terminator's
 * room left); 0 where it does not fit or is not UTF-8. */
static int Utf16(const char* in_text, unsigned char* out, long in_size, long* out_length)
{
    long units = 0;
    for (const unsigned char* p = (const unsigned char*)in_text; *p;) {
        const int extra = *p < 0x80 ? 0 : *p >= 0xf0 ? 3 : *p >= 0xe0 ? 2 : *p >= 0xc2 ? 1 : -1;
        if (extra < 0 || *p >= 0xf5)
            return 0;
        unsigned long code = extra ? *p & (0x3f >> extra) : *p;
        for (int k = 1; k <= extra; k++) {
            if ((p[k] & 0xc0) != 0x80)
                return 0;
            code = code << 6 | (p[k] & 0x3f);
        }
        p += 1 + extra;
        uint16_t unit[2] = {(uint16_t)code, 0};
        const int count = code >= 0x10000 ? 2 : 1;
        if (count == 2) {
            unit[0] = (uint16_t)(0xd800 + ((code - 0x10000) >> 10));
            unit[1] = (uint16_t)(0xdc00 + ((code - 0x10000) & 0x3ff));
        }
        if (2 * (units + count) >= in_size)
            return 0;
        memcpy(out + 2 * units, unit, (size_t)(2 * count));
        units += count;
    }
    *out_length = 2 * units;
    return 1;
}

/* A value as the C type gives it, in out (in_size bytes); 0 where this test
 * does not say what the driver gives. */
static int Form(const char* in_value, ColType in_type, SQLSMALLINT in_ctype, unsigned char* out, long in_size,
                long* out_length)
{
    /* bytea as text: the hex digits after psql's "\x", in capitals as the driver writes them */
    char hex[1024];
    const char* text = in_value;
    if (in_type == T_BYTEA && in_ctype != SQL_C_BINARY) {
        snprintf(hex, sizeof hex, "%s", in_value + 2);
        for (char* p = hex; *p; p++)
            *p = (char)toupper((unsigned char)*p);
        text = hex;
    } else if (in_type == T_BYTEA) {
        text = in_value + 2;
    }
    const long n = (long)strlen(text);
    if (in_ctype == SQL_C_CHAR) {
        if (n >= in_size)
            return 0;
        memcpy(out, text, (size_t)n);
        *out_length = n;
        return 1;
    }
    if (in_ctype == SQL_C_WCHAR) /* UTF-16 in the machine's order, as unixODBC's SQLWCHAR */
        return Utf16(text, out, in_size, out_length);
    if (in_type == T_BYTEA) {
        if (n / 2 > in_size)
            return 0;
        for (long i = 0; i + 1 < n; i += 2) {
            unsigned int byte = 0;
            sscanf(text + i, "%2x", &byte);
            out[i / 2] = (unsigned char)byte;
        }
        *out_length = n / 2;
        return 1;
    }
    if (in_type == T_TEXT && n <= in_size) {
        memcpy(out, text, (size_t)n);
        *out_length = n;
        return 1;
    }
    const long long whole = strtoll(text, NULL, 10);
    switch (in_type) {
    case T_INT2: { int16_t v = (int16_t)whole; memcpy(out, &v, *out_length = sizeof v); return 1; }
    case T_INT4: { int32_t v = (int32_t)whole; memcpy(out, &v, *out_length = sizeof v); return 1; }
    case T_INT8: { int64_t v = (int64_t)whole; memcpy(out, &v, *out_length = sizeof v); return 1; }
    case T_FLOAT8: { double v = strtod(text, NULL); memcpy(out, &v, *out_length = sizeof v); return 1; }
    default: return 0;
    }
}

/* An error whose SQLSTATE comes from the server: in a transaction of its
 * own (autocommit off) every later statement fails with 25P02 until it ends. */
static void NoteServerError(const char* in_state)
{
    static const char* const local[] = {"HY", "24", "07", "01", "IM", "08"};
    for (size_t i = 0; i < sizeof local / sizeof local[0]; i++)
        if (strncmp(in_state, local[i], 2) == 0)
            return;
    if (strcmp(in_state, "22018") == 0 || strcmp(in_state, "22003") == 0 || strcmp(in_state, "22002") == 0)
        return;
    if (g_manual)
        g_txAborted = 1;
}

/* Whether the driver may keep a cursor the driver manager does not see. */
static int Stranded(const Stmt* st)
{
    return st->stranded == 1 && KNOWN_REFUSED_CALL_STRANDS_CURSOR;
}

/* Whether the statement may keep the connection's turn, so that another one
 * of this thread is refused with HY014. Where every result of an execution is
 * on the client once it returns (the default mode, UseMultipleStatements),
 * the driver answers SQL_MAX_CONCURRENT_ACTIVITIES 0 and no statement keeps
 * it, whatever it executed and however far it was read. */
static int HoldsTurn(const Stmt* o)
{
    if (g_mode == MODE_DEFAULT || g_mode == MODE_MULTISTATEMENTS)
        return 0;
    if (Stranded(o))
        return 1;
    return o->mayHaveCursor;
}

static int OtherHoldsTurn(const Stmt* st)
{
    for (int i = 0; i < g_statements; i++)
        if (&g_stmt[i] != st && HoldsTurn(&g_stmt[i]))
            return 1;
    return 0;
}

/* An execution or a prepare the driver manager or the connection refused
 * as the calls before allow: the statement stays as it was. */
static int Refused(const Stmt* st, const char* in_state)
{
    return (strcmp(in_state, "24000") == 0 &&
            (st->mayHaveCursor || Stranded(st))) ||
           (strcmp(in_state, "HY014") == 0 && OtherHoldsTurn(st)) || (strcmp(in_state, "25P02") == 0 && g_txAborted);
}

/* Whether a bound column refuses a value of the rows in_first to
 * in_first + in_count of the result (or cuts a number): a SQL_C_SLONG that
 * cannot hold it or a SQL_C_CHAR too short for a number. Bindings past the
 * result's columns are left alone. */
static int BoundRefuses(const Stmt* st, const Result* r, long in_first, long in_count)
{
    for (int col = 1; col <= 3; col++) {
        if (!(st->bound & (1 << col)) || col > r->columns)
            continue;
        const int length = BIND_LENGTHS[st->boundKind[col]];
        const ColType type = r->type[col - 1];
        const int number = type != T_TEXT && type != T_BYTEA && type != T_OTHER;
        for (long i = in_first; i < in_first + in_count; i++) {
            const char* v = Value(r, i, col);
            long n;
            int fraction;
            if (v && (length > 0 ? number && (long)strlen(v) >= length : !ToLong(v, type, &n, &fraction)))
                return 1;
        }
    }
    return 0;
}

/* The bound columns of the rowset just fetched against the rows due. */
static void CheckBound(const Stmt* st, const Result* r, long in_first, long in_count, const char* in_call)
{
    for (int col = 1; col <= 3; col++) {
        if (!(st->bound & (1 << col)) || col > r->columns)
            continue;
        const int length = BIND_LENGTHS[st->boundKind[col]];
        for (long i = 0; i < in_count; i++) {
            const char* v = Value(r, in_first + i, col);
            const SQLLEN indicator = st->length[col - 1][i];
            const long row = in_first + i + 1;
            if (!v) {
                if (indicator != SQL_NULL_DATA)
                    Fail("%s: bound column %d of row %ld has indicator %ld, the value is NULL (result %d of '%s')",
                         in_call, col, row, (long)indicator, st->result + 1, POOL[st->entry].sql);
                continue;
            }
            if (length == 0) {
                long number = 0;
                int fraction = 0;
                ToLong(v, r->type[col - 1], &number, &fraction);
                if (st->number[col - 1][i] != number)
                    Fail("%s: bound SQL_C_SLONG column %d of row %ld holds %d, the value is '%s' (result %d of '%s')",
                         in_call, col, row, (int)st->number[col - 1][i], v, st->result + 1, POOL[st->entry].sql);
                continue;
            }
            unsigned char form[1024];
            long n = 0;
            Form(v, r->type[col - 1], SQL_C_CHAR, form, sizeof form, &n);
            const char* got = (const char*)st->text[col - 1] + i * length;
            const long kept = n < length - 1 ? n : length - 1;
            if (indicator != n || memcmp(got, form, (size_t)kept) != 0 || got[kept] != 0)
                Fail("%s: bound SQL_C_CHAR column %d (%d bytes) of row %ld holds '%.*s', indicator %ld; the value "
                     "is '%s' (result %d of '%s')",
                     in_call, col, length, row, length, got, (long)indicator, (char*)form, st->result + 1,
                     POOL[st->entry].sql);
        }
    }
}

/* A fetch of the followed statement: what the text's result allows. */
static void FollowFetch(Stmt* st, const char* in_call, SQLRETURN rc, const char* in_state)
{
    st->onRow = 0;
    if (!st->followed)
        return;
    const Result* r = Current(st);
    if (st->noCursor || !r || r->kind == RES_COUNT) {
        if (rc != SQL_ERROR)
            Fail("%s answered %s on %s of '%s', which has no rows", in_call, RcName(rc),
                 st->noCursor ? "the failed execution" : !r ? "the end" : "a row count", POOL[st->entry].sql);
        return;
    }
    if (r->kind == RES_ERROR) { /* met by the first fetch in a mode that reads later */
        if (rc != SQL_ERROR || strcmp(in_state, r->state) != 0)
            Fail("%s answered %s [%s] where result %d of '%s' fails with %s", in_call, RcName(rc), in_state,
                 st->result + 1, POOL[st->entry].sql, r->state);
        NoteServerError(in_state);
        Stop(st);
        return;
    }
    long rows = r->rows;
    if (st->maxRowsRun > 0 && (long)st->maxRowsRun < rows)
        rows = (long)st->maxRowsRun;
    const long left = rows - st->taken, size = (long)st->arraySize, got = left < size ? left : size;
    if (left <= 0) {
        /* A binding the column's type refuses may be refused before the end is seen. */
        if (rc == SQL_ERROR && strcmp(in_state, "07006") == 0 && BoundRefuses(st, r, 0, r->rows))
            return;
        if (rc != SQL_NO_DATA)
            Fail("%s answered %s after all %ld rows of result %d of '%s'", in_call, RcName(rc), rows,
                 st->result + 1, POOL[st->entry].sql);
        return;
    }
    if (rc == SQL_NO_DATA)
        Fail("%s answered SQL_NO_DATA with %ld of %ld rows of result %d of '%s' still to come", in_call, left, rows,
             st->result + 1, POOL[st->entry].sql);
    const int refuses = BoundRefuses(st, r, st->taken, got);
    if (rc == SQL_ERROR) {
        NoteServerError(in_state);
        if (refuses || (g_txAborted && strcmp(in_state, "25P02") == 0))
            Stop(st);
        else
            Fail("%s failed (%s) with %ld rows of result %d of '%s' still to come", in_call, in_state, left,
                 st->result + 1, POOL[st->entry].sql);
        return;
    }
    if (st->fetchedSet && (long)st->fetched != got)
        Fail("%s: rows fetched %lu, %ld due (result %d of '%s')", in_call, (unsigned long)st->fetched, got,
             st->result + 1, POOL[st->entry].sql);
    if (st->statusSet)
        for (long i = 0; i < size; i++)
            if (i < got ? !refuses && st->status[i] != SQL_ROW_SUCCESS && st->status[i] != SQL_ROW_SUCCESS_WITH_INFO
                        : st->status[i] != SQL_ROW_NOROW)
                Fail("%s: row status %ld is %u with %ld rows fetched", in_call, i + 1, st->status[i], got);
    if (refuses) { /* which rows a refused value leaves is not followed */
        Stop(st);
        return;
    }
    CheckBound(st, r, st->taken, got, in_call);
    st->onRow = 1;
    st->row = st->taken;
    st->rowsetSize = st->arraySize;
    st->rowRefused = 0;
    memset(st->col, 0, sizeof st->col);
    st->lastGetCol = 0;
    st->taken += got;
}

/* The columns of the result just reached, as an application asks first. */
static void CheckColumns(Stmt* st, const char* in_call)
{
    const Result* r = Current(st);
    SQLSMALLINT count = -1;
    const SQLRETURN rc = SQLNumResultCols(st->h, &count);
    const int due = r->kind == RES_ROWS ? r->columns : 0;
    if (rc != SQL_SUCCESS || count != due)
        Fail("%s: SQLNumResultCols answered %s, %d columns, on result %d of '%s', which has %d", in_call, RcName(rc),
             count, st->result + 1, POOL[st->entry].sql, due);
}

static void FollowExecution(Stmt* st, int in_entry, SQLRETURN rc, const char* in_call, const char* in_state)
{
    Stop(st);
    if (rc == SQL_ERROR && Refused(st, in_state)) {
        if (strcmp(in_state, "24000") == 0) { /* unixODBC may take it for a failed execution */
            st->stranded = st->stranded ? st->stranded : 1;
            st->cursorSure = 0;
        }
        return;
    }
    st->cursorSure = 0;
    if (rc != SQL_ERROR)
        st->mayHaveCursor = 1;
    /* A text with a parameter is followed with a set of one bound. */
    static const Expected none = {0};
    const Expected* x = &g_expected[in_entry][0];
    if (Marker(in_entry)) {
        x = &none;
        for (int k = 0; k < PARAM_SINGLES; k++)
            if (st->paramBound && st->paramsetSize == 1 && st->param[0] == PARAM_SINGLE[k])
                x = &g_expected[in_entry][k];
    }
    if (rc == SQL_ERROR)
        NoteServerError(in_state);
    /* The server runs a whole batch: a statement of it that fails ends the
     * transaction whether or not its result is read. */
    for (int k = 0; k < x->results; k++)
        if (x->result[k].kind == RES_ERROR && g_manual)
            g_txAborted = 1;
    if (x->results == 0) {
        if (g_manual)
            g_txAborted = 1; /* may fail, by its parameters or what it meets */
        return;
    }
    st->entry = in_entry;
    st->x = x;
    st->result = 0;
    st->taken = 0;
    st->maxRowsRun = st->maxRows;
    st->noCursor = 0;
    if (rc == SQL_ERROR) {
        if (x->result[0].kind != RES_ERROR)
            Fail("%s failed with %s, but '%s' runs", in_call, in_state, POOL[in_entry].sql);
        if (strcmp(in_state, x->result[0].state) != 0)
            Fail("%s failed with %s, '%s' gives %s", in_call, in_state, POOL[in_entry].sql, x->result[0].state);
        st->followed = 1;
        st->noCursor = 1;
        return;
    }
    if (rc == SQL_NO_DATA) { /* a searched update or delete of no rows */
        if (x->result[0].kind != RES_COUNT || x->result[0].rows != 0)
            Fail("%s answered SQL_NO_DATA for '%s', which gives a result", in_call, POOL[in_entry].sql);
        return;
    }
    if (!SQL_SUCCEEDED(rc))
        return;
    st->followed = 1;
    st->cursorSure = x->result[0].kind == RES_ROWS;
    if (x->result[0].kind != RES_ERROR)
        CheckColumns(st, in_call);
}

static void FollowMoreResults(Stmt* st, SQLRETURN rc, const char* in_state)
{
    st->onRow = 0;
    if (rc == SQL_NO_DATA)
        st->mayHaveCursor = st->cursorSure = st->moreFailed = 0;
    if (rc == SQL_ERROR)
        st->moreFailed = 1;
    if (!st->followed) {
        if (SQL_SUCCEEDED(rc))
            st->cursorSure = 0; /* a result not followed */
        return;
    }
    const Expected* x = st->x;
    const char* sql = POOL[st->entry].sql;
    if (st->noCursor) {
        if (rc != SQL_NO_DATA && rc != SQL_ERROR)
            Fail("SQLMoreResults answered %s after the execution of '%s' failed", RcName(rc), sql);
        return;
    }
    int next = st->result + 1;
    if (next > x->results)
        next = x->results;
    if (next == x->results) {
        if (rc != SQL_NO_DATA)
            Fail("SQLMoreResults answered %s after the last result of '%s'", RcName(rc), sql);
        st->result = next;
        return;
    }
    const Result* r = &x->result[next];
    if (r->kind == RES_ERROR) {
        if (rc != SQL_ERROR || strcmp(in_state, r->state) != 0)
            Fail("SQLMoreResults answered %s [%s] where result %d of '%s' fails with %s", RcName(rc), in_state,
                 next + 1, sql, r->state);
        NoteServerError(in_state);
        Stop(st);
        return;
    }
    if (!SQL_SUCCEEDED(rc))
        Fail("SQLMoreResults answered %s [%s] where result %d of '%s' is due", RcName(rc), in_state, next + 1, sql);
    st->result = next;
    st->taken = 0;
    st->cursorSure = r->kind == RES_ROWS;
    CheckColumns(st, "SQLMoreResults");
}

/* SQLGetData on the followed statement's current row, in one way: every
 * piece against the value, and each piece goes on where the last ended. */
static void GetData(Stmt* st, const Call* c)
{
    const int col = c->a, way = c->b;
    const SQLSMALLINT ctype = WAYS[way].ctype;
    char call[200], state[6] = "";
    snprintf(call, sizeof call, "s%d SQLGetData(%d, %s)", (int)(st - g_stmt), col, WAYS[way].name);
    /* known: 0 not followed, 1 a value due, 2 no current row or column */
    int known = 0, mayRefuse = 0;
    const char* v = NULL;
    ColType type = T_OTHER;
    ColRead* cr = &st->col[col];
    const Result* r = st->followed ? Current(st) : NULL;
    if (st->followed && (st->noCursor || !st->onRow)) {
        known = 2;
    } else if (st->onRow && st->rowsetSize == 1 && !st->rowRefused && r) {
        if (col > r->columns) {
            known = 2;
        } else if (cr->ctype == 0 || cr->ctype == ctype) {
            known = 1;
            v = Value(r, st->row, col);
            type = r->type[col - 1];
            /* Without the extensions: only columns after the last bound one, in order. */
            for (int b = col; b <= 3; b++)
                mayRefuse |= (st->bound & (1 << b)) && !(g_getDataExtensions & SQL_GD_ANY_COLUMN);
            mayRefuse |= col < st->lastGetCol && !(g_getDataExtensions & SQL_GD_ANY_ORDER);
        }
    }
    unsigned char form[1024];
    long n = 0;
    if (known == 1 && v && !Form(v, type, ctype, form, sizeof form, &n) && ctype != SQL_C_SLONG)
        known = 0;
    long offset = cr->offset;
    int done = cr->done;
    /* Back to a column read before another: unknown where a part was left. */
    if (known == 1 && cr->ctype != 0 && col != st->lastGetCol && !done)
        known = 0;
    const int again = known == 1 && done && col != st->lastGetCol;
    SQLRETURN rc;
    int calls = 0;
    do {
        unsigned char buffer[512];
        memset(buffer, 0xee, sizeof buffer);
        SQLINTEGER number = -7;
        SQLLEN indicator = -77;
        calls++;
        if (ctype == SQL_C_SLONG)
            rc = SQLGetData(st->h, (SQLUSMALLINT)col, ctype, &number, 0, &indicator);
        else
            rc = SQLGetData(st->h, (SQLUSMALLINT)col, ctype, buffer, WAYS[way].size, &indicator);
        Checked(call, rc, OK_S | OK_I | OK_N | OK_E, SQL_HANDLE_STMT, st->h, state);
        if (known == 2 && SQL_SUCCEEDED(rc))
            Fail("%s answered %s where '%s' has no %s", call, RcName(rc), POOL[st->entry].sql,
                 st->onRow ? "such column" : "current row");
        if (known != 1)
            break;
        if (rc == SQL_ERROR && mayRefuse && calls == 1) {
            known = 0;
            st->rowRefused = 1; /* what the row's columns answer after it is not followed */
            break;
        }
        const long row = st->row + 1;
        if (again && calls == 1 && rc != SQL_NO_DATA) /* read anew, or SQL_NO_DATA */
            offset = done = 0;
        if (!v) {
            /* A SQL_C_SLONG read again with BufferLength 0 is a length probe: the
             * NULL again, or SQL_NO_DATA, as for a value below. */
            const int nullAgain = SQL_SUCCEEDED(rc) && indicator == SQL_NULL_DATA;
            if (done ? rc != SQL_NO_DATA && !(ctype == SQL_C_SLONG && nullAgain) : !nullAgain)
                Fail("%s answered %s, indicator %ld, for the NULL of row %ld%s (result %d of '%s')", call, RcName(rc),
                     (long)indicator, row, done ? " read before" : "", st->result + 1, POOL[st->entry].sql);
            done = 1;
        } else if (ctype == SQL_C_SLONG) {
            long due = 0;
            int fraction = 0;
            const int fits = ToLong(v, type, &due, &fraction);
            if (done) {
                if (rc != SQL_NO_DATA && !(SQL_SUCCEEDED(rc) && number == due))
                    Fail("%s answered %s, %d, for '%s' of row %ld read before", call, RcName(rc), (int)number, v, row);
            } else if (fits ? !(rc == SQL_SUCCESS || (fraction && rc == SQL_SUCCESS_WITH_INFO)) || number != due
                            : rc != SQL_ERROR) {
                Fail("%s answered %s, %d, for '%s' of row %ld (result %d of '%s')", call, RcName(rc), (int)number, v,
                     row, st->result + 1, POOL[st->entry].sql);
            }
            done = done || SQL_SUCCEEDED(rc); /* a refused conversion takes nothing */
        } else if (done) {
            if (rc != SQL_NO_DATA)
                Fail("%s answered %s for '%s' of row %ld, all read before", call, RcName(rc), v, row);
        } else {
            const long left = n - offset, terminator = ctype == SQL_C_CHAR ? 1 : ctype == SQL_C_WCHAR ? 2 : 0;
            long room = WAYS[way].size - terminator;
            if (ctype == SQL_C_WCHAR)
                room &= ~1L;
            const long part = left <= room ? left : room;
            if (left > room && offset == 0 && type != T_TEXT && type != T_BYTEA && type != T_OTHER) {
                /* A number that does not fit: 22003 where whole digits are cut, else 01004 with the fraction cut. */
                if (!(rc == SQL_ERROR && strcmp(state, "22003") == 0) &&
                    !(rc == SQL_SUCCESS_WITH_INFO && strcmp(state, "01004") == 0 && ctype != SQL_C_BINARY &&
                      memcmp(buffer, form, (size_t)part) == 0))
                    Fail("%s answered %s [%s] for '%s' of row %ld, which does not fit in %ld bytes", call, RcName(rc),
                         state, v, row, (long)WAYS[way].size);
                known = 0;
                break;
            }
            int good = memcmp(buffer, form + offset, (size_t)part) == 0 &&
                       (terminator == 0 || (buffer[part] == 0 && (terminator == 1 || buffer[part + 1] == 0)));
            if (left <= room)
                good = good && rc == SQL_SUCCESS && indicator == left;
            else
                good = good && rc == SQL_SUCCESS_WITH_INFO && strcmp(state, "01004") == 0 &&
                       (indicator == left || indicator == SQL_NO_TOTAL);
            if (!good) {
                char shown[80] = "";
                for (long i = 0; i < part && i < 24; i++)
                    snprintf(shown + strlen(shown), sizeof shown - strlen(shown), "%02x", buffer[i]);
                Fail("%s answered %s [%s], indicator %ld, bytes %s at %ld of '%s' (%ld bytes) of row %ld "
                     "(result %d of '%s')",
                     call, RcName(rc), state, (long)indicator, shown, offset, v, n, row, st->result + 1,
                     POOL[st->entry].sql);
            }
            offset += part;
            done = left <= room;
        }
    } while (WAYS[way].pieces && rc == SQL_SUCCESS_WITH_INFO && calls < 200);
    if (calls > 1)
        printf("%3d   (%d pieces)\n", g_step, calls);
    if (known == 1) {
        cr->ctype = ctype;
        cr->offset = offset;
        cr->done = done;
        st->lastGetCol = col;
    } else if (known == 0) {
        cr->ctype = -1;
        if (st->onRow)
            st->lastGetCol = col;
    }
}

/* A new statement of the connection runs "select 1" now: refused only
 * while another holds the connection's turn. */
static void CheckConnection(const char* in_when)
{
    SQLHSTMT fresh = SQL_NULL_HSTMT;
    char call[120], state[6] = "";
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &fresh)))
        Fail("the connection refuses a new statement %s", in_when);
    SQLSetStmtAttr(fresh, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)30, 0);
    snprintf(call, sizeof call, "new statement %s: SQLExecDirect(\"select 1\")", in_when);
    SQLRETURN rc = SQLExecDirect(fresh, (SQLCHAR*)"select 1", SQL_NTS);
    Checked(call, rc, OK_S | OK_E, SQL_HANDLE_STMT, fresh, state);
    if (rc == SQL_ERROR && ((strcmp(state, "HY014") == 0 && OtherHoldsTurn(NULL)) ||
                            (strcmp(state, "25P02") == 0 && g_txAborted))) {
        SQLFreeHandle(SQL_HANDLE_STMT, fresh);
        return;
    }
    SQLINTEGER one = 0;
    SQLLEN length = 0;
    if (rc == SQL_SUCCESS) {
        rc = SQLFetch(fresh);
        Checked("  SQLFetch()", rc, OK_S, SQL_HANDLE_STMT, fresh, NULL);
        rc = SQLGetData(fresh, 1, SQL_C_SLONG, &one, 0, &length);
        Checked("  SQLGetData(1, SQL_C_SLONG)", rc, OK_S, SQL_HANDLE_STMT, fresh, NULL);
    }
    if (one != 1)
        Fail("\"select 1\" on a new statement %s gave %d (%s)", in_when, (int)one, state);
    SQLFreeHandle(SQL_HANDLE_STMT, fresh);
}
static void SetAttr(Stmt* st, SQLINTEGER attr, const char* in_name, SQLPOINTER value, const char* in_value)
{
    char call[96];
    snprintf(call, sizeof call, "s%d SQLSetStmtAttr(%s, %s)", (int)(st - g_stmt), in_name, in_value);
    Checked(call, SQLSetStmtAttr(st->h, attr, value, 0), OK_S | OK_I | OK_E, SQL_HANDLE_STMT, st->h, NULL);
}

static void NewStmt(Stmt* st)
{
    memset(st, 0, sizeof *st);
    st->arraySize = 1;
    st->paramsetSize = 1;
    st->prepared = -1;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &st->h)))
        Fail("SQLAllocHandle(SQL_HANDLE_STMT) failed");
    SQLSetStmtAttr(st->h, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)30, 0);
}

static void RunCall(const Call* c)
{
    Stmt* st = &g_stmt[c->s];
    SQLHSTMT h = st->h;
    char call[200], state[6] = "";
    SQLRETURN rc;
    const int s = c->s;
    switch (c->op) {
    case OP_EXEC_DIRECT:
        snprintf(call, sizeof call, "s%d SQLExecDirect(\"%s\")", s, POOL[c->a].sql);
        rc = SQLExecDirect(h, (SQLCHAR*)POOL[c->a].sql, SQL_NTS);
        Checked(call, rc, OK_S | OK_I | OK_N | OK_E, SQL_HANDLE_STMT, h, state);
        st->prepared = -1;
        FollowExecution(st, c->a, rc, call, state);
        break;
    case OP_PREPARE:
        snprintf(call, sizeof call, "s%d SQLPrepare(\"%s\")", s, POOL[c->a].sql);
        rc = SQLPrepare(h, (SQLCHAR*)POOL[c->a].sql, SQL_NTS);
        Checked(call, rc, OK_S | OK_I | OK_E, SQL_HANDLE_STMT, h, state);
        /* unixODBC takes any refused prepare for an allocated statement. */
        st->prepared = SQL_SUCCEEDED(rc) ? c->a : -1;
        Stop(st);
        if (SQL_SUCCEEDED(rc)) {
            st->mayHaveCursor = st->cursorSure = st->moreFailed = 0;
        } else if (strcmp(state, "24000") == 0 && (st->mayHaveCursor || st->stranded || st->cancelled)) {
            st->stranded = st->stranded ? st->stranded : 1;
            st->mayHaveCursor = st->cursorSure = st->moreFailed = 0;
        } else if (!Refused(st, state)) {
            NoteServerError(state);
            /* A text the server parses fails only where one of its statements does not parse. */
            const Expected* x = &g_expected[c->a][0];
            int parses = x->results > 0;
            for (int k = 0; k < x->results; k++)
                parses = parses && !(x->result[k].kind == RES_ERROR && strncmp(x->result[k].state, "42", 2) == 0);
            if (parses)
                Fail("%s failed with %s, but '%s' parses", call, state, POOL[c->a].sql);
        }
        break;
    case OP_EXECUTE:
        snprintf(call, sizeof call, "s%d SQLExecute()", s);
        rc = SQLExecute(h);
        Checked(call, rc, OK_S | OK_I | OK_N | OK_E, SQL_HANDLE_STMT, h, state);
        if (st->prepared >= 0) {
            FollowExecution(st, st->prepared, rc, call, state);
        } else {
            Stop(st);
            /* A prepare the driver manager refused itself leaves the text prepared before. */
            if (rc != SQL_ERROR && g_manual)
                g_txAborted = 1;
            if (rc == SQL_ERROR && (st->mayHaveCursor || st->stranded) &&
                (strcmp(state, "HY010") == 0 || strcmp(state, "24000") == 0)) {
                st->stranded = st->stranded ? st->stranded : 1;
                st->mayHaveCursor = st->cursorSure = st->moreFailed = 0;
            }
        }
        break;
    case OP_BIND_PARAMETER: {
        const int size = c->a;
        for (int i = 0; i < 3; i++) {
            st->param[i] = PARAM_VALUES[c->b][i];
            st->paramLength[i] = 0;
        }
        if (size == 1)
            st->param[0] = PARAM_VALUES[c->b][1];
        SetAttr(st, SQL_ATTR_PARAMSET_SIZE, "SQL_ATTR_PARAMSET_SIZE", (SQLPOINTER)(SQLULEN)size,
                size == 1 ? "1" : size == 2 ? "2" : "3");
        st->paramsetSize = (SQLULEN)size;
        SetAttr(st, SQL_ATTR_PARAM_STATUS_PTR, "SQL_ATTR_PARAM_STATUS_PTR", c->c ? st->paramStatus : NULL,
                c->c ? "status" : "NULL");
        SetAttr(st, SQL_ATTR_PARAMS_PROCESSED_PTR, "SQL_ATTR_PARAMS_PROCESSED_PTR", c->c ? &st->processed : NULL,
                c->c ? "processed" : "NULL");
        if (size == 1)
            snprintf(call, sizeof call, "s%d SQLBindParameter(1, SQL_C_SLONG, SQL_INTEGER, %d)", s,
                     (int)st->param[0]);
        else
            snprintf(call, sizeof call, "s%d SQLBindParameter(1, SQL_C_SLONG, SQL_INTEGER, {%d, %d, %d} of %d)", s,
                     (int)st->param[0], (int)st->param[1], (int)st->param[2], size);
        rc = SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, st->param, 0, st->paramLength);
        Checked(call, rc, OK_S | OK_I | OK_E, SQL_HANDLE_STMT, h, NULL);
        st->paramBound = SQL_SUCCEEDED(rc);
        break;
    }
    case OP_BIND_COL: {
        const int col = c->a, length = BIND_LENGTHS[c->b];
        if (length > 0) {
            snprintf(call, sizeof call, "s%d SQLBindCol(%d, SQL_C_CHAR, %d bytes)", s, col, length);
            rc = SQLBindCol(h, (SQLUSMALLINT)col, SQL_C_CHAR, st->text[col - 1], length, st->length[col - 1]);
        } else {
            snprintf(call, sizeof call, "s%d SQLBindCol(%d, SQL_C_SLONG)", s, col);
            rc = SQLBindCol(h, (SQLUSMALLINT)col, SQL_C_SLONG, st->number[col - 1], 0, st->length[col - 1]);
        }
        Checked(call, rc, OK_S | OK_I | OK_E, SQL_HANDLE_STMT, h, NULL);
        if (SQL_SUCCEEDED(rc)) {
            st->bound |= 1 << col;
            st->boundKind[col] = c->b;
        }
        break;
    }
    case OP_FETCH:
        snprintf(call, sizeof call, "s%d SQLFetch()", s);
        for (int i = 0; i < ROWSET_MAX; i++)
            st->status[i] = 0xbeef;
        st->fetched = 99;
        rc = SQLFetch(h);
        Checked(call, rc, OK_S | OK_I | OK_N | OK_E, SQL_HANDLE_STMT, h, state);
        FollowFetch(st, call, rc, state);
        break;
    case OP_FETCH_SCROLL: {
        char value[8];
        snprintf(value, sizeof value, "%d", c->a);
        SetAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, "SQL_ATTR_ROW_ARRAY_SIZE", (SQLPOINTER)(SQLULEN)c->a, value);
        SetAttr(st, SQL_ATTR_ROW_STATUS_PTR, "SQL_ATTR_ROW_STATUS_PTR", c->b ? st->status : NULL,
                c->b ? "status" : "NULL");
        SetAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, "SQL_ATTR_ROWS_FETCHED_PTR", c->c ? &st->fetched : NULL,
                c->c ? "fetched" : "NULL");
        st->arraySize = (SQLULEN)c->a;
        st->statusSet = c->b;
        st->fetchedSet = c->c;
        for (int i = 0; i < ROWSET_MAX; i++)
            st->status[i] = 0xbeef;
        st->fetched = 99;
        snprintf(call, sizeof call, "s%d SQLFetchScroll(SQL_FETCH_NEXT)", s);
        rc = SQLFetchScroll(h, SQL_FETCH_NEXT, 0);
        Checked(call, rc, OK_S | OK_I | OK_N | OK_E, SQL_HANDLE_STMT, h, state);
        FollowFetch(st, call, rc, state);
        break;
    }
    case OP_FETCH_ALL: {
        int fetches = 0;
        snprintf(call, sizeof call, "s%d SQLFetch() until SQL_NO_DATA", s);
        do {
            for (int i = 0; i < ROWSET_MAX; i++)
                st->status[i] = 0xbeef;
            st->fetched = 99;
            rc = SQLFetch(h);
            fetches++;
            if (rc != SQL_SUCCESS || fetches <= 3) /* not every success of a long result */
                Checked(call, rc, OK_S | OK_I | OK_N | OK_E, SQL_HANDLE_STMT, h, state);
            FollowFetch(st, call, rc, state);
        } while (SQL_SUCCEEDED(rc) && fetches < 400);
        printf("%3d   (%d fetches)\n", g_step, fetches);
        break;
    }
    case OP_GET_DATA: GetData(st, c); break;
    case OP_MORE_RESULTS:
        snprintf(call, sizeof call, "s%d SQLMoreResults()", s);
        rc = SQLMoreResults(h);
        Checked(call, rc, OK_S | OK_I | OK_N | OK_E, SQL_HANDLE_STMT, h, state);
        FollowMoreResults(st, rc, state);
        break;
    case OP_NUM_RESULT_COLS: {
        SQLSMALLINT count = -1;
        rc = SQLNumResultCols(h, &count);
        snprintf(call, sizeof call, "s%d SQLNumResultCols() -> %d", s, count);
        Checked(call, rc, OK_S | OK_I | OK_E, SQL_HANDLE_STMT, h, NULL);
        const Result* r = st->followed && !st->noCursor ? Current(st) : NULL;
        if (r && r->kind != RES_ERROR) {
            int due = r->kind == RES_ROWS ? r->columns : 0;
            if (rc != SQL_SUCCESS || count != due)
                Fail("SQLNumResultCols answered %s, %d columns, on result %d of '%s', which has %d", RcName(rc),
                     count, st->result + 1, POOL[st->entry].sql, due);
        }
        break;
    }
    case OP_DESCRIBE_COL: {
        SQLCHAR name[64] = "";
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        snprintf(call, sizeof call, "s%d SQLDescribeCol(%d)", s, c->a);
        rc = SQLDescribeCol(h, (SQLUSMALLINT)c->a, name, sizeof name, &nameLength, &type, &size, &digits, &nullable);
        Checked(call, rc, OK_S | OK_I | OK_E, SQL_HANDLE_STMT, h, NULL);
        break;
    }
    case OP_COL_ATTRIBUTE: {
        char text[64];
        SQLSMALLINT length = 0;
        SQLLEN number = 0;
        snprintf(call, sizeof call, "s%d SQLColAttribute(%d, %s)", s, c->a, FIELD_NAMES[c->b]);
        rc = SQLColAttribute(h, (SQLUSMALLINT)c->a, FIELDS[c->b], text, sizeof text, &length, &number);
        Checked(call, rc, OK_S | OK_I | OK_E, SQL_HANDLE_STMT, h, NULL);
        break;
    }
    case OP_ROW_COUNT: {
        SQLLEN count = -7;
        rc = SQLRowCount(h, &count);
        snprintf(call, sizeof call, "s%d SQLRowCount() -> %ld", s, (long)count);
        Checked(call, rc, OK_S | OK_I | OK_E, SQL_HANDLE_STMT, h, NULL);
        const Result* r = st->followed && !st->noCursor ? Current(st) : NULL;
        if (r && r->kind == RES_COUNT && (rc != SQL_SUCCESS || count != r->rows))
            Fail("SQLRowCount answered %s, %ld, on result %d of '%s', which counts %ld", RcName(rc), (long)count,
                 st->result + 1, POOL[st->entry].sql, r->rows);
        break;
    }
    case OP_CLOSE_CURSOR:
        snprintf(call, sizeof call, "s%d SQLCloseCursor()", s);
        rc = SQLCloseCursor(h);
        Checked(call, rc, OK_S | OK_I | OK_E, SQL_HANDLE_STMT, h, state);
        if (SQL_SUCCEEDED(rc)) {
            Stop(st);
            st->mayHaveCursor = st->cursorSure = st->moreFailed = 0;
        } else if (st->cursorSure) {
            Fail("%s failed with %s on an open cursor", call, state);
        }
        break;
    case OP_FREE_STMT:
        snprintf(call, sizeof call, "s%d SQLFreeStmt(%s)", s, FREE_NAMES[c->a]);
        rc = SQLFreeStmt(h, FREE_OPTIONS[c->a]);
        if (FREE_OPTIONS[c->a] == SQL_DROP) {
            /* The handle is gone: no diagnostics to read. */
            printf("%3d %s = %s\n", g_step, call, RcName(rc));
            if (rc != SQL_SUCCESS)
                Fail("SQLFreeStmt(SQL_DROP) answered %s", RcName(rc));
            NewStmt(st);
            printf("%3d s%d SQLAllocHandle(SQL_HANDLE_STMT)\n", g_step, s);
            break;
        }
        Checked(call, rc, OK_S | OK_E, SQL_HANDLE_STMT, h, NULL);
        if (FREE_OPTIONS[c->a] == SQL_CLOSE) {
            Stop(st);
            if (rc == SQL_SUCCESS)
                st->mayHaveCursor = st->cursorSure = st->moreFailed = st->cancelled = st->stranded = 0;
        } else if (FREE_OPTIONS[c->a] == SQL_UNBIND && rc == SQL_SUCCESS) {
            st->bound = 0;
        } else if (FREE_OPTIONS[c->a] == SQL_RESET_PARAMS && rc == SQL_SUCCESS) {
            st->paramBound = 0;
        }
        break;
    case OP_MAX_ROWS: {
        char value[8];
        snprintf(value, sizeof value, "%d", MAX_ROWS_VALUES[c->a]);
        SetAttr(st, SQL_ATTR_MAX_ROWS, "SQL_ATTR_MAX_ROWS", (SQLPOINTER)(SQLULEN)MAX_ROWS_VALUES[c->a], value);
        /* Whether a new limit reaches the later results of a running batch is not settled. */
        if ((SQLULEN)MAX_ROWS_VALUES[c->a] != st->maxRows)
            Stop(st);
        st->maxRows = (SQLULEN)MAX_ROWS_VALUES[c->a];
        break;
    }
    case OP_END_TRAN: {
        const int commit = c->a == 0;
        snprintf(call, sizeof call, "SQLEndTran(SQL_HANDLE_DBC, %s)", commit ? "SQL_COMMIT" : "SQL_ROLLBACK");
        rc = SQLEndTran(SQL_HANDLE_DBC, g_dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
        Checked(call, rc, OK_S | OK_I | OK_E, SQL_HANDLE_DBC, g_dbc, NULL);
        if ((commit ? g_commitKeeps : g_rollbackKeeps) != SQL_CB_PRESERVE || !SQL_SUCCEEDED(rc)) {
            for (int i = 0; i < 2; i++) {
                Stop(&g_stmt[i]);
                if (SQL_SUCCEEDED(rc))
                    g_stmt[i].mayHaveCursor = 0;
                g_stmt[i].cursorSure = 0;
            }
        }
        if (SQL_SUCCEEDED(rc))
            g_txAborted = 0;
        break;
    }
    case OP_CANCEL:
        snprintf(call, sizeof call, "s%d SQLCancel()", s);
        rc = SQLCancel(h);
        Checked(call, rc, OK_S | OK_I | OK_E, SQL_HANDLE_STMT, h, NULL);
        Stop(st);
        if (SQL_SUCCEEDED(rc)) { /* the driver managers close the cursor */
            st->mayHaveCursor = st->cursorSure = st->moreFailed = 0;
            st->cancelled = 1;
        }
        break;
    case OP_CHECK_CONNECTION: CheckConnection("while the statements are open"); break;
    default: break;
    }
}

static const char* const MODE_NAMES[] = {"default", "declarefetch", "singlerow", "multistatements"};
static const char* const MODE_KEYS[] = {"", ";UseDeclareFetch=1;Fetch=7", ";SingleRowMode=1",
                                        ";UseMultipleStatements=1"};
#define MODE_COUNT 4
static char g_conn[512];

/* The child: connects, runs the calls, checks the connection after them. */
static int RunChild(const Sequence* in_seq, int in_mode)
{
    alarm(90);
    g_mode = in_mode;
    g_manual = in_seq->manual;
    g_statements = in_seq->statements;
    SQLHENV env = SQL_NULL_HENV;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &g_dbc);
    char text[768];
    snprintf(text, sizeof text, "%s%s", g_conn, MODE_KEYS[in_mode]);
    SQLRETURN rc = SQLDriverConnect(g_dbc, NULL, (SQLCHAR*)text, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        SQLCHAR state[8] = "", message[600] = "";
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLGetDiagRec(SQL_HANDLE_DBC, g_dbc, 1, state, &native, message, sizeof message, &length);
        Fail("connect %s answered %s: %s %s", text, RcName(rc), state, message);
    }
    SQLGetInfo(g_dbc, SQL_CURSOR_COMMIT_BEHAVIOR, &g_commitKeeps, sizeof g_commitKeeps, NULL);
    SQLGetInfo(g_dbc, SQL_CURSOR_ROLLBACK_BEHAVIOR, &g_rollbackKeeps, sizeof g_rollbackKeeps, NULL);
    SQLGetInfo(g_dbc, SQL_GETDATA_EXTENSIONS, &g_getDataExtensions, sizeof g_getDataExtensions, NULL);
    SQLHSTMT setup = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &setup);
    if (!SQL_SUCCEEDED(SQLExecDirect(setup, (SQLCHAR*)"create temp table t (a int)", SQL_NTS)))
        Fail("create temp table failed");
    SQLFreeHandle(SQL_HANDLE_STMT, setup);
    for (int i = 0; i < in_seq->statements; i++)
        NewStmt(&g_stmt[i]);
    if (in_seq->manual) {
        rc = SQLSetConnectAttr(g_dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
        Checked("SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF)", rc, OK_S | OK_I, SQL_HANDLE_DBC, g_dbc,
                NULL);
    }
    for (g_step = 1; g_step <= in_seq->n; g_step++) {
        g_inCalls = 1;
        *g_sharedStep = g_step;
        if (setjmp(g_next) == 0)
            RunCall(&in_seq->call[g_step - 1]);
        else /* after a failed check the statement is no longer followed */
            Stop(&g_stmt[in_seq->call[g_step - 1].s]);
        g_inCalls = 0;
    }
    /* The connection goes on with the statements open, and once they are closed. */
    g_step = 0;
    *g_sharedStep = 0;
    CheckConnection("after the calls");
    for (int i = 0; i < in_seq->statements; i++) {
        rc = SQLFreeStmt(g_stmt[i].h, SQL_CLOSE);
        Checked(i ? "s1 SQLFreeStmt(SQL_CLOSE)" : "s0 SQLFreeStmt(SQL_CLOSE)", rc, OK_S | OK_E, SQL_HANDLE_STMT,
                g_stmt[i].h, NULL);
    }
    if (in_seq->manual) {
        rc = SQLEndTran(SQL_HANDLE_DBC, g_dbc, SQL_ROLLBACK);
        Checked("SQLEndTran(SQL_HANDLE_DBC, SQL_ROLLBACK)", rc, OK_S | OK_I, SQL_HANDLE_DBC, g_dbc, NULL);
    }
    SQLHSTMT fresh = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &fresh)))
        Fail("the connection refuses a new statement");
    SQLSetStmtAttr(fresh, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)30, 0);
    SQLINTEGER one = 0;
    SQLLEN length = 0;
    rc = SQLExecDirect(fresh, (SQLCHAR*)"select 1", SQL_NTS);
    Checked("fresh SQLExecDirect(\"select 1\")", rc, OK_S, SQL_HANDLE_STMT, fresh, NULL);
    rc = SQLFetch(fresh);
    Checked("fresh SQLFetch()", rc, OK_S, SQL_HANDLE_STMT, fresh, NULL);
    rc = SQLGetData(fresh, 1, SQL_C_SLONG, &one, 0, &length);
    Checked("fresh SQLGetData(1, SQL_C_SLONG)", rc, OK_S, SQL_HANDLE_STMT, fresh, NULL);
    if (one != 1)
        Fail("\"select 1\" gave %d after the sequence", (int)one);
    SQLFreeHandle(SQL_HANDLE_STMT, fresh);
    for (int i = 0; i < in_seq->statements; i++)
        SQLFreeHandle(SQL_HANDLE_STMT, g_stmt[i].h);
    SQLDisconnect(g_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, g_dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    fflush(stdout);
    return g_failed ? 3 : 0;
}

/* ---- The parent: children, verdicts, shorter sequences --------------- */

/* A call as the log shows it, for the step a child ended in. */
static void DescribeCall(const Call* c, char* out, size_t in_size)
{
    static const char* const names[OP_KINDS] = {
        "SQLExecDirect", "SQLPrepare", "SQLExecute", "SQLBindParameter", "SQLBindCol", "SQLFetch",
        "SQLFetchScroll", "SQLFetch until SQL_NO_DATA", "SQLGetData", "SQLMoreResults", "SQLNumResultCols",
        "SQLDescribeCol", "SQLColAttribute", "SQLRowCount", "SQLCloseCursor", "SQLFreeStmt",
        "SQLSetStmtAttr(SQL_ATTR_MAX_ROWS)", "SQLEndTran", "SQLCancel",
        "a new statement runs \"select 1\""};
    switch (c->op) {
    case OP_EXEC_DIRECT:
    case OP_PREPARE: snprintf(out, in_size, "s%d %s(\"%s\")", c->s, names[c->op], POOL[c->a].sql); break;
    case OP_FREE_STMT: snprintf(out, in_size, "s%d SQLFreeStmt(%s)", c->s, FREE_NAMES[c->a]); break;
    case OP_COL_ATTRIBUTE: snprintf(out, in_size, "s%d SQLColAttribute(%d, %s)", c->s, c->a, FIELD_NAMES[c->b]); break;
    case OP_FETCH_SCROLL:
        snprintf(out, in_size, "s%d SQLFetchScroll(SQL_FETCH_NEXT) with a rowset of %d%s%s", c->s, c->a,
                 c->b ? ", statuses" : "", c->c ? ", rows fetched" : "");
        break;
    case OP_END_TRAN: snprintf(out, in_size, "SQLEndTran(%s)", c->a ? "SQL_ROLLBACK" : "SQL_COMMIT"); break;
    case OP_GET_DATA: snprintf(out, in_size, "s%d SQLGetData(%d, %s)", c->s, c->a, WAYS[c->b].name); break;
    case OP_BIND_COL:
    case OP_DESCRIBE_COL: snprintf(out, in_size, "s%d %s(%d, ...)", c->s, names[c->op], c->a); break;
    default: snprintf(out, in_size, "s%d %s", c->s, names[c->op]); break;
    }
}

typedef struct {
    int failed;
    char signature[200]; /* what failed, without the details of the run */
    char* log;           /* the child's output */
} Verdict;

/* The first line of the output that starts with in_mark, cut to the end of
 * its first clause. */
static int FindLine(const char* in_log, const char* in_mark, char* out, size_t in_size)
{
    const char* p = strstr(in_log, in_mark);
    if (!p)
        return 0;
    size_t n = strcspn(p, "\n");
    if (n >= in_size)
        n = in_size - 1;
    memcpy(out, p, n);
    out[n] = 0;
    return 1;
}

/* Whether in_word stands in in_text before in_end. */
static int Before(const char* in_text, const char* in_word, const char* in_end)
{
    const char* p = strstr(in_text, in_word);
    return p && p < in_end;
}

/* A failure's kind, for grouping the same fault met by different sequences. */
static void Classify(const char* in_log, int in_status, char* out, size_t in_size)
{
    char line[400];
    if (FindLine(in_log, "Assertion Failed", line, sizeof line) || FindLine(in_log, "runtime error:", line, sizeof line)) {
        snprintf(out, in_size, "%.180s", line);
    } else if (FindLine(in_log, "ERROR: AddressSanitizer:", line, sizeof line)) {
        /* The kind and the top frame inside the driver. */
        char frame[200] = "";
        const char* p = strstr(in_log, "ERROR: AddressSanitizer:");
        const char* f = strstr(p, "#0 ");
        const char* next = f ? strstr(f, "#1 ") : NULL;
        if (next && (Before(f, "interceptor", next) || Before(f, "__asan", next)))
            f = next;
        if (f) {
            const char* in = strstr(f, " in ");
            if (in) {
                size_t n = strcspn(in + 4, " (\n");
                snprintf(frame, sizeof frame, " at %.*s", (int)(n < 120 ? n : 120), in + 4);
            }
        }
        char* address = strstr(line, " on address");
        if (address)
            *address = 0;
        snprintf(out, in_size, "%.120s%s", line + 7, frame);
    } else if (WIFSIGNALED(in_status)) {
        snprintf(out, in_size, "%s", WTERMSIG(in_status) == SIGALRM ? "hang: the watchdog ended the child"
                                                                     : strsignal(WTERMSIG(in_status)));
    } else if (FindLine(in_log, "FUZZFAIL ", line, sizeof line)) {
        /* The check and the call, without the texts of the pool. */
        char* quote = strchr(line, '\'');
        char* paren = strstr(line, "(\"");
        if (paren && (!quote || paren < quote))
            quote = paren;
        if (quote)
            *quote = 0;
        const char* what = line + 9;
        if (what[0] == 's' && isdigit((unsigned char)what[1]) && what[2] == ' ')
            what += 3;
        snprintf(out, in_size, "%s", what);
    } else {
        snprintf(out, in_size, "exit status %d", WEXITSTATUS(in_status));
    }
}

static Verdict Run(const Sequence* in_seq, int in_mode)
{
    Verdict v = {0, "", NULL};
    int fds[2];
    if (pipe(fds) != 0) {
        printf("FAIL pipe\n");
        exit(1);
    }
    fflush(stdout);
    *g_sharedStep = 0;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[1]);
        setvbuf(stdout, NULL, _IOLBF, 0);
        char sequence[64]; /* for a shim between this test and the driver manager */
        snprintf(sequence, sizeof sequence, "%lu %s", in_seq->seed, MODE_NAMES[in_mode]);
        setenv("PLENTH_FUZZ_SEQUENCE", sequence, 1);
        _exit(RunChild(in_seq, in_mode));
    }
    close(fds[1]);
    size_t size = 0, capacity = 4096;
    v.log = malloc(capacity);
    for (;;) {
        if (capacity - size < 2048)
            v.log = realloc(v.log, capacity *= 2);
        ssize_t n = read(fds[0], v.log + size, capacity - size - 1);
        if (n <= 0)
            break;
        size += (size_t)n;
    }
    v.log[size] = 0;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return v;
    v.failed = 1;
    Classify(v.log, status, v.signature, sizeof v.signature);
    const int step = *g_sharedStep;
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 3) && step > 0 && step <= in_seq->n) {
        char call[240], line[300];
        DescribeCall(&in_seq->call[step - 1], call, sizeof call);
        snprintf(line, sizeof line, "  (the child ended in step %d: %s)\n", step, call);
        v.log = realloc(v.log, strlen(v.log) + strlen(line) + 1);
        strcat(v.log, line);
    }
    return v;
}

/* Drops calls while the same failure stays: a shorter sequence to read. */
static Sequence Shrink(const Sequence* in_seq, int in_mode, const char* in_signature)
{
    Sequence best = *in_seq;
    int tries = 0, changed = 1;
    while (changed && tries < 40) {
        changed = 0;
        for (int i = best.n - 1; i >= 0 && tries < 40; i--) {
            Sequence trial = best;
            memmove(&trial.call[i], &trial.call[i + 1], (size_t)(trial.n - i - 1) * sizeof(Call));
            trial.n--;
            Verdict v = Run(&trial, in_mode);
            tries++;
            if (v.failed && strcmp(v.signature, in_signature) == 0) {
                best = trial;
                changed = 1;
            }
            free(v.log);
        }
    }
    if (best.manual) {
        Sequence trial = best;
        trial.manual = 0;
        Verdict v = Run(&trial, in_mode);
        if (v.failed && strcmp(v.signature, in_signature) == 0)
            best = trial;
        free(v.log);
    }
    return best;
}

typedef struct {
    char signature[200];
    int mode;
    unsigned long seeds[8];
    int count;
} Find;

static unsigned long EnvNumber(const char* in_name, unsigned long in_default)
{
    const char* text = getenv(in_name);
    return text && *text ? strtoul(text, NULL, 10) : in_default;
}

int main(int argc, char** argv)
{
    if (argc < 4) {
        printf("FAIL usage: %s DRIVER.so MESSAGES_DIR default|declarefetch|singlerow|multistatements|all\n", argv[0]);
        return 1;
    }
    setvbuf(stdout, NULL, _IONBF, 0);
    g_sharedStep = mmap(NULL, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (g_sharedStep == MAP_FAILED) {
        printf("FAIL mmap\n");
        return 1;
    }
    /* Loaded once here rather than by each child's driver manager. */
    if (!dlopen(argv[1], RTLD_NOW | RTLD_LOCAL)) {
        printf("FAIL cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    LoadExpected();
    const char* port = WriteDataSources(argv[1], argv[2], "", "DRIVERMANAGERENCODING=UTF-16\nANSIENCODING=UTF-8\n");
    snprintf(g_conn, sizeof g_conn,
             "DRIVER={Orvane Plenth};Server=127.0.0.1;Port=%s;Database=postgres;SSLmode=disable;UID=trust_user;PWD=unused", port);
    int first = -1, last = -1;
    for (int m = 0; m < MODE_COUNT; m++)
        if (strcmp(argv[3], MODE_NAMES[m]) == 0)
            first = last = m;
    if (strcmp(argv[3], "all") == 0) {
        first = 0;
        last = MODE_COUNT - 1;
    }
    if (first < 0) {
        printf("FAIL unknown mode %s\n", argv[3]);
        return 1;
    }
    const unsigned long seed = EnvNumber("PLENTH_FUZZ_SEED", 1), count = EnvNumber("PLENTH_FUZZ_COUNT", 80);
    const int shrink = EnvNumber("PLENTH_FUZZ_SHRINK", 1) != 0;
    const int verbose = EnvNumber("PLENTH_FUZZ_VERBOSE", 0) != 0;
    printf("call sequences: seeds %lu to %lu, mode %s\n", seed, seed + count - 1, argv[3]);
    static Find finds[64];
    int findCount = 0, failures = 0;
    for (int m = first; m <= last; m++) {
        for (unsigned long i = 0; i < count; i++) {
            Sequence seq;
            MakeSequence(seed + i, &seq);
            Verdict v = Run(&seq, m);
            if (verbose)
                printf("---- seed %lu (%s, %s, %d statement(s)):\n%s", seq.seed, MODE_NAMES[m],
                       seq.manual ? "manual commit" : "autocommit", seq.statements, v.log);
            if (!v.failed) {
                free(v.log);
                continue;
            }
            failures++;
            printf("FAIL seed %lu mode %s: %s\n", seq.seed, MODE_NAMES[m], v.signature);
            int f = 0;
            while (f < findCount && !(finds[f].mode == m && strcmp(finds[f].signature, v.signature) == 0))
                f++;
            if (f == findCount && findCount < 64) {
                snprintf(finds[f].signature, sizeof finds[f].signature, "%s", v.signature);
                finds[f].mode = m;
                findCount++;
                printf("---- seed %lu (%s, %s, %d statement(s)), replay with PLENTH_FUZZ_SEED=%lu "
                       "PLENTH_FUZZ_COUNT=1:\n%s",
                       seq.seed, MODE_NAMES[m], seq.manual ? "manual commit" : "autocommit", seq.statements,
                       seq.seed, v.log);
                if (shrink) {
                    Sequence small = Shrink(&seq, m, v.signature);
                    Verdict w = Run(&small, m);
                    printf("---- shortest found (%d calls, %s):\n%s----\n", small.n,
                           small.manual ? "manual commit" : "autocommit", w.log);
                    free(w.log);
                }
            }
            if (f < findCount && finds[f].count < 8)
                finds[f].seeds[finds[f].count++] = seq.seed;
            free(v.log);
        }
    }
    printf("%d of %lu sequences failed", failures, count * (unsigned long)(last - first + 1));
    printf("%s\n", findCount ? "; by kind:" : "");
    for (int f = 0; f < findCount; f++) {
        printf("  [%s] %s; seeds", MODE_NAMES[finds[f].mode], finds[f].signature);
        for (int k = 0; k < finds[f].count; k++)
            printf(" %lu", finds[f].seeds[k]);
        printf("\n");
    }
    return failures || g_failures ? 1 : 0;
}
