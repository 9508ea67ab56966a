// The plain-string LIKE comparison, narrow and wide.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <sql.h>

#include "DSIColumnMetadata.h"
#include "DSIPatternUtilities.h"
#include "DSIResultSetColumn.h"
#include "SupportException.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

using Talvik::DSI::DSIPatternUtilities;

namespace {

// Widens char by char, with no decoding; this equals a real conversion only while the case texts
// stay ASCII.
std::wstring Wide(const std::string& in_text) { return std::wstring(in_text.begin(), in_text.end()); }

TEST(PatternUtilities, LikeCompareNarrowAndWide)
{
    // One row drives both the narrow and the wide overload, so the two must agree on each case.
    struct Case {
        const char* value;
        const char* pattern;
        const char* escape;  // null: none
        bool match;
    };
    // Trailing blanks are forgiven on the value side alone: "AB  " matches "AB", but "AB" does not
    // match "AB  ". An escape before an ordinary character stands for itself, so A\B matches A\B,
    // and so does A\\B. "ABCBC" against "%B_" needs a second try: the B at index 1 leaves three
    // characters for one underscore, the B at index 3 leaves exactly one.
    const std::vector<Case> cases = {
        {"ORDERS", "ORD%", nullptr, true},
        {"ORDERS", "ord%", nullptr, false},
        {"AB  ", "AB", nullptr, true},
        {"AB", "AB  ", nullptr, false},
        {"A_B", "A\\_B", "\\", true},
        {"AXB", "A\\_B", "\\", false},
        {"A\\B", "A\\B", "\\", true},
        {"A\\B", "A\\\\B", "\\", true},
        {"A%B", "A\\%B", "\\", true},
        {"AxB", "A\\%B", "\\", false},
        {"", "%%", nullptr, true},
        {"", "_", nullptr, false},
        {"ABC", "%C", nullptr, true},
        {"ABC", "A%", nullptr, true},
        {"ABC", "%B", nullptr, false},
        {"ABC", "%B%", nullptr, true},
        {"ABC", "A_C", nullptr, true},
        {"ABC", "A_", nullptr, false},
        {"A_C", "A_C", "", true},  // an empty escape is none
        {"ABCBC", "%B_", nullptr, true},
        {"AB", "A%%B", nullptr, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DSIPatternUtilities::LikeCompare(c.value, c.pattern, c.escape), c.match)
            << "value '" << c.value << "' pattern '" << c.pattern << "'";
        std::wstring value = Wide(c.value);
        std::wstring pattern = Wide(c.pattern);
        // The null has to survive into the wide call, so the pointer is chosen again from c.escape
        // below; this string is then just a placeholder.
        std::wstring escape = c.escape ? Wide(c.escape) : std::wstring();
        EXPECT_EQ(DSIPatternUtilities::LikeCompare(value.c_str(), pattern.c_str(),
                                                   c.escape ? escape.c_str() : nullptr),
                  c.match)
            << "wide: value '" << c.value << "' pattern '" << c.pattern << "'";
    }
    // A null value or pattern reads as the empty text rather than crashing.
    EXPECT_TRUE(DSIPatternUtilities::LikeCompare(static_cast<const char*>(nullptr), "%", nullptr));
    // Reading as empty text, the null value satisfies "%", which accepts zero characters, but not
    // "A", which needs one.
    EXPECT_FALSE(DSIPatternUtilities::LikeCompare(static_cast<const char*>(nullptr), "A", nullptr));
    // The trailing-blank rule applies here too: two blanks still match a pattern without
    // characters.
    EXPECT_TRUE(DSIPatternUtilities::LikeCompare("  ", static_cast<const char*>(nullptr), nullptr));
    EXPECT_FALSE(DSIPatternUtilities::LikeCompare(L"A", static_cast<const wchar_t*>(nullptr), nullptr));
}

TEST(PatternUtilities, CreateLikeMatcherIsNotOffered)
{
    using namespace Talvik::Support;
    SqlDataTypeUtilities utilities;
    SqlTypeMetadataFactory types(&utilities, ENC_UTF_8, ENC_UTF_16LE);
    Talvik::DSI::DSIResultSetColumn column(
        types.CreateNewSqlTypeMetadata(SQL_VARCHAR, false, TDW_BUFFER_OWNED),
        new Talvik::DSI::DSIColumnMetadata());
    try {
        // The call must leave by exception. Another exception type would miss the handler and fail
        // the test as uncaught.
        DSIPatternUtilities::CreateLikeMatcher("a", 1, nullptr, 0, column);
        // Without this line a normal return would pass in silence.
        ADD_FAILURE() << "nothing thrown";
    } catch (const Talvik::Support::InvalidOperationException& e) {
        EXPECT_EQ(SI_EK_INVALID_OPR.GetAsAnsiString(ENC_UTF_8),
                  e.GetLocalizableDiagnostic().GetMessageKey().GetAsAnsiString(ENC_UTF_8));
        const std::vector<Talvik::Support::talvik_wstring>& params = e.GetMessageParams();
        // Stops the test here on a wrong count, because the three entries are indexed below:
        // function name, source file, line number.
        ASSERT_EQ(params.size(), 3u);
        EXPECT_EQ("CreateLikeMatcher", params[0].GetAsAnsiString(ENC_UTF_8));
        // The source file named is this tree's, and the line lies inside it.
        const std::string file = params[1].GetAsAnsiString(ENC_UTF_8);
        // The name is joined to the DSI directory, so the exception has to carry a path relative
        // to that directory, not an absolute one.
        std::ifstream source(std::string(PLENTH_SOURCE_DIR) + "/DSI/" + file);
        ASSERT_TRUE(source.good()) << file;
        const std::string lineText = params[2].GetAsAnsiString(ENC_UTF_8);
        ASSERT_FALSE(lineText.empty());
        // Digits alone guarantee that stoi below reads the whole text and does not stop at a stray
        // character.
        ASSERT_EQ(std::string::npos, lineText.find_first_not_of("0123456789")) << lineText;
        int lines = 0;
        for (std::string line; std::getline(source, line);)
            ++lines;
        const int at = std::stoi(lineText);
        EXPECT_GE(at, 1);
        // Only the range 1 to the file's length is checked, so moving the throwing line does not
        // break the test.
        EXPECT_LE(at, lines);
    }
}

}  // namespace
