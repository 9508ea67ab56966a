#!/usr/bin/env python3
"""Every throw of the system's own exceptions and of the standard library's
goes through TALVIK_THROW, or says at the place why it cannot.

    check_traced_throws.py SOURCE_ROOT      check the sources of the components
    check_traced_throws.py --self-test      check the checker on planted sources

TALVIK_THROW (Include/Support/TalvikThrow.h) traces "Throwing: <expression>"
and the call stack before it throws; a plain `throw` of the same exception
would leave no trace. The system's exceptions are ErrorException and every
class derived from it, found in the sources; a plain throw of one of them, of
a function that returns one by value, or of a variable declared as one is
reported as "FAIL file:line ...", and the exit status is 1. The thrown
expression is read through parentheses, `std::move`/`std::forward`, type
aliases (`using`, `typedef`) and `auto` variables initialised from one of
them. A re-throw (`throw;`) passes on what was traced already and is allowed.

A plain throw of a standard-library exception (`throw std::bad_alloc()`, a
variable declared with such a type, or one of their names after `using`) is
reported too, unless the reason it is not traced stands at the place: a
comment holding "Untraced:" on the throw's line or in the comment lines
directly above it (code that cannot reach the trace, or that traced the
failure itself). Throws of other types (ints, a library's own records) are not
checked.
"""
import os
import re
import sys
import tempfile

COMPONENTS = ["CloudSDK", "crt", "DriverSupport", "Drivers", "DSI", "FederatedLogin", "Include",
              "ODBC", "Support", "Tools"]
EXTENSIONS = (".c", ".cc", ".cpp", ".cxx", ".h", ".hpp", ".inl")
ROOT_EXCEPTION = "ErrorException"
# The standard library's exception classes, for throws that name one without
# "std::" (after a using-declaration or using-directive).
STD_EXCEPTIONS = {
    "exception", "bad_alloc", "bad_array_new_length", "bad_cast", "bad_typeid", "bad_function_call",
    "bad_optional_access", "bad_variant_access", "bad_any_cast", "bad_weak_ptr", "bad_exception",
    "logic_error", "domain_error", "invalid_argument", "length_error", "out_of_range", "future_error",
    "runtime_error", "range_error", "overflow_error", "underflow_error", "system_error", "regex_error",
    "ios_base::failure", "failure", "nested_exception",
}
REASON = re.compile(r"\bUntraced:")


TOKENS = re.compile(r"""
    (?<![\w])(?:u8|u|U|L)?R"(?P<delim>[^(\s"]*)\((?:.|\n)*?\)(?P=delim)"   # raw string
  | //[^\n]*                                                        # line comment
  | /\*(?:.|\n)*?(?:\*/|\Z)                                         # block comment
  | "(?:\\.|[^"\\\n])*"?                                            # string
  | '(?:\\.|[^'\\\n])*'?                                            # character
  | \.?\d(?:[eEpP][+-]|['\w.])*                                       # number, with ' separators
""", re.VERBOSE)


def blank(text):
    """The text with comments and the insides of string and character literals
    replaced by spaces (newlines kept), so offsets and lines still match."""

    def clear(m):
        token = m.group(0)
        if token[0].isdigit() or token[0] == ".":
            return token
        if token.startswith(("//", "/*")):
            return re.sub(r"[^\n]", " ", token)
        first = min(i for i in (token.find('"'), token.find("'")) if i >= 0)
        inner = token[first + 1:-1] if len(token) > first + 1 and token[-1] == token[first] else token[first + 1:]
        return token[:first + 1] + re.sub(r"[^\n]", " ", inner) + token[first + 1 + len(inner):]

    return TOKENS.sub(clear, text)


