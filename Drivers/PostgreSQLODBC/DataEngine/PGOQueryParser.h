// PGOQueryParser: reads the keywords of a rewritten statement and reports its
// kind, how many statements the text holds, where a trailing semicolon stands
// and, for INSERT ... VALUES, where VALUES and the first row's brackets stand.
// It classifies; it does not parse SQL. Indexes count UTF-16 code units of
// the text as given (only ASCII letters are raised to capitals, so they fit
// the original text).
#pragma once

#include <memory>
#include <string>

#include "talvik_wstring.h"

namespace Talvik {
namespace PostgreSQLODBC {

class PGOQueryParser {
public:
    // Token reader over the capitalised text.
    class KeywordScanner {
    public:
        KeywordScanner();

        // Starts a new text: position 0, one statement, no trailing semicolon.
        void SetText(const Support::talvik_wstring& in_text);
        // Plain strings read backslash escapes (standard_conforming_strings off).
        void SetBackslashQuotes(bool in_on) { m_backslashQuotes = in_on; }

        // The next token from the position: a keyword (a word of ASCII letters
        // alone, not glued to a digit, "$", "_" or a non-ASCII unit before it)
        // or, in character mode, any word or one of "(" ")" "," ";". Strings,
        // quoted identifiers and comments are passed over by the server's
        // lexical rules. False at the end of the text.
        bool Next(std::string& out_token, bool in_characterMode);

        // The index of the token Next returned last.
        int GetTokenStart() const { return m_tokenStart; }
        int GetPosition() const { return m_position; }
        int GetQueryCount() const { return m_queryCount; }
        int GetIndexTrailingSemicolon() const { return m_indexTrailingSemicolon; }

    private:
        void Skip();

        std::u16string m_source;  // as written: runs are found here
        std::u16string m_text;    // ASCII letters in capitals: keywords
        int m_position;
        int m_tokenStart;
        int m_indexTrailingSemicolon;
        int m_queryCount;
        bool m_backslashQuotes;
    };

    PGOQueryParser();
    ~PGOQueryParser();

    // Scans one statement text and sets every result anew.
    void ProcessStatement(const Support::talvik_wstring& in_statement);
    // Plain strings read backslash escapes (the session's
    // standard_conforming_strings off); from the next scan on.
    void SetBackslashQuotes(bool in_on) { m_backslashQuotes = in_on; }

    bool IsInsertStatement() const { return m_isInsertStatement; }
    bool IsInsertWithValuesStatement() const { return m_isInsertWithValues; }
    bool IsSelectStatement() const { return m_isSelectStatement; }
    bool IsWithSelectStatement() const { return m_isWithSelectStatement; }
    bool IsShowAuthenticationStatement() const { return m_isShowAuthentication; }
    bool IsShowConnectionStatement() const { return m_isShowConnection; }
    bool IsShowHistoryConfigurationStatement() const { return m_isShowHistoryConfiguration; }
    bool IsShowPlanfileStatement() const { return m_isShowPlanfile; }
    bool IsShowSchedulerRuleStatement() const { return m_isShowSchedulerRule; }
    bool IsShowSchemaStatement() const { return m_isShowSchema; }
    bool IsShowSessionStatement() const { return m_isShowSession; }
    bool IsShowTagsStatement() const { return m_isShowTags; }
    bool IsInsertWithValuesWithMultipleRows() const { return m_isMultipleRows; }
    bool IsExternalKeywordPresent() const { return m_isExternalKeywordPresent; }

    // Index of the V of VALUES, -1 when none.
    int GetIndexValueKeyword() const { return m_indexValueKeyword; }
    // Index of the first "(" after VALUES (the first row opens), -1 when none.
    int GetIndexOfFirstOpenBracketAfterInsertValues() const { return m_indexOpenBracket; }
    // Index of the last ")" read after VALUES, -1 when none.
    int GetIndexOfFirstCloseBracketAfterInsertValues() const { return m_indexCloseBracket; }

    // Statements counted (1 before any scan).
    int GetQueryCount();
    // Index of a ";" followed by nothing but blanks and comments, else -1.
    int GetIndexTrailingSemicolon();

    KeywordScanner& GetScanner();

private:
    PGOQueryParser(const PGOQueryParser&) = delete;
    PGOQueryParser& operator=(const PGOQueryParser&) = delete;

    void ResetResults();
    void ProcessInsertKeyword(KeywordScanner& io_scanner);
    void ProcessShowKeyword(KeywordScanner& io_scanner);
    void StartValuesList(KeywordScanner& io_scanner);

    std::unique_ptr<KeywordScanner> m_scanner;
    bool m_isInsertStatement;
    bool m_isInsertWithValues;
    bool m_isSelectStatement;
    bool m_isWithSelectStatement;
    bool m_isShowAuthentication;
    bool m_isShowConnection;
    bool m_isShowHistoryConfiguration;
    bool m_isShowPlanfile;
    bool m_isShowSchedulerRule;
    bool m_isShowSchema;
    bool m_isShowSession;
    bool m_isShowTags;
    int m_indexValueKeyword;
    int m_indexOpenBracket;
    int m_indexCloseBracket;
    bool m_isMultipleRows;
    bool m_isExternalKeywordPresent;
    bool m_backslashQuotes;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik
