// The keywords of a statement's head, read far enough to tell whether the
// server refuses it inside a transaction block.
#include "PGOTransactionBlock.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "SqlLexicalRules.h"

namespace Talvik {
namespace PostgreSQLODBC {

namespace {

// Enough for ALTER TABLE ... DETACH PARTITION ... CONCURRENTLY with a
// qualified name; a longer head is read as an ordinary statement.
const size_t MAX_TOKENS = 64;

// The tokens of the first statement: words in capitals, "(", ")" and
// "\x01" for any quoted text or other character; stops at ";". Quotes and
// comments are read by the server's lexical rules.
std::vector<std::string> HeadTokens(const std::u16string& in_s)
{
    using namespace Support::SqlLexicalRules;
    std::vector<std::string> tokens;
    const int length = static_cast<int>(in_s.size());
    int p = 0;
    while (p < length && tokens.size() < MAX_TOKENS) {
        p = SkipBlanksAndComments(in_s.data(), length, p);
        if (p >= length)
            break;
        const char16_t c = in_s[p];
        const Run run = RunAt(in_s.data(), length, p, false);
        if (run.m_kind != RUN_NONE) {
            p = run.m_end;
            tokens.push_back("\x01");
        } else if (c == ';') {
            break;
        } else if (IsIdentifierUnit(c)) {
            std::string word;
            while (p < length && IsIdentifierUnit(in_s[p])) {
                const char16_t u = in_s[p];
                word += (u >= 'a' && u <= 'z') ? static_cast<char>(u - 32)
                                               : (u < 0x80 ? static_cast<char>(u) : '\x01');
                ++p;
            }
            tokens.push_back(word);
        } else {
            tokens.push_back(c == '(' ? "(" : (c == ')' ? ")" : "\x01"));
            ++p;
        }
    }
    return tokens;
}

// The index after a parenthesised option list at in_at, or in_at.
size_t SkipOptions(const std::vector<std::string>& in_t, size_t in_at)
{
    if (in_at >= in_t.size() || in_t[in_at] != "(")
        return in_at;
    int depth = 0;
    for (size_t i = in_at; i < in_t.size(); ++i) {
        if (in_t[i] == "(")
            ++depth;
        else if (in_t[i] == ")" && --depth == 0)
            return i + 1;
    }
    return in_t.size();
}

bool Is(const std::vector<std::string>& in_t, size_t in_at, const char* in_word)
{
    return in_at < in_t.size() && in_t[in_at] == in_word;
}

}  // namespace

bool IsRefusedInTransactionBlock(const Support::talvik_wstring& in_sql)
{
    if (in_sql.IsNull() || in_sql.GetLength() == 0)
        return false;
    const std::u16string text(reinterpret_cast<const char16_t*>(in_sql.GetConstBuffer()),
                              static_cast<size_t>(in_sql.GetLength()));
    const std::vector<std::string> t = HeadTokens(text);
    if (t.empty())
        return false;
    const std::string& first = t[0];
    if (first == "VACUUM")
        return true;
    if (first == "CREATE" || first == "DROP") {
        if (Is(t, 1, "DATABASE") || Is(t, 1, "TABLESPACE"))
            return true;
        const size_t index = first == "CREATE" && Is(t, 1, "UNIQUE") ? 2 : 1;
        return Is(t, index, "INDEX") && Is(t, index + 1, "CONCURRENTLY");
    }
    if (first == "ALTER") {
        if (Is(t, 1, "SYSTEM"))
            return true;
        if (Is(t, 1, "DATABASE"))
            return Is(t, 3, "SET") && Is(t, 4, "TABLESPACE");
        if (Is(t, 1, "TABLE")) {
            for (size_t i = 2; i + 1 < t.size(); ++i)
                if (t[i] == "DETACH" && t[i + 1] == "PARTITION") {
                    for (size_t j = i + 2; j < t.size(); ++j)
                        if (t[j] == "CONCURRENTLY")
                            return true;
                    return false;
                }
        }
        return false;
    }
    if (first == "REINDEX") {
        const size_t kind = SkipOptions(t, 1);
        if (Is(t, kind, "DATABASE") || Is(t, kind, "SYSTEM") || Is(t, kind, "SCHEMA"))
            return true;
        return Is(t, kind + 1, "CONCURRENTLY");
    }
    if (first == "CLUSTER") {
        // Without a table it clusters every table, one transaction each.
        size_t next = SkipOptions(t, 1);
        if (Is(t, next, "VERBOSE"))
            ++next;
        return next >= t.size();
    }
    if (first == "DISCARD")
        return Is(t, 1, "ALL");
    if (first == "COMMIT" || first == "ROLLBACK")
        return Is(t, 1, "PREPARED");
    return false;
}

namespace {

// Blanks, quotes and the marks of comments are ASCII: a byte of a
// multi-byte character stands for itself, inside a comment, a quoted text
// or a name.
bool OnlySeparatorsFrom(const std::u16string& in_text, int in_pos)
{
    const int length = static_cast<int>(in_text.size());
    for (int p = in_pos;; ++p) {
        p = Support::SqlLexicalRules::SkipBlanksAndComments(in_text.data(), length, p);
        if (p >= length)
            return true;
        if (in_text[p] != ';')
            return false;
    }
}

}  // namespace

bool HasNoStatement(const std::string& in_sql)
{
    return OnlySeparatorsFrom(std::u16string(in_sql.begin(), in_sql.end()), 0);
}

namespace {

// The first word of in_text in capitals (at most 7 letters: a longer word
// reads as none), from the first unit that is no blank nor in a comment;
// io_pos is left after it.
std::string FirstWord(const std::u16string& in_text, int& io_pos)
{
    const int length = static_cast<int>(in_text.size());
    int p = Support::SqlLexicalRules::SkipBlanksAndComments(in_text.data(), length, 0);
    std::string word;
    for (; p < length && Support::SqlLexicalRules::IsIdentifierUnit(in_text[p]); ++p) {
        if (word.size() == 7)
            return std::string("\x01");
        const char16_t u = in_text[p];
        word += static_cast<char>(u >= 'a' && u <= 'z' ? u - 32 : (u < 0x80 ? u : 1));
    }
    io_pos = p;
    return word;
}

}  // namespace

bool IsCopyStatement(const std::string& in_sql)
{
    int p = 0;
    return FirstWord(std::u16string(in_sql.begin(), in_sql.end()), p) == "COPY";
}

namespace {

// The ASCII word of identifier units at in_pos, compared without regard to
// case with in_upper (capitals); io_pos is left after the word either way.
bool ReadWord(const char16_t* in_s, int in_length, int& io_pos, const char* in_upper)
{
    const int start = io_pos;
    while (io_pos < in_length && Support::SqlLexicalRules::IsIdentifierUnit(in_s[io_pos]))
        ++io_pos;
    const int size = io_pos - start;
    if (size == 0 || static_cast<size_t>(size) != std::strlen(in_upper))
        return false;
    for (int i = 0; i < size; ++i) {
        const char16_t u = in_s[start + i];
        if ((u >= 'a' && u <= 'z' ? u - 32 : u) != static_cast<unsigned char>(in_upper[i]))
            return false;
    }
    return true;
}

// The words from in_pos, over blanks and comments between them, are
// in_words in order.
bool ReadWords(const char16_t* in_s, int in_length, int in_pos, std::initializer_list<const char*> in_words)
{
    for (const char* word : in_words) {
        in_pos = Support::SqlLexicalRules::SkipBlanksAndComments(in_s, in_length, in_pos);
        if (!ReadWord(in_s, in_length, in_pos, word))
            return false;
    }
    return true;
}

// The words behind FOR at in_pos make a lock strength.
bool IsLockStrength(const char16_t* in_s, int in_length, int in_pos)
{
    return ReadWords(in_s, in_length, in_pos, {"UPDATE"}) || ReadWords(in_s, in_length, in_pos, {"SHARE"}) ||
           ReadWords(in_s, in_length, in_pos, {"NO", "KEY", "UPDATE"}) ||
           ReadWords(in_s, in_length, in_pos, {"KEY", "SHARE"});
}

}  // namespace

bool HasLockingClause(const char16_t* in_s, int in_length, bool in_backslashQuotes)
{
    using namespace Support::SqlLexicalRules;
    int depth = 0;
    for (int p = 0; p < in_length;) {
        const Run run = RunAt(in_s, in_length, p, in_backslashQuotes);
        if (run.m_kind != RUN_NONE) {
            p = run.m_end;
            continue;
        }
        const char16_t c = in_s[p];
        if (!IsIdentifierUnit(c)) {
            depth += c == '(' ? 1 : (c == ')' && depth > 0 ? -1 : 0);
            ++p;
            continue;
        }
        if (ReadWord(in_s, in_length, p, "FOR") && depth == 0 && IsLockStrength(in_s, in_length, p))
            return true;
    }
    return false;
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
