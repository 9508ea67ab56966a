#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "SupportError.h"

using namespace Talvik::Support;

namespace {

std::set<std::string> ReadKeys()
{
    std::ifstream in(PLENTH_SUPPORT_MESSAGE_KEYS);
    std::set<std::string> keys;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::string key = line.substr(0, line.find(' '));
        EXPECT_TRUE(keys.insert(key).second) << "listed twice: " << key;
    }
    return keys;
}

}  // namespace

TEST(MessageKeysTest, EveryKeyOfTheSharedCodeIsListed)
{
    std::set<std::string> keys = ReadKeys();
    for (int k = SI_ERR_MIN; k <= SI_ERR_MAX; ++k)
        EXPECT_EQ(1u, keys.count(SupportError::s_errorTable[k].m_msgKey))
            << SupportError::s_errorTable[k].m_msgKey;
    for (const char* key : {"CannotAssignLocalizableStringToLocalizableDiagnostic", "WrapperMessage",
                            "NumToStrConvFailed", "StrToNumConvFailed", "StrToNumConvFailedOverflow",
                            "StrToNumConvFailedUnderflow", "StrToNumConvFailedUnsigned",
                            "NumberCastError", "EncodingNotRecog", "ICUConvError",
                            "ICUCreateUConverterErr", "ICURegexError"})
        EXPECT_EQ(1u, keys.count(key)) << key;
}
