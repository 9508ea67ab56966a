#include <gtest/gtest.h>

#include <string>

#include "ErrorException.h"
#include "ICUUtils.h"

using namespace Talvik::Support;

namespace {

std::string KeyOf(const ErrorException& e)
{
    return e.GetMessageKeyOrText().GetAsAnsiString(ENC_UTF_8);
}

}  // namespace

TEST(EncodingNames, MapHoldsEveryNameAndTheTwelveExtras)
{
    const ICUUtils::EncodingNameMap& map = ICUUtils::GetEncodingNameMap();
    EXPECT_EQ(map.size(), 153u);
    for (int e = 0; e <= ENC_MAX; ++e) {
        std::string upper = ICUUtils::GetEncoding(static_cast<EncodingType>(e));
        for (char& c : upper)
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        ASSERT_EQ(map.count(upper), 1u) << upper;
        EXPECT_EQ(map.at(upper), e) << upper;
    }
}

TEST(EncodingNames, LookupsFromTheMapAndThroughAliases)
{
    struct Case
    {
        const char* name;
        int expected;
    };
    const Case cases[] = {
        {"UTF-8", 0},          {"utf-8", 0},         {"Utf-8", 0},
        {"utf8", 0},           {"latin1", 5},        {"LATIN1", 5},
        {"ISO-8859-1", 5},     {"IBM819", 5},        {"cp819", 5},
        {"8859_1", 5},         {"CP1252", 6},        {"cp1252", 6},
        {"ASCII", 7},          {"ANSI_X3.4-1968", 7}, {"latin9", 31},
        {"mac", 40},           {"cesu8", 140},       {"SHIFT-JIS", 18},
        {"shift-jis", 18},     {"jis_encoding", 17}, {"UTF-16LE", 1},
        {"utf-32le", 3},       {"ISO_2022,LOCALE=KO,VERSION=0", 22},
        {"iso_2022,locale=ko,version=0", 22},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ICUUtils::GetEncodingEnum(c.name), c.expected) << c.name;
    EXPECT_STREQ(ICUUtils::GetEncoding(static_cast<EncodingType>(22)), "ISO_2022,locale=ko,version=0");
}

TEST(EncodingNames, UnknownNamesAreRefused)
{
    for (const char* name : {"UTF-16", "ucs-2", "UTF-32", "GB18030", "no-such-encoding", ""}) {
        try {
            ICUUtils::GetEncodingEnum(name);
            ADD_FAILURE() << "accepted " << name;
        } catch (const ErrorException& e) {
            EXPECT_EQ(KeyOf(e), "EncodingNotRecog") << name;
            EXPECT_EQ(e.GetStateKey(), DIAG_GENERAL_ERROR);
            EXPECT_EQ(e.GetComponentId(), SUPPORT_ERROR);
        }
    }
    EXPECT_EQ(ICUUtils::GetEncodingEnum_Internal("utf8"), ENC_INVALID);
}

TEST(EncodingNames, DefaultAnsiEncodingIsIcusDefault)
{
    // ICU 72 takes UTF-8 as the default converter in every locale.
    EXPECT_EQ(ICUUtils::GetDefaultAnsiEncoding(), ENC_UTF_8);
}
