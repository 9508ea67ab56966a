// The statement scanner: a keyword reader over the text raised to capitals
// (ASCII letters only, so that indexes fit the original text and keywords are
// found whatever the process locale), and the few rules that classify a
// statement by its keywords. Strings, quoted identifiers and comments are
// passed over in the text as written: dollar-quote tags keep their case.
#include "PGOQueryParser.h"

#include "SqlLexicalRules.h"
#include "trace.h"

namespace Talvik {
namespace PostgreSQLODBC {

using Support::talvik_wstring;

namespace {

bool IsAsciiLetter(char16_t in_c)
{
    return (in_c >= 'A' && in_c <= 'Z') || (in_c >= 'a' && in_c <= 'z');
}

bool IsAsciiDigit(char16_t in_c)
{
    return in_c >= '0' && in_c <= '9';
}

// Units that continue a word besides letters and digits: "$", "_" and every
// non-ASCII unit except the surrogates.
bool IsWordExtra(char16_t in_c)
{
    return in_c == '$' || in_c == '_' || (in_c >= 0x80 && in_c <= 0xD7FF) || in_c >= 0xE000;
}

bool IsWordUnit(char16_t in_c)
{
    return IsAsciiLetter(in_c) || IsAsciiDigit(in_c) || IsWordExtra(in_c);
}

// The end of the skippable element at in_pos, or in_pos when there is none:
// a string, quoted identifier or comment by the server's rules, or one
// character that is not a letter, "(", ")", "," or ";". Dollar quotes and
// nested block comments are skipped whole: cut at a ";" inside them, a text
// that the server reads as one statement would be refused. An opener without
// its closer counts as one character.
int SkipOne(const std::u16string& in_s, int in_pos, bool in_backslashQuotes)
{
    const int end = Support::SqlLexicalRules::EndOfRun(in_s.data(), static_cast<int>(in_s.size()), in_pos,
                                                       in_backslashQuotes);
    if (end != in_pos)
        return end;
    const char16_t c = in_s[in_pos];
    if (IsAsciiLetter(c) || c == '(' || c == ')' || c == ',' || c == ';')
        return in_pos;
    return in_pos + 1;
}

std::string Narrow(const std::u16string& in_s, int in_start, int in_end)
{
    std::string out;
    out.reserve(in_end - in_start);
    for (int i = in_start; i < in_end; ++i)
        out.push_back(static_cast<char>(in_s[i] & 0xFF));
    return out;
}

}  // namespace

// KeywordScanner -------------------------------------------------------------

PGOQueryParser::KeywordScanner::KeywordScanner()
    : m_position(0),
      m_tokenStart(-1),
      m_indexTrailingSemicolon(-1),
      m_queryCount(1),
      m_backslashQuotes(false)
{
}

void PGOQueryParser::KeywordScanner::SetText(const talvik_wstring& in_text)
{
    const int length = in_text.IsNull() ? 0 : in_text.GetLength();
    const char16_t* s = length > 0 ? in_text.GetConstBuffer() : nullptr;
    m_source.assign(s, s + length);
    m_text = m_source;
    for (char16_t& c : m_text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char16_t>(c - ('a' - 'A'));
    m_position = 0;
    m_tokenStart = -1;
    m_indexTrailingSemicolon = -1;
    m_queryCount = 1;
}

void PGOQueryParser::KeywordScanner::Skip()
{
    const int length = static_cast<int>(m_text.size());
    while (m_position < length) {
        const int next = SkipOne(m_source, m_position, m_backslashQuotes);
        if (next == m_position)
            return;
        m_position = next;
    }
}

bool PGOQueryParser::KeywordScanner::Next(std::string& out_token, bool in_characterMode)
{
    const int length = static_cast<int>(m_text.size());
    for (;;) {
        if (m_position >= length)
            return false;
        Skip();
        if (m_position >= length)
            return false;
        const char16_t c = m_text[m_position];
        if (m_position != m_indexTrailingSemicolon) {
            if (c == ';') {
                if (m_indexTrailingSemicolon != -1)
                    ++m_queryCount;
                m_indexTrailingSemicolon = m_position;
            } else if (m_indexTrailingSemicolon != -1) {
                ++m_queryCount;
                m_indexTrailingSemicolon = -1;
            }
        }
        const int start = m_position;
        if (!IsAsciiLetter(c)) {
            ++m_position;
            if (in_characterMode) {
                m_tokenStart = start;
                out_token.assign(1, static_cast<char>(c));
                TALVIK_TRACE(2, "Character: %s", out_token.c_str());
                return true;
            }
            continue;
        }
        bool lettersOnly = true;
        int end = start;
        while (end < length && IsWordUnit(m_text[end])) {
            lettersOnly = lettersOnly && IsAsciiLetter(m_text[end]);
            ++end;
        }
        m_position = end;
        const bool glued =
            start > 0 && (IsAsciiDigit(m_text[start - 1]) || IsWordExtra(m_text[start - 1]));
        if (in_characterMode || (lettersOnly && !glued)) {
            m_tokenStart = start;
            out_token = Narrow(m_text, start, end);
            if (!in_characterMode || lettersOnly)
                TALVIK_TRACE(2, "Keyword: %s", out_token.c_str());
            return true;
        }
    }
}

// PGOQueryParser -------------------------------------------------------------

PGOQueryParser::PGOQueryParser() : m_backslashQuotes(false)
{
    ResetResults();
}

PGOQueryParser::~PGOQueryParser() {}

void PGOQueryParser::ResetResults()
{
    m_isInsertStatement = false;
    m_isInsertWithValues = false;
    m_isSelectStatement = false;
    m_isWithSelectStatement = false;
    m_isShowAuthentication = false;
    m_isShowConnection = false;
    m_isShowHistoryConfiguration = false;
    m_isShowPlanfile = false;
    m_isShowSchedulerRule = false;
    m_isShowSchema = false;
    m_isShowSession = false;
    m_isShowTags = false;
    m_indexValueKeyword = -1;
    m_indexOpenBracket = -1;
    m_indexCloseBracket = -1;
    m_isMultipleRows = false;
    m_isExternalKeywordPresent = false;
}

PGOQueryParser::KeywordScanner& PGOQueryParser::GetScanner()
{
    if (!m_scanner)
        m_scanner.reset(new KeywordScanner());
    return *m_scanner;
}

int PGOQueryParser::GetQueryCount()
{
    return GetScanner().GetQueryCount();
}

int PGOQueryParser::GetIndexTrailingSemicolon()
{
    return GetScanner().GetIndexTrailingSemicolon();
}

void PGOQueryParser::ProcessStatement(const talvik_wstring& in_statement)
{
    // Every run starts afresh, so that a statement scanned again (once per
    // batched execution) reports the same count and flags: a semicolon index
    // kept from the last run would count the first token as a second
    // statement, and "INSERT ... VALUES (?);" would stop batching.
    ResetResults();
    KeywordScanner& scanner = GetScanner();
    scanner.SetBackslashQuotes(m_backslashQuotes);
    scanner.SetText(in_statement);

    std::string token;
    if (scanner.Next(token, false)) {
        if (token == "SELECT") {
            bool into = false;
            while (scanner.Next(token, false)) {
                if (token == "INTO") {
                    into = true;
                    break;
                }
                if (token == "EXTERNAL") {
                    m_isExternalKeywordPresent = true;
                    break;
                }
            }
            m_isSelectStatement = !into;
        } else if (token == "INSERT") {
            ProcessInsertKeyword(scanner);
        } else if (token == "WITH") {
            while (scanner.Next(token, false)) {
                if (token == "SELECT") {
                    m_isWithSelectStatement = true;
                    break;
                }
            }
        } else if (token == "CREATE") {
            while (scanner.Next(token, false)) {
                if (token == "EXTERNAL") {
                    m_isExternalKeywordPresent = true;
                    break;
                }
            }
        } else if (token == "SHOW") {
            ProcessShowKeyword(scanner);
        }
    }
    // The rest passes the semicolon bookkeeping.
    while (scanner.Next(token, false)) {
    }
}

void PGOQueryParser::StartValuesList(KeywordScanner& io_scanner)
{
    m_isInsertWithValues = true;
    m_indexValueKeyword = io_scanner.GetPosition() - 6;
    m_isMultipleRows = false;
    m_indexOpenBracket = -1;
    m_indexCloseBracket = -1;
}

void PGOQueryParser::ProcessInsertKeyword(KeywordScanner& io_scanner)
{
    m_isInsertStatement = true;
    std::string token;
    for (;;) {
        if (!io_scanner.Next(token, false))
            return;
        if (token == "EXTERNAL") {
            m_isExternalKeywordPresent = true;
            return;
        }
        if (token == "DEFAULT")
            return;
        if (token == "VALUES")
            break;
    }
    StartValuesList(io_scanner);
    while (io_scanner.Next(token, true)) {
        if (token == "(") {
            if (m_indexOpenBracket == -1)
                m_indexOpenBracket = io_scanner.GetTokenStart();
        } else if (token == ")") {
            m_indexCloseBracket = io_scanner.GetTokenStart();
        } else if (token == ",") {
            if (m_indexCloseBracket != -1) {
                m_isMultipleRows = true;
                return;
            }
        } else if (token == "VALUES") {
            StartValuesList(io_scanner);
        } else if (token == "SELECT" || token == "DEFAULT") {
            m_isInsertWithValues = false;
            m_indexValueKeyword = -1;
            m_isMultipleRows = false;
            m_indexOpenBracket = -1;
            m_indexCloseBracket = -1;
            return;
        }
    }
}

void PGOQueryParser::ProcessShowKeyword(KeywordScanner& io_scanner)
{
    std::string token;
    if (!io_scanner.Next(token, false))
        return;
    if (token == "AUTHENTICATION") {
        m_isShowAuthentication = true;
    } else if (token == "CONNECTION") {
        m_isShowConnection = true;
    } else if (token == "PLANFILE") {
        m_isShowPlanfile = true;
    } else if (token == "SCHEMA") {
        m_isShowSchema = true;
    } else if (token == "SESSION") {
        m_isShowSession = true;
    } else if (token == "TAGS") {
        m_isShowTags = true;
    } else if (token == "HISTORY") {
        m_isShowHistoryConfiguration = io_scanner.Next(token, false) && token == "CONFIGURATION";
    } else if (token == "SCHEDULER") {
        m_isShowSchedulerRule = io_scanner.Next(token, false) && token == "RULE";
    }
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