def sources(root):
    for component in COMPONENTS:
        for folder, dirs, files in os.walk(os.path.join(root, component)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(EXTENSIONS):
                    path = os.path.join(folder, name)
                    with open(path, encoding="utf-8", errors="surrogateescape") as f:
                        text = f.read()
                    yield os.path.relpath(path, root), text, blank(text)


def exception_types(texts):
    """ErrorException and its descendants, also those a class-making macro
    (`#define M(Name) class Name : public Base`) declares."""
    bases = {}
    makers = {}
    class_re = re.compile(r"\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?:\s*(?:virtual\s+)?"
                          r"(?:public|protected|private)?\s*(?:virtual\s+)?((?:\w+::)*\w+)")
    maker_re = re.compile(r"#\s*define\s+(\w+)\s*\(\s*(\w+)\s*\)[\s\\]*(?:class|struct)\s+\2\s*"
                          r"(?:final\s*)?:\s*(?:public|protected|private)?\s*((?:\w+::)*\w+)")
    for text in texts:
        for m in maker_re.finditer(text):
            makers[m.group(1)] = (m.group(2), m.group(3).split("::")[-1])
        for m in class_re.finditer(text):
            bases.setdefault(m.group(1), set()).add(m.group(2).split("::")[-1])
    alias_re = re.compile(r"\busing\s+(\w+)\s*=\s*(?:typename\s+)?(?:::)?((?:\w+\s*::\s*)*\w+)\s*;"
                          r"|\btypedef\s+(?:const\s+)?(?:::)?((?:\w+\s*::\s*)*\w+)\s+(\w+)\s*;")
    for text in texts:
        for m in alias_re.finditer(text):
            alias, target = (m.group(1), m.group(2)) if m.group(1) else (m.group(4), m.group(3))
            # An alias is the type it names: a "base" that already is one of the types.
            bases.setdefault(alias, set()).add(re.sub(r"\s", "", target).split("::")[-1])
    for text in texts:
        for macro, (parameter, base) in makers.items():
            for m in re.finditer(r"\b" + macro + r"\s*\(\s*(\w+)\s*\)", text):
                if m.group(1) != parameter:
                    bases.setdefault(m.group(1), set()).add(base)
    found = {ROOT_EXCEPTION}
    grown = True
    while grown:
        grown = False
        for name, named_bases in bases.items():
            if name not in found and named_bases & found:
                found.add(name)
                grown = True
    for _, (parameter, _) in makers.items():
        found.discard(parameter)
    return found


def factories(texts, types):
    """Functions that return one of the types by value."""
    alternatives = "|".join(sorted(types, key=len, reverse=True))
    fn_re = re.compile(r"(?:^|[\s;{}(])(?:static\s+|inline\s+|const\s+)*(?:\w+::)*(?:" + alternatives +
                       r")\s+((?:\w+::)*\w+)\s*\(")
    names = set()
    for text in texts:
        names.update(m.group(1).split("::")[-1] for m in fn_re.finditer(text))
    return names - types


def directive_spans(text):
    """Offsets of every preprocessor directive with its continuation lines."""
    spans = []
    for m in re.finditer(r"(?m)^[ \t]*#", text):
        end = m.start()
        while True:
            nl = text.find("\n", end)
            if nl < 0:
                end = len(text)
                break
            end = nl + 1
            if text[nl - 1] != "\\":
                break
        spans.append((m.start(), end))
    return spans


def has_reason(original_lines, line):
    """Whether "Untraced:" stands in a comment on the line (1-based) or in the
    comment lines directly above it."""
    if "//" in original_lines[line - 1] and REASON.search(original_lines[line - 1].split("//", 1)[1]):
        return True
    i = line - 2
    while i >= 0 and original_lines[i].strip().startswith(("//", "/*", "*")):
        if REASON.search(original_lines[i]):
            return True
        i -= 1
    return False


def std_thrown(name, rest, qualified, text):
    """Whether a thrown operand is one of the standard library's exceptions:
    made as std::X, a bare X that a using brings in, or a variable declared
    with such a type."""
    if qualified:
        return True
    if name in STD_EXCEPTIONS and rest.startswith(("(", "{")) and re.search(
            r"\busing\s+(?:namespace\s+(?:::)?std\s*;|(?:::)?std\s*::\s*" + re.escape(name) + r"\s*;)", text):
        return True
    if not rest:
        std_types = "|".join(sorted((re.escape(e) for e in STD_EXCEPTIONS), key=len, reverse=True))
        return bool(re.search(r"\b(?:(?:::)?std\s*::\s*)(?:" + std_types + r")\s*&?\s*\b" + re.escape(name) +
                              r"\b\s*[(={;,)]", text))
    return False


def plain_throws(original, text, types, makers_of):
    """(line, expression) of every plain throw of one of the types, or of a
    standard-library exception without its reason; text is the original with
    comments and literals blanked."""
    alternatives = "|".join(sorted(types, key=len, reverse=True))
    original_lines = original.split("\n")
    spans = directive_spans(text)
    found = []
    for m in re.finditer(r"\bthrow\b", text):
        if any(start <= m.start() < end for start, end in spans):
            continue  # the body of a macro, TALVIK_THROW's own among them
        k = m.end()
        depth = 0
        e = k
        while e < len(text):
            ch = text[e]
            if ch in "([{":
                depth += 1
            elif ch in ")]}":
                if depth == 0:
                    break
                depth -= 1
            elif ch in ";," and depth == 0:
                break
            e += 1
        expression = text[k:e].strip()
        if not expression or expression == "()":
            continue  # a re-throw, or an empty exception specification
        name, rest, qualified = thrown_operand(expression)
        if name is None:
            continue
        line = text.count("\n", 0, m.start()) + 1
        if std_thrown(name, rest, qualified, text):
            if not has_reason(original_lines, line):
                found.append((line, " ".join(original[k:e].split())))
            continue
        thrown = (name in types or (name in makers_of and rest.startswith("(")) or
                  (not rest and (re.search(r"\b(?:" + alternatives + r")\s*&?\s*\b" + re.escape(name) +
                                           r"\b\s*[(={;,)]", text) or
                                 name in auto_variables(text, types, makers_of))))
        if thrown:
            found.append((line, " ".join(original[k:e].split())))
    return found


def thrown_operand(expression):
    """(name, rest, qualified) of a thrown expression: the leading name after
    any outer parentheses and std::move or std::forward, what follows it, and
    whether it is a name of the standard library (std::...); (None, "", False)
    when no name leads."""
    while True:
        expression = expression.strip()
        if expression.startswith("(") and matching(expression, 0) == len(expression) - 1:
            expression = expression[1:-1]
            continue
        wrapper = re.match(r"(?:::)?std\s*::\s*(?:move|forward)\s*(?:<[^>]*>)?\s*\(", expression)
        if wrapper and matching(expression, wrapper.end() - 1) == len(expression) - 1:
            expression = expression[wrapper.end():-1]
            continue
        break
    lead = re.match(r"(?:::)?((?:\w+\s*::\s*)*)(\w+)", expression)
    if not lead:
        return None, "", False
    qualified = re.sub(r"\s", "", lead.group(1)).startswith("std::")
    return lead.group(2), expression[lead.end():].lstrip(), qualified


def matching(text, open_at):
    """Offset of the bracket that closes the one at open_at, or -1."""
    depth = 0
    for i in range(open_at, len(text)):
        if text[i] in "([{":
            depth += 1
        elif text[i] in ")]}":
            depth -= 1
            if depth == 0:
                return i
    return -1


def auto_variables(text, types, makers_of):
    """Names of the variables declared `auto` (const, & or && too) and
    initialised with one of the types, a factory of one, or another such
    variable."""
    alternatives = "|".join(sorted(types | makers_of, key=len, reverse=True))
    declared = {m.group(1): m.group(2) for m in re.finditer(
        r"\bauto\s*(?:const\s*)?&{0,2}\s*(\w+)\s*(?:=\s*|(?=[({]))[({]?\s*"
        r"(?:(?:::)?(?:std\s*::\s*(?:move|forward)\s*\(\s*))?(?:::)?(?:\w+\s*::\s*)*(\w+)", text)}
    found = {name for name, source in declared.items() if re.fullmatch(alternatives, source)}
    typed = re.compile(r"\b(?:" + "|".join(sorted(types, key=len, reverse=True)) + r")\s*&?\s*\b(\w+)\b\s*[(={;,)]")
    variables = found | {m.group(1) for m in typed.finditer(text)}
    grown = True
    while grown:
        grown = False
        for name, source in declared.items():
            if name not in found and source in variables:
                found.add(name)
                variables.add(name)
                grown = True
    return found


def check(files):
    """FAIL lines for the (path, text, blanked text) triples given."""
    files = list(files)
    texts = [text for _, _, text in files]
    types = exception_types(texts)
    makers_of = factories(texts, types)
    failures = []
    for path, original, text in files:
        if "throw" in text:
            for line, expression in plain_throws(original, text, types, makers_of):
                failures.append("FAIL %s:%d: plain throw of %s; throw it with TALVIK_THROW(...), or say at "
                                "the place why not (a comment with \"Untraced:\")" % (path, line, expression[:100]))
    return failures


# Planted sources: each "// BAD" line must be reported, and nothing else.
PLANTED = {
    "Include/Support/ErrorException.h": """
class ErrorException {};
""",
    "DSI/Family.h": """
#define MAKE_STATE(Name) \\
    class Name : public Support::ErrorException { }
MAKE_STATE(CatalogGone);
class Derived : public DSIException {};
class DSIException : public Support::ErrorException {};
struct Local {};
""",
    "ODBC/Throws.cpp": """
#include "TalvikThrow.h"
Support::ErrorException Refused(int in_state) { return Support::ErrorException(); }
using Refusal = Support::ErrorException;
typedef Derived Gone;
void F(int a)
{
    if (a == 1)
        throw Support::ErrorException(DIAG_GENERAL_ERROR,   // BAD
                                      ODBC_ERROR, L"Key");
    if (a == 2) throw Derived(L"x");                        // BAD
    if (a == 3)
        throw Refused(a);                                   // BAD
    const ErrorException error(1, 2);
    if (a == 4)
        throw error;                                        // BAD
    auto later = [] { throw CatalogGone(1, L"k"); };        // BAD
    if (a == 5)
        throw                                               // BAD
            ::Talvik::DSI::DSIException(L"y");
    if (a == 6)
        throw (ErrorException(1, 2));                       // BAD
    if (a == 7)
        throw Refusal(1, 2);                                // BAD
    if (a == 8) throw Gone(L"z");                           // BAD
    auto copy = ErrorException(1, 2);
    if (a == 9)
        throw copy;                                         // BAD
    auto made = Refused(a);
    const auto& again = made;
    if (a == 10) throw again;                               // BAD
    if (a == 11)
        throw std::move(error);                             // BAD
    if (a == 12) throw (std::move(copy));                   // BAD
    auto count = a + 1;
    throw count;
    throw (std::runtime_error("ErrorException"));          // BAD
    try {
        TALVIK_THROW(ErrorException(1, 2));
    } catch (...) {
        throw;
    }
    // throw ErrorException(1, 2); in a comment
    const char* text = "throw ErrorException(1, 2);";
    throw std::bad_alloc();                                 // BAD
    throw std::runtime_error("ErrorException");            // BAD
    throw ::std::out_of_range("x");                         // BAD
    throw std::move(std::logic_error("y"));                 // BAD
    std::logic_error failure("z");
    throw failure;                                          // BAD
    // Untraced: the trace facility itself failed.
    throw std::bad_alloc();
    if (a == 13)
        throw std::bad_alloc();  // Untraced: traced by the caller.
    // A comment without the reason.
    throw std::length_error("w");                           // BAD
    throw Local();
    Local local;
    throw local;
    throw std::move(local);
}
#define OWN_THROW(x) throw x
""",
    "Tools/Bare.cpp": """
using namespace std;
void G(int a)
{
    if (a)
        throw bad_alloc();                                  // BAD
    throw runtime_error("r");                               // BAD
}
""",
    "Tools/Other.cpp": """
struct bad_alloc {};
void H()
{
    throw bad_alloc();
}
""",
}


def self_test():
    with tempfile.TemporaryDirectory() as root:
        for path, text in PLANTED.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        failures = check(sources(root))
    expected = []
    for path, text in sorted(PLANTED.items()):
        for number, line in enumerate(text.split("\n"), 1):
            if line.endswith("// BAD"):
                expected.append("%s:%d" % (path, number))
    reported = sorted(f.split(" ")[1].rsplit(":", 1)[0] for f in failures)
    if reported != sorted(expected):
        print("FAIL the planted throws reported at %s, planted at %s" % (reported, sorted(expected)))
        for f in failures:
            print("  " + f)
        return 1
    print("%d planted plain throws found, no other site reported" % len(expected))
    return 0


def main(argv):
    if argv == ["--self-test"]:
        return self_test()
    if len(argv) != 1:
        print(__doc__)
        return 2
    failures = check(sources(argv[0]))
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
