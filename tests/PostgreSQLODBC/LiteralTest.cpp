// Parameter values as SQL literals and their inlining into statement text.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "PGOConvertToLiteral.h"
#include "ParamSourceDouble.h"

using namespace Talvik::PostgreSQLODBC;
using Talvik::Support::talvik_wstring;

namespace {

// Checks how PGOConvertToLiteral writes values as SQL literals with standard_conforming_strings on
// and off, and how Impl::InlineParameterLiterals puts literals in place of $n markers. Small
// helpers turn strings into the argument types of these calls, and results are compared as UTF-8
// bytes.
std::string U8(const talvik_wstring& in_text) { return in_text.GetAsAnsiString(Talvik::Support::ENC_UTF_8); }

// Passes the string's size along, so bytes after an embedded zero are escaped too.
std::string Escape(const std::string& in_bytes, bool in_double)
{
    return Impl::OctalEscape(reinterpret_cast<const unsigned char*>(in_bytes.data()),
                             in_bytes.size(), in_double);
}

// A null entry becomes a default-constructed string, which stands for a parameter without a
// literal.
std::vector<talvik_wstring> Literals(std::initializer_list<const char*> in_texts)
{
    std::vector<talvik_wstring> out;
    for (const char* t : in_texts)
        out.push_back(t ? talvik_wstring(std::string(t)) : talvik_wstring());
    return out;
}

}  // namespace

TEST(PGOLiteralTest, OctalEscape)
{
    // The explicit length is needed because the first byte is zero and would otherwise end the
    // string at once.
    const std::string bytes("\x00\x41\x5c\x27\xff", 5);
    // Escapes are three octal digits: 0x5c is 92, or 1*64 + 3*8 + 4, hence \134. The printable 'A'
    // stays as it is.
    EXPECT_EQ("\\000A\\134\\047\\377", Escape(bytes, false));
    EXPECT_EQ("\\\\000A\\\\134\\\\047\\\\377", Escape(bytes, true));
    EXPECT_EQ("", Escape("", false));
    // Space and '~' are the ends of the range that stays plain; their neighbours 0x1f and 0x7f are
    // escaped.
    EXPECT_EQ(" ~\\037\\177", Escape(std::string(" ~\x1f\x7f"), false));
}

TEST(PGOLiteralTest, StringLiteralsFollowStandardConformingStrings)
{
    // A quote is doubled under both settings. A backslash is doubled only when the setting is off,
    // where it is an escape character: a single one in 'a\' would swallow the closing quote.
    const struct {
        const char* text;
        const char* cast;
        const char* on;
        const char* off;
    } cases[] = {
        {"O'Brien", nullptr, "'O''Brien'", "'O''Brien'"},
        {"O\\'Brien", nullptr, "'O\\''Brien'", "'O\\\\''Brien'"},
        {"a\\", nullptr, "'a\\'", "'a\\\\'"},
        {"12", "INT4", "'12'::INT4", "'12'::INT4"},
        {"", nullptr, "''", "''"},
        {"gr\xc3\xbcn", nullptr, "'gr\xc3\xbcn'", "'gr\xc3\xbcn'"},
    };
    for (const auto& c : cases) {
        const std::string text(c.text);
        EXPECT_EQ(c.on, U8(PGOConvertToLiteral(true).MakeStringLiteral(text.data(), text.size(), c.cast)));
        EXPECT_EQ(c.off, U8(PGOConvertToLiteral(false).MakeStringLiteral(text.data(), text.size(), c.cast)));
    }
    // With the setting off the backslashes are doubled, because string parsing removes one level
    // before the bytea input reads the octal escapes.
    const unsigned char bytes[] = {0x00, 0x27, 0x41};
    EXPECT_EQ("'\\000\\047A'::BYTEA", U8(PGOConvertToLiteral(true).MakeByteaLiteral(bytes, 3)));
    EXPECT_EQ("'\\\\000\\\\047A'::BYTEA", U8(PGOConvertToLiteral(false).MakeByteaLiteral(bytes, 3)));
}

