// The plain-string LIKE comparison, narrow and wide.
#include <gtest/gtest.h>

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

std::wstring Wide(const std::string& in_text) { return std::wstring(in_text.begin(), in_text.end()); }

TEST(PatternUtilities, LikeCompareNarrowAndWide)
{
    struct Case {
        const char* value;
        const char* pattern;
        const char* escape;  // null: none
        bool match;
    };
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
        std::wstring escape = c.escape ? Wide(c.escape) : std::wstring();
        EXPECT_EQ(DSIPatternUtilities::LikeCompare(value.c_str(), pattern.c_str(),
                                                   c.escape ? escape.c_str() : nullptr),
                  c.match)
            << "wide: value '" << c.value << "' pattern '" << c.pattern << "'";
    }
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
        DSIPatternUtilities::CreateLikeMatcher("a", 1, nullptr, 0, column);
        ADD_FAILURE() << "nothing thrown";
    } catch (const Talvik::Support::InvalidOperationException& e) {
        ASSERT_EQ(e.GetLocalizableDiagnostic().GetMessageParameters().size(), 3u);
    }
}

}  // namespace
