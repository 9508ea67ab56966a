/*
 * Checks how encoding names turn into EncodingType values and back. GetEncodingEnum asks the name
 * map first, ignoring case; on a miss it tries the aliases ICU knows for the name, one by one, and
 * raises an ErrorException when none is in the map. The trace tests at the end make that path
 * visible line by line. Expected encodings are written as plain numbers, so renumbering
 * EncodingType breaks them, and the alias expectations also depend on the alias lists of the ICU
 * library in use.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ErrorException.h"
#include "ICUUtils.h"
#include "LocaleFixture.h"
#include "TraceCapture.h"

using namespace Talvik::Support;

namespace {

std::string KeyOf(const ErrorException& e)
{
    return e.GetMessageKeyOrText().GetAsAnsiString(ENC_UTF_8);
}

// Turns a refusal into ENC_INVALID, so the locale test can also compare names that are refused.
EncodingType LookUp(const std::string& in_name)
{
    try {
        return ICUUtils::GetEncodingEnum(in_name);
    } catch (const ErrorException&) {
        return ENC_INVALID;
    }
}

}  // namespace

// The loop shows that each encoding has a key of its own, the upper-cased converter name. The 153
// entries are therefore the ENC_MAX + 1 converter names plus twelve further spellings; a new
// encoding or spelling changes the count.
TEST(EncodingNames, MapHoldsEveryNameAndTheTwelveExtras)
{
    const ICUUtils::EncodingNameMap& map = ICUUtils::GetEncodingNameMap();
    EXPECT_EQ(map.size(), 153u);
    for (int e = 0; e <= ENC_MAX; ++e) {
        std::string upper = ICUUtils::GetEncoding(static_cast<EncodingType>(e));
        for (char& c : upper)
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        // Must stop the test on a missing key, since map.at would throw on the next line.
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
    // Similar spellings can mean different encodings: "SHIFT-JIS" is 18 but "Shift_JIS" is 37, and
    // "CP1252" is 6 but "windows-1252" is 96. Some names hit the map directly, such as "latin1";
    // others, such as "cp819", arrive at the same 5 through an alias.
    const Case cases[] = {
        {"UTF-8", 0},          {"utf-8", 0},         {"Utf-8", 0},
        {"utf8", 0},           {"latin1", 5},        {"LATIN1", 5},
        {"ISO-8859-1", 5},     {"IBM819", 5},        {"cp819", 5},
        {"8859_1", 5},         {"CP1252", 6},        {"cp1252", 6},
        {"ASCII", 7},          {"ANSI_X3.4-1968", 7}, {"latin9", 31},
        {"mac", 40},           {"cesu8", 140},       {"SHIFT-JIS", 18},
        {"shift-jis", 18},     {"jis_encoding", 17}, {"UTF-16LE", 1},
        {"utf-32le", 3},       {"ISO_2022,LOCALE=KO,VERSION=0", 22},
        {"iso_2022,locale=ko,version=0", 22}, {"Shift_JIS", 37},
        {"windows-1252", 96},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ICUUtils::GetEncodingEnum(c.name), c.expected) << c.name;
    // The map's key is upper case, but the converter name comes back in its own mixed case.
    EXPECT_STREQ(ICUUtils::GetEncoding(static_cast<EncodingType>(22)), "ISO_2022,locale=ko,version=0");
}

// The host application's C locale does not change what a name means: under
// Turkish character types toupper leaves "i" alone ("sjis" became "SJiS").
TEST(EncodingNames, LookupsIgnoreTheCLibraryLocale)
{
    std::vector<std::string> names;
    for (int e = 0; e <= ENC_MAX; ++e) {
        std::string lower = ICUUtils::GetEncoding(static_cast<EncodingType>(e));
        std::string upper = lower;
        // Case is changed by ASCII arithmetic, not by tolower or toupper, so the names under test
        // cannot themselves depend on the locale.
        for (char& c : lower)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        for (char& c : upper)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        names.push_back(lower);
        names.push_back(upper);
    }
    // The reference results have to be collected before the character types are switched.
    std::vector<EncodingType> inC;
    for (const std::string& n : names)
        inC.push_back(LookUp(n));
    std::string why;
    if (!plenth_test::UseTurkishCType(&why))
        GTEST_SKIP() << why;
    // A mismatch must not end the test here: an ASSERT would return before RestoreCType and leave
    // Turkish character types to the tests that follow.
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(LookUp(names[i]), inC[i]) << names[i];
    plenth_test::RestoreCType();
}

TEST(EncodingNames, UnknownNamesAreRefused)
{
    // "UTF-16" and "UTF-32" are refused although "UTF-16LE" and "utf-32le" are accepted.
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
    // The internal lookup knows just the map and reports a miss by its return value; following
    // aliases and throwing are left to GetEncodingEnum.
    EXPECT_EQ(ICUUtils::GetEncodingEnum_Internal("utf8"), ENC_INVALID);
}

TEST(EncodingNames, DefaultAnsiEncodingIsIcusDefault)
{
    // ICU 72 takes UTF-8 as the default converter in every locale.
    EXPECT_EQ(ICUUtils::GetDefaultAnsiEncoding(), ENC_UTF_8);
}

namespace {

// The lookups' own trace lines for one name, as "function: message": a trace
// line is "function:line<TAB>message file", and its source file is the
// lookups' own.
std::vector<std::string> LookupTrace(const std::string& in_name)
{
    plenth_test::TraceCapture trace(1);
    try {
        ICUUtils::GetEncodingEnum(in_name);
    } catch (const ErrorException&) {
    }
    std::vector<std::string> lines;
    std::istringstream text(trace.Text());
    // The leading space belongs to the suffix, so that cutting it off leaves the bare message.
    const std::string file = " ICUUtilsNames.cpp";
    for (std::string line; std::getline(text, line);) {
        const size_t colon = line.find(':');
        const size_t tab = line.find('\t');
        if (colon == std::string::npos || tab == std::string::npos || colon > tab)
            continue;
        const std::string function = line.substr(0, colon);
        if (function != "GetEncodingEnum_Internal" && function != "GetEncodingEnum")
            continue;
        // Only digits may stand between colon and tab. In "GetEncodingEnum:120\tFound" the colon
        // is at 15 and the first non-digit after it is the tab at 19.
        EXPECT_EQ(line.find_first_not_of("0123456789", colon + 1), tab) << line;
        std::string message = line.substr(tab + 1);
        EXPECT_GE(message.size(), file.size()) << line;
        // The size is tested again because the EXPECT above does not stop; without it the unsigned
        // subtraction would wrap.
        if (message.size() >= file.size() &&
            message.compare(message.size() - file.size(), file.size(), file) == 0)
            message.resize(message.size() - file.size());
        else
            ADD_FAILURE() << "no source file at the end of " << line;
        lines.push_back(function + ": " + message);
    }
    return lines;
}

}  // namespace

// A map hit writes nothing; a miss names the name as the caller gave it,
// each alias tried misses the same way, and the alias found is named with
// the converter name of its encoding. A name ICU does not know has no
// aliases: one line.
TEST(EncodingNames, LookupsTraceTheirMissesAndTheAliasFound)
{
    typedef std::vector<std::string> Lines;
    const std::string miss = "GetEncodingEnum_Internal: Invalid converter name: ";
    const std::string found = "GetEncodingEnum: Found alias ";
    EXPECT_EQ(LookupTrace("UTF-8"), Lines{});
    EXPECT_EQ(LookupTrace("LaTiN1"), Lines{});
    // The inner parentheses keep the commas of the list from splitting the macro's arguments.
    EXPECT_EQ(LookupTrace("utf8"), (Lines{miss + "utf8", found + "\"UTF-8\"/UTF-8"}));
    // The name is tried as given, then ICU's aliases in ICU's order. That list contains "cp819"
    // too, so it misses twice before "latin1" hits.
    EXPECT_EQ(LookupTrace("cp819"),
              (Lines{miss + "cp819", miss + "ISO-8859-1", miss + "ibm-819", miss + "IBM819",
                     miss + "cp819", found + "\"latin1\"/latin1"}));
    EXPECT_EQ(LookupTrace("windows-1252"),
              (Lines{miss + "windows-1252", miss + "ibm-5348_P100-1997",
                     found + "\"ibm-5348\"/ibm-5348"}));
    EXPECT_EQ(LookupTrace("no-such-encoding"), Lines{miss + "no-such-encoding"});
    EXPECT_EQ(LookupTrace(""), Lines{miss});
}