TEST(PGOLiteralTest, InliningReplacesOnlyMarkersOutsideStringsAndComments)
{
    // A marker is replaced only if a literal exists for its whole number: with two literals $10
    // stays, and is not read as $1 followed by 0. A dollar inside an identifier, as in a$1, is no
    // marker. A null literal leaves nothing in its place.
    const struct {
        const char* sql;
        std::vector<talvik_wstring> literals;
        const char* expected;
    } cases[] = {
        {"SELECT $1, '$2', $3 -- $4", Literals({"'a'", "'b'"}), "SELECT 'a', '$2', $3 -- $4"},
        {"SELECT $a", Literals({"'x'"}), "SELECT $a"},
        {"SELECT $0, $", Literals({"'x'"}), "SELECT $0, $"},
        {"WHERE name LIKE $1", Literals({"'n%'"}), "WHERE name LIKE 'n%'"},
        {"SELECT $10, $1", Literals({"1", "2"}), "SELECT $10, 1"},
        {"SELECT $99999999999999999999", Literals({"1"}), "SELECT $99999999999999999999"},
        {"SELECT \"$1\", /* $1 */ $1", Literals({"7"}), "SELECT \"$1\", /* $1 */ 7"},
        {"SELECT $1$2", Literals({"1", "2"}), "SELECT 12"},
        {"SELECT $1, '1' a$1, 2 AS c$2, x1$1", Literals({"'v'", "'w'"}), "SELECT 'v', '1' a$1, 2 AS c$2, x1$1"},
        {"SELECT $1 || $2 || $1", Literals({"'ab'", "'c'"}), "SELECT 'ab' || 'c' || 'ab'"},
        {"SELECT $2", Literals({"1", nullptr}), "SELECT "},
        {"SELECT 'gr\xc3\xbcn', $1", Literals({"'\xc3\xa9'"}), "SELECT 'gr\xc3\xbcn', '\xc3\xa9'"},
        {"SELECT $1", {}, "SELECT $1"},
        {"", Literals({"1"}), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Impl::InlineParameterLiterals(c.sql, c.literals)) << c.sql;
    // The UTF-8 form puts the text behind a prefix and moves the literals in.
    std::vector<std::optional<std::string>> literals{std::string("'x'"), std::nullopt};
    // The first literal is used twice, so moving it in must not lose it for the second marker. The
    // one without a value leaves a gap between the commas.
    EXPECT_EQ("declare c for SELECT 'x', , 'x'",
              Impl::InlineParameterLiterals("SELECT $1, $2, $1", literals, "declare c for "));
    // The caller's strings are used up by the call and cannot be inlined again.
    EXPECT_TRUE(literals[0]->empty());
    std::vector<std::optional<std::string>> none;
    // Without literals the prefix is still added and the marker stays.
    EXPECT_EQ("p SELECT $1", Impl::InlineParameterLiterals("SELECT $1", none, "p "));
}

// The literal of each kind of source: NULL with the type's cast, character
// values without one, binary as BYTEA, held text with the cast.
TEST(PGOLiteralTest, LiteralsOfSources)
{
    clienttest::SourcePool pool;
    // The value is empty and flagged as NULL, so the type alone decides the cast.
    auto nullOf = [&](int16_t in_type) {
        clienttest::FakeSource* s = pool.Bytes(in_type, "");
        s->isNull = true;
        return s;
    };
    const struct {
        Talvik::DSI::IParameterSource* source;
        const char* on;
        const char* off;  // nullptr: the NULL string
    } cases[] = {
        {nullOf(SQL_INTEGER), "NULL::INT4", "NULL::INT4"},
        {nullOf(SQL_VARCHAR), "NULL", "NULL"},
        {nullOf(SQL_TYPE_TIMESTAMP), "NULL::TIMESTAMP", "NULL::TIMESTAMP"},
        {pool.Bytes(SQL_VARCHAR, "O'Br\\ien"), "'O''Br\\ien'", "'O''Br\\\\ien'"},
        {pool.Bytes(SQL_VARBINARY, std::string("\0'", 2)), "'\\000\\047'::BYTEA",
         "'\\\\000\\\\047'::BYTEA"},
        {pool.Held(SQL_NUMERIC, "-1.5"), "'-1.5'::DECIMAL", "'-1.5'::DECIMAL"},
        {pool.Held(SQL_TINYINT, "7"), "'7'::INT2", "'7'::INT2"},
        {pool.Held(SQL_BIT, "1"), "'1'::BOOL", "'1'::BOOL"},
        {pool.Held(SQL_GUID, "6F9619FF-8B86-D011-B42D-00C04FC964FF"),
         "'6F9619FF-8B86-D011-B42D-00C04FC964FF'", "'6F9619FF-8B86-D011-B42D-00C04FC964FF'"},
        {pool.Held(SQL_INTERVAL_DAY, "1"), nullptr, nullptr},
    };
    // Each source is converted twice, once per setting, so reading it must not use it up.
    for (const auto& c : cases) {
        const talvik_wstring on = PGOConvertToLiteral(true)(c.source);
        const talvik_wstring off = PGOConvertToLiteral(false)(c.source);
        // The interval source has no literal. This is checked first because a null expected text
        // cannot be compared as a string.
        if (!c.on) {
            EXPECT_TRUE(on.IsNull());
            EXPECT_TRUE(off.IsNull());
            continue;
        }
        EXPECT_EQ(c.on, U8(on));
        EXPECT_EQ(c.off, U8(off));
    }
}
