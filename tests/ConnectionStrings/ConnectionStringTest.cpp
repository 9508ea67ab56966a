/*
 * Treats parsing and building connection strings as inverse operations: text is read into maps,
 * maps are written back as text, and quoting makes the two agree. One parser overload fills a map
 * of unquoted values and a map of values as they stood in the text, and returns the flag that the
 * builder takes to put the driver entry first. The other overload reads browse text into
 * ConnectionSetting objects, whose own rules are tested just before. Expected maps are listed as
 * UTF-8 pairs in key order, so the tests also rely on the maps ordering keys without regard to
 * case.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ConnectionSettingParser.h"
#include "SupportException.h"

using namespace Talvik::Support;

namespace {

std::string U8(const talvik_wstring& in_text) { return in_text.GetAsAnsiString(ENC_UTF_8); }

talvik_wstring W(const std::string& in_utf8)
{
    talvik_wstring text;
    text.SetFromUTF8(in_utf8);
    return text;
}

typedef std::vector<std::pair<std::string, std::string>> Pairs;

// The map's entries in key order.
Pairs Entries(const ConnStrValueMap& in_map)
{
    // Keys come out in the spelling the map stores, so a comparison also shows which spelling
    // survived when two keys differ in case alone.
    Pairs pairs;
    for (const auto& entry : in_map)
        pairs.emplace_back(U8(entry.first), entry.second.GetStringValue());
    return pairs;
}

bool IsParseConnStrError(const SupportException& in_e)
{
    // Message key, state and component must match together, so a SupportException raised for some
    // other reason does not pass as a parse error.
    return U8(in_e.GetMessageKeyOrText()) == "InvalidConnStr" &&
           in_e.GetStateKey() == DIAG_GENERAL_ERROR && in_e.GetComponentId() == SUPPORT_ERROR;
}

}  // namespace

TEST(ConnectionStringParser, AcceptedTexts)
{
    struct Case {
        std::string text;
        Pairs values;     // in key order
        Pairs asWritten;  // in key order
        // Expected return value: true when a driver key occurs with no DSN key before it.
        // "UID=u;DRIVER=y;DSN=x" gives true, "DSN=x;DRIVER=y" gives false, and a text without a
        // driver key gives false.
        bool driverFirst;
    };
    // The rows pin down the grammar. Whitespace is dropped around a key and before a value but
    // kept after an unquoted value, so " UID = a b ;" yields "a b ". Inside braces "}}" stands for
    // one "}", and a closing brace ends the value even without a semicolon, so "A={x}B=2" holds
    // two entries. Braces inside a value that does not start with one are plain characters. Of two
    // keys equal but for case, the first wins.
    const std::vector<Case> cases = {
        {"DRIVER={My Driver};Server=h;UID=u",
         {{"DRIVER", "My Driver"}, {"Server", "h"}, {"UID", "u"}},
         {{"DRIVER", "{My Driver}"}, {"Server", "h"}, {"UID", "u"}},
         true},
        {"DSN=x;DRIVER=y", {{"DRIVER", "y"}, {"DSN", "x"}}, {{"DRIVER", "y"}, {"DSN", "x"}}, false},
        {"UID=u;DRIVER=y;DSN=x",
         {{"DRIVER", "y"}, {"DSN", "x"}, {"UID", "u"}},
         {{"DRIVER", "y"}, {"DSN", "x"}, {"UID", "u"}},
         true},
        {"driver=y;dsn=x", {{"driver", "y"}, {"dsn", "x"}}, {{"driver", "y"}, {"dsn", "x"}}, true},
        {"PWD={a;b}}c}", {{"PWD", "a;b}c"}}, {{"PWD", "{a;b}}c}"}}, false},
        {"PWD={a=b; c}", {{"PWD", "a=b; c"}}, {{"PWD", "{a=b; c}"}}, false},
        {"PWD={}", {{"PWD", ""}}, {{"PWD", "{}"}}, false},
        {"UID=a;uid=b", {{"UID", "a"}}, {{"UID", "a"}}, false},
        {" UID = a b ;", {{"UID", "a b "}}, {{"UID", "a b "}}, false},
        {"\tA\n=\r\n1\x0b;\x0c", {{"A", "1\x0b"}}, {{"A", "1\x0b"}}, false},
        {"A=", {{"A", ""}}, {{"A", ""}}, false},
        {"A=;B=2", {{"A", ""}, {"B", "2"}}, {{"A", ""}, {"B", "2"}}, false},
        {"", {}, {}, false},
        {";;", {}, {}, false},
        {"A=1;", {{"A", "1"}}, {{"A", "1"}}, false},
        {"A=1; ;", {{"A", "1"}}, {{"A", "1"}}, false},
        {"A=1 ; B=2 ", {{"A", "1 "}, {"B", "2 "}}, {{"A", "1 "}, {"B", "2 "}}, false},
        {"A={x}B=2", {{"A", "x"}, {"B", "2"}}, {{"A", "{x}"}, {"B", "2"}}, false},
        {"A={x} ;B=2", {{"A", "x"}, {"B", "2"}}, {{"A", "{x}"}, {"B", "2"}}, false},
        {"A=x}y{z", {{"A", "x}y{z"}}, {{"A", "x}y{z"}}, false},
        {"A=b=c", {{"A", "b=c"}}, {{"A", "b=c"}}, false},
        {"K\xC3\xA4y=v\xE4\xB8\xAD\xF0\x9F\x98\x80",
         {{"K\xC3\xA4y", "v\xE4\xB8\xAD\xF0\x9F\x98\x80"}},
         {{"K\xC3\xA4y", "v\xE4\xB8\xAD\xF0\x9F\x98\x80"}},
         false},
    };
    for (const Case& c : cases) {
        ConnStrValueMap values;
        ConnStrValueMap asWritten;
        // Starts as the opposite of the expected flag, so the comparison below can succeed only if
        // the call really assigned its result.
        bool result = !c.driverFirst;
        ASSERT_NO_THROW(result = ConnectionSettingParser::ParseConnectionString(W(c.text), values,
                                                                                asWritten))
            << c.text;
        EXPECT_EQ(c.driverFirst, result) << c.text;
        EXPECT_EQ(c.values, Entries(values)) << c.text;
        EXPECT_EQ(c.asWritten, Entries(asWritten)) << c.text;
        // Entries compares through GetStringValue, which does not show the stored type, so the
        // wide-string type is checked separately.
        for (const auto& entry : values)
            EXPECT_EQ(Variant::VARIANT_WSTRING, entry.second.GetValueType());
    }
}

TEST(ConnectionStringParser, RefusedTexts)
{
    // In "PWD={a}}" the two closing braces are read as one escaped brace, which leaves the value
    // open at the end of the text. The blank rows differ from the accepted empty text: whitespace
    // starts a key that never arrives.
    const std::vector<std::string> refused = {
        "PWD={abc",  // no closing brace
        "PWD={a}}",  // the doubled closer is no closer
        "=x",        // empty key
        " = x",
        "A=1;=2",
        "abc",       // no equals sign
        "A=1;B",
        "A=1;; ",    // end of the text where a key is expected
        " ",
        "\t\n",
    };
    for (const std::string& text : refused) {
        ConnStrValueMap values;
        ConnStrValueMap asWritten;
        try {
            ConnectionSettingParser::ParseConnectionString(W(text), values, asWritten);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const SupportException& e) {
            EXPECT_TRUE(IsParseConnStrError(e)) << text;
        }
    }
    // A default-constructed string is refused, although the empty text "" is accepted above; the
    // parser tells the two apart.
    ConnStrValueMap values;
    ConnStrValueMap asWritten;
    EXPECT_THROW(ConnectionSettingParser::ParseConnectionString(talvik_wstring(), values,
                                                                asWritten),
                 SupportException);
}

TEST(ConnectionStringParser, AddsToTheMapsAndKeepsWhatWasReadBeforeAFault)
{
    // The old entry is spelled "uid" and the text says "UID". Neither the value nor the spelling
    // may change, because an existing entry beats a later one. PWD is complete before the unclosed
    // SERVER value raises the exception, so it stays in both maps: a caller that catches the
    // exception holds partly filled maps.
    ConnStrValueMap values;
    ConnStrValueMap asWritten;
    values[W("uid")] = Variant(W("old"));
    asWritten[W("uid")] = Variant(W("old"));
    EXPECT_THROW(ConnectionSettingParser::ParseConnectionString(W("UID=new;PWD={p};SERVER={h"),
                                                                values, asWritten),
                 SupportException);
    EXPECT_EQ((Pairs{{"PWD", "p"}, {"uid", "old"}}), Entries(values));
    EXPECT_EQ((Pairs{{"PWD", "{p}"}, {"uid", "old"}}), Entries(asWritten));
}

TEST(ConnectionStringParser, LongValuesAreKeptWhole)
{
    // Both sizes exceed 65535, so a length held in 16 bits would show up here: 70000 would wrap to
    // 4464. The braced and the unbraced value are both long, which covers both ways of reading a
    // value.
    const std::string longValue(70000, 'v');
    const std::string longKey(66000, 'k');
    ConnStrValueMap values;
    ConnStrValueMap asWritten;
    ConnectionSettingParser::ParseConnectionString(
        W("A={" + longValue + "};" + longKey + "=" + longValue + "x"), values, asWritten);
    EXPECT_EQ((Pairs{{"A", longValue}, {longKey, longValue + "x"}}), Entries(values));
    EXPECT_EQ("{" + longValue + "}", asWritten.at(W("A")).GetStringValue());
}

TEST(ConnectionStringBuilder, OutputString)
{
    ConnStrValueMap map;
    EXPECT_EQ("", U8(ConnectionSettingParser::BuildConnectionString(map, true)));
    // An empty map builds an empty string that is not null, a difference that matters because the
    // parser refuses a null one.
    EXPECT_FALSE(ConnectionSettingParser::BuildConnectionString(map, true).IsNull());

    map[W("DSN")] = Variant(W("x"));
    map[W("UID")] = Variant(W("u"));
    EXPECT_EQ("DSN=x;UID=u;", U8(ConnectionSettingParser::BuildConnectionString(map, false)));
    // Asking for the driver first changes nothing when the map has no driver key.
    EXPECT_EQ("DSN=x;UID=u;", U8(ConnectionSettingParser::BuildConnectionString(map, true)));

    // Values are written exactly as stored, with no quoting, so the braces must already be in the
    // map. The lower-case "driver" key is still recognised and moved to the front; the remaining
    // entries keep map order. Without the flag it sorts between DSN and PWD, which shows that the
    // order ignores case.
    ConnStrValueMap driver;
    driver[W("PWD")] = Variant(W("{a;b}"));
    driver[W("driver")] = Variant(W("{My Driver}"));
    driver[W("UID")] = Variant(W("u"));
    driver[W("DSN")] = Variant(W("d"));
    EXPECT_EQ("driver={My Driver};DSN=d;PWD={a;b};UID=u;",
              U8(ConnectionSettingParser::BuildConnectionString(driver, true)));
    EXPECT_EQ("DSN=d;driver={My Driver};PWD={a;b};UID=u;",
              U8(ConnectionSettingParser::BuildConnectionString(driver, false)));

    // A text parsed into the as-written map comes back as written.
    ConnStrValueMap values;
    ConnStrValueMap asWritten;
    const bool driverFirst = ConnectionSettingParser::ParseConnectionString(
        W("UID=u;DRIVER={My}}Driver};PWD={a;b}"), values, asWritten);
    // What comes back as written is each value, including its "}}", and not the order of the text:
    // UID stood first there but follows PWD here.
    EXPECT_EQ("DRIVER={My}}Driver};PWD={a;b};UID=u;",
              U8(ConnectionSettingParser::BuildConnectionString(asWritten, driverFirst)));
}

TEST(ConnectionStringBuilder, FormatAttrValue)
{
    // A value is braced when it holds a special character or begins with whitespace, since the
    // parser would drop unquoted leading blanks. Trailing blanks survive parsing and need no
    // braces. For "{}" the opening brace is kept, the closing one doubled and the pair wrapped
    // around it, giving "{{}}}".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"abc", "abc"},
        {"", ""},
        {"a;b", "{a;b}"},
        {"x}y", "{x}}y}"},
        {"user@host", "{user@host}"},
        {"a b", "a b"},
        {"trailing ", "trailing "},
        {" lead", "{ lead}"},
        {"\tlead", "{\tlead}"},
        {"n\xC3\xA4", "n\xC3\xA4"},
        {"{}", "{{}}}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, U8(ConnectionSettingParser::FormatAttrValue(W(c.first)))) << c.first;
    for (char special : std::string("!()*,;=?@[]{}")) {
        // The special character sits in the middle, so braces in the result are due to the
        // character itself and not to its position at the start.
        const std::string value = std::string("a") + special + "b";
        const std::string expected =
            special == '}' ? "{a}}b}" : "{" + value + "}";
        EXPECT_EQ(expected, U8(ConnectionSettingParser::FormatAttrValue(W(value)))) << value;
    }
    EXPECT_EQ("", U8(ConnectionSettingParser::FormatAttrValue(talvik_wstring())));
}

// Values quoted by FormatAttrValue, written by BuildConnectionString and read
// by ParseConnectionString come back unchanged.
TEST(ConnectionStringBuilder, FormattedValuesRoundTripThroughTheParser)
{
    // Mixes the characters that steer the parser with multi-byte ones, among them a no-break space
    // and a character that takes a surrogate pair in UTF-16. "}}" and "{}" are entries of their
    // own so that brace runs turn up often.
    const std::vector<std::string> alphabet = {
        ";", "{", "}", "=", " ", "\t", "\n", "}}", "{}", "a", "Z", "0", "!", "@", "*", ",",
        "\xC3\xA4", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xC2\xA0", "\"", "'", "\\"};
    // The fixed seed makes a failing round repeatable with the same standard library; the
    // distributions may map the same numbers differently in another one.
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(alphabet.size()) - 1);
    // Zero is included so that empty values take part in the round trip too.
    std::uniform_int_distribution<int> length(0, 12);
    std::uniform_int_distribution<int> count(1, 6);
    for (int round = 0; round < 400; ++round) {
        ConnStrValueMap expected;
        ConnStrValueMap quoted;
        const int keys = count(random);
        for (int k = 0; k < keys; ++k) {
            std::string value;
            for (int n = length(random); n > 0; --n)
                value += alphabet[pick(random)];
            const talvik_wstring key = W("K" + std::to_string(k));
            expected[key] = Variant(W(value));
            quoted[key] = Variant(ConnectionSettingParser::FormatAttrValue(W(value)));
        }
        const talvik_wstring text = ConnectionSettingParser::BuildConnectionString(quoted, true);
        ConnStrValueMap values;
        ConnStrValueMap asWritten;
        ASSERT_NO_THROW(ConnectionSettingParser::ParseConnectionString(text, values, asWritten))
            << U8(text);
        // The first map must equal the raw values and the second the quoted ones, so a quoting
        // error cannot hide behind a matching parser error in just one of them.
        ASSERT_EQ(Entries(expected), Entries(values)) << U8(text);
        ASSERT_EQ(Entries(quoted), Entries(asWritten)) << U8(text);
    }
}

TEST(ConnectionSetting, ConstructionCopyAndValues)
{
    ConnectionSetting plain;
    EXPECT_TRUE(plain.IsOptional());
    EXPECT_TRUE(plain.AllowsEmpty());
    EXPECT_TRUE(plain.GetValues().empty());
    // Preset to "x" so that the null check proves GetLabel overwrites its argument even when no
    // label was set.
    talvik_wstring label("x");
    plain.GetLabel(label);
    EXPECT_TRUE(label.IsNull());

    ConnectionSetting required(SETTING_REQUIRED);
    EXPECT_TRUE(required.IsRequired());
    EXPECT_EQ(SETTING_REQUIRED, required.GetStatus());
    required.SetLabel(W("User"));
    required.SetAllowEmpty(false);
    required.SetValues({Variant(W("a")), Variant(W("b"))});

    ConnectionSetting copy(required);
    EXPECT_FALSE(copy.AllowsEmpty());
    EXPECT_EQ(2u, copy.GetValues().size());

    ConnectionSetting assigned;
    assigned = required;  // the target keeps its own allow-empty flag
    EXPECT_TRUE(assigned.AllowsEmpty());
    EXPECT_TRUE(assigned.IsRequired());
    assigned.GetLabel(label);
    EXPECT_EQ("User", U8(label));
    EXPECT_EQ(2u, assigned.GetValues().size());

    // Refused value lists leave the values as they are.
    required.SetValues({});
    // One null Variant makes the whole list refused, so "c" is not taken over either. InsertValue
    // likewise ignores a null Variant, which is why the count below is three: a, b and the
    // inserted c.
    required.SetValues({Variant(W("c")), Variant()});
    ASSERT_EQ(2u, required.GetValues().size());
    EXPECT_EQ("a", required.GetValues()[0].GetStringValue());
    required.InsertValue(Variant());
    required.InsertValue(Variant(W("c")));
    EXPECT_EQ(3u, required.GetValues().size());

    // A processed setting holds at most one value. A list of two is refused whole, a second
    // InsertValue is ignored, and a list of exactly one replaces what is there.
    ConnectionSetting processed(SETTING_PROCESSED);
    EXPECT_TRUE(processed.IsProcessed());
    processed.SetValues({Variant(W("a")), Variant(W("b"))});
    EXPECT_TRUE(processed.GetValues().empty());
    processed.InsertValue(Variant(W("first")));
    processed.InsertValue(Variant(W("second")));
    processed.SetValues({Variant(W("x")), Variant(W("y"))});
    ASSERT_EQ(1u, processed.GetValues().size());
    EXPECT_EQ("first", processed.GetValues()[0].GetStringValue());
    processed.SetValues({Variant(W("only"))});
    ASSERT_EQ(1u, processed.GetValues().size());
    EXPECT_EQ("only", processed.GetValues()[0].GetStringValue());
    processed.SetStatus(SETTING_OPTIONAL);
    EXPECT_TRUE(processed.IsOptional());
}

TEST(BrowseText, Build)
{
    ConnSettingMap empty;
    EXPECT_EQ("", U8(ConnectionSettingParser::BuildConnectionString(empty)));

    ConnSettingMap required;
    ConnectionSetting uid(SETTING_REQUIRED);
    uid.SetLabel(W("User Name"));
    uid.InsertValue(Variant(W("?")));
    required[W("UID")] = uid;
    ConnSettingMap optional;
    ConnectionSetting lang;
    lang.SetValues({Variant(W("en")), Variant(W("de"))});
    optional[W("LANG")] = lang;
    ConnectionSetting none;
    optional[W("CHARSET")] = none;
    // A single value is written bare after the optional ":label", while several values, or none,
    // go in braces. A leading "*" marks an optional setting.
    EXPECT_EQ("UID:User Name=?;", U8(ConnectionSettingParser::BuildConnectionString(required)));
    EXPECT_EQ("*CHARSET={};*LANG={en,de};",
              U8(ConnectionSettingParser::BuildConnectionString(optional)));
}

TEST(BrowseText, ParseBack)
{
    ConnSettingMap settings;
    // The status is derived from the text: "*" makes a setting optional, a value of "?" makes it
    // required, and another plain value, as in PWD=secret, makes it processed. The blank piece
    // between semicolons adds no entry, which leaves five.
    ConnectionSettingParser::ParseConnectionString(
        W("UID:User Name=?;*lang={en,d}}e};PWD=secret;*EMPTY={}; ;Server:Host=h"), settings);
    ASSERT_EQ(5u, settings.size());
    talvik_wstring label;

    const ConnectionSetting& uid = settings.at(W("UID"));
    EXPECT_TRUE(uid.IsRequired());
    uid.GetLabel(label);
    EXPECT_EQ("User Name", U8(label));
    ASSERT_EQ(1u, uid.GetValues().size());
    EXPECT_EQ("?", uid.GetValues()[0].GetStringValue());

    // Keys are upper-cased; list values split at commas after "}}" is read.
    ConnectionSetting& lang = settings.at(W("LANG"));
    // Looks up in lower case but reads the stored key, so it checks both the case-blind search and
    // the upper-casing.
    EXPECT_EQ("LANG", U8(settings.find(W("lang"))->first));
    EXPECT_TRUE(lang.IsOptional());
    lang.GetLabel(label);
    EXPECT_TRUE(label.IsNull());
    ASSERT_EQ(2u, lang.GetValues().size());
    EXPECT_EQ("en", lang.GetValues()[0].GetStringValue());
    EXPECT_EQ("d}e", lang.GetValues()[1].GetStringValue());

    EXPECT_TRUE(settings.at(W("PWD")).IsProcessed());
    EXPECT_EQ("secret", settings.at(W("PWD")).GetValues()[0].GetStringValue());
    EXPECT_TRUE(settings.at(W("EMPTY")).GetValues().empty());
    EXPECT_TRUE(settings.at(W("SERVER")).IsProcessed());

    // The browse text of a map reads back into the same map (values are
    // written unquoted, so this holds for values without braces or commas).
    settings.at(W("LANG")).SetValues({Variant(W("en")), Variant(W("de"))});
    const std::string browse = U8(ConnectionSettingParser::BuildConnectionString(settings));
    EXPECT_EQ("*EMPTY={};*LANG={en,de};PWD=secret;SERVER:Host=h;UID:User Name=?;", browse);
    ConnSettingMap again;
    ConnectionSettingParser::ParseConnectionString(W(browse), again);
    EXPECT_EQ(browse, U8(ConnectionSettingParser::BuildConnectionString(again)));

    // Unlike the value-map overload, which keeps the first of two equal keys, this one refuses the
    // repeated UID.
    for (const char* bad : {"UID=a;uid=b", "garbage", "A=1;junk", "=x"}) {
        ConnSettingMap map;
        try {
            ConnectionSettingParser::ParseConnectionString(W(bad), map);
            ADD_FAILURE() << "accepted: " << bad;
        } catch (const SupportException& e) {
            EXPECT_TRUE(IsParseConnStrError(e)) << bad;
        }
    }
    ConnSettingMap map;
    EXPECT_THROW(ConnectionSettingParser::ParseConnectionString(talvik_wstring(), map),
                 SupportException);
}
