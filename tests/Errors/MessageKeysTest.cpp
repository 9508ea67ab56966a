/*
 * Checks that the English message file has a text for each key in the SupportError table and for a
 * list of further keys. ReadKeys cuts out one package and collects its keys, and the test looks
 * the names up in that set.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "SupportError.h"

using namespace Talvik::Support;

namespace {

// The keys of the shared code's package (ID 3) in the English message file.
std::set<std::string> ReadKeys()
{
    // If the file cannot be opened, text stays empty, the check on start reports it, and substr
    // then throws std::out_of_range, which fails the test.
    std::ifstream in(PLENTH_ODBC_MESSAGES_FILE);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    const size_t start = text.find("<Package ID=\"3\"");
    EXPECT_NE(std::string::npos, start);
    // The end bound keeps out the keys of packages that follow.
    const size_t end = text.find("</Package>", start);
    const std::string package = text.substr(start, end - start);
    std::set<std::string> keys;
    // Matches only where Key is the first attribute of the element.
    const std::regex key("<Error Key=\"([^\"]+)\"");
    for (std::sregex_iterator it(package.begin(), package.end(), key), e; it != e; ++it)
        EXPECT_TRUE(keys.insert((*it)[1]).second) << "listed twice: " << (*it)[1];
    return keys;
}

}  // namespace

TEST(MessageKeysTest, EveryKeyOfTheSharedCodeHasAText)
{
    std::set<std::string> keys = ReadKeys();
    // Both ends are included, so a new table entry inside the range is checked without a change
    // here.
    for (int k = SI_ERR_MIN; k <= SI_ERR_MAX; ++k)
        EXPECT_EQ(1u, keys.count(SupportError::s_errorTable[k].m_msgKey))
            << SupportError::s_errorTable[k].m_msgKey;
    // These names are not taken from the table, so the list has to be kept up by hand.
    for (const char* key : {"CannotAssignLocalizableStringToLocalizableDiagnostic", "WrapperMessage",
                            "NumToStrConvFailed", "StrToNumConvFailed", "StrToNumConvFailedOverflow",
                            "StrToNumConvFailedUnderflow", "StrToNumConvFailedUnsigned",
                            "NumberCastError", "EncodingNotRecog", "ICUConvError",
                            "ICUCreateUConverterErr", "ICURegexError"})
        EXPECT_EQ(1u, keys.count(key)) << key;
}
