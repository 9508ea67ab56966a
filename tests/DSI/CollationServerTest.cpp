// The binary LIKE matcher and the plain-string LIKE utilities against the
// PostgreSQL peer: bytea LIKE ... ESCAPE for the matcher, text LIKE under
// COLLATE "C" for the utilities, on generated patterns and values.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CollationTestUtil.h"
#include "DSIBinaryCollation.h"
#include "DSIPatternUtilities.h"
#include "EncodingInfo.h"
#include "TestEnv.h"

using namespace Talvik::DSI;
using namespace Talvik::Support;

namespace {

using collation_test::Hex;
using collation_test::Widen;

// Random patterns and values are generated from a fixed seed, sent to PostgreSQL as one VALUES
// list, and the t/f answers are compared with the local matchers. A Case holds one such pair, and
// its index in the vector is also its row number in the query, so answers[i] belongs to cases[i].
// The first test drives the binary matcher in several encodings and the plain-string utilities on
// the ASCII cases. The second drives the utilities alone against text LIKE.
struct Case {
    std::string pattern;
    std::string value;
    char escape;  // 0: none
    bool ascii;
};

// A pattern of literals, wildcard groups and escapes that precede only "%",
// "_" or the escape itself (PostgreSQL lets an escape make any character
// literal; this system refuses that).
std::string MakePattern(std::mt19937& io_random, char in_escape, const std::vector<std::string>& in_literals)
{
    // The standard fixes the output of mt19937, and plain % is used instead of a library
    // distribution, so a seed gives the same patterns on every platform. Zero to five pieces are
    // joined, so an empty pattern is possible.
    std::string pattern;
    size_t pieces = io_random() % 6;
    for (size_t i = 0; i < pieces; ++i) {
        switch (io_random() % 5) {
        case 0:
            pattern += "%";
            break;
        case 1:
            pattern += "_";
            break;
        case 2:
            // With no escape this case falls through to a literal, which raises the share of
            // literals from two fifths to three fifths. With '#' it adds "#%", "#_" or "##", so a
            // pattern never ends in a lone escape as long as in_literals contains no escape
            // character.
            if (in_escape) {
                const char escaped[] = {'%', '_', in_escape};
                pattern += in_escape;
                pattern += escaped[io_random() % 3];
                break;
            }
            // fall through
        default:
            pattern += in_literals[io_random() % in_literals.size()];
        }
    }
    return pattern;
}

// Joins zero to six pieces. The callers' lists include "%" and "_" as ordinary characters, which
// gives escaped wildcards something to match.
std::string MakeValue(std::mt19937& io_random, const std::vector<std::string>& in_pieces)
{
    std::string value;
    size_t pieces = io_random() % 7;
    for (size_t i = 0; i < pieces; ++i)
        value += in_pieces[io_random() % in_pieces.size()];
    return value;
}

std::vector<bool> ServerAnswers(const std::string& in_sql, size_t in_expected)
{
    plenth_test::PgServer& server = plenth_test::SharedPgServer();
    std::string out;
    // ASSERT_ macros need a void function, so failures here are only recorded and the function
    // still returns. Callers must check the size again before they index the result.
    EXPECT_EQ(server.Psql(in_sql, &out), 0) << out;
    std::vector<bool> answers;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line == "t" || line == "f")
            answers.push_back(line == "t");
    }
    EXPECT_EQ(answers.size(), in_expected) << out.substr(0, 2000);
    return answers;
}

bool Matches(const std::string& in_pattern, const std::string& in_escape,
             const std::string& in_value, EncodingType in_encoding)
{
    // Builds a new matcher for each call. Lengths are in bytes, an empty in_escape means no
    // escape, and all three strings must already be in in_encoding.
    DSIBinaryCollation collation;
    AutoPtr<ILikeMatcher> matcher = collation.CreateLikeMatcher(
        reinterpret_cast<const unsigned char*>(in_pattern.data()),
        static_cast<unsigned int>(in_pattern.size()),
        reinterpret_cast<const unsigned char*>(in_escape.data()),
        static_cast<unsigned int>(in_escape.size()), in_encoding);
    return matcher->Match(in_value.data(), static_cast<unsigned int>(in_value.size()));
}

TEST(CollationServer, BinaryLikeAnswersAsByteaLike)
{
    ASSERT_TRUE(plenth_test::SharedPgServer().Running()) << plenth_test::SharedPgServer().Error();
    std::mt19937 random(20260);
    // ASCII pieces, UTF-8 "é" and "ü", latin1 "é" (0xE9).
    const std::vector<std::string> asciiLiterals = {"a", "b", "ab", "ba", "c"};
    const std::vector<std::string> asciiPieces = {"a", "b", "c", "%", "_", "\\", "#", "ab"};
    // The lone 0xC3 is only the first half of a UTF-8 character, so patterns with broken text are
    // covered as well.
    const std::vector<std::string> utf8Literals = {"a", "\xc3\xa9", "b\xc3\xbc", "\xc3"};
    const std::vector<std::string> utf8Pieces = {"a", "b", "\xc3\xa9", "\xc3\xbc", "%", "_"};
    const std::vector<std::string> latinLiterals = {"a", "\xe9", "b\xe9", "\xff"};
    const std::vector<std::string> latinPieces = {"a", "b", "\xe9", "\xff", "%", "_"};

    std::vector<Case> cases;
    const char escapes[] = {0, '\\', '#'};
    for (int i = 0; i < 2400; ++i) {
        char escape = escapes[i % 3];
        // Escape and alphabet cycle independently, so nine consecutive cases cover every
        // combination. For i = 16 the escape is escapes[1], the backslash, and the kind is 5 % 3 =
        // 2, latin1.
        int kind = (i / 3) % 3;
        const auto& literals = kind == 0 ? asciiLiterals : (kind == 1 ? utf8Literals : latinLiterals);
        const auto& pieces = kind == 0 ? asciiPieces : (kind == 1 ? utf8Pieces : latinPieces);
        Case c;
        c.escape = escape;
        c.ascii = kind == 0;
        c.pattern = MakePattern(random, escape, literals);
        // Some values made from the pattern itself, so that matches are common.
        if (random() % 3 == 0) {
            c.value.clear();
            // Wildcards and escapes each turn into "a". The pattern "_b%" gives "aba", which
            // matches; with a backslash escape, "b\%" gives "baa", which does not, since the
            // escaped percent sign wants a real one.
            for (char ch : c.pattern)
                c.value += (ch == '%' || ch == '_' || ch == escape) ? "a" : std::string(1, ch);
        } else {
            c.value = MakeValue(random, pieces);
        }
        cases.push_back(c);
    }

    // The comparison is on bytea because pieces such as 0xFF are not valid UTF-8 text. An
    // underscore therefore stands for one byte, and a UTF-8 "é" takes two of them.
    std::string sql = "SELECT decode(v, 'hex') LIKE decode(p, 'hex') ESCAPE decode(e, 'hex') "
                      "FROM (VALUES ";
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // No escape: an escape byte that never occurs is the same as none
        // (PostgreSQL's default escape is the backslash).
        std::string escape = c.escape ? std::string(1, c.escape) : std::string("\x01");
        sql += (i ? ",(" : "(") + std::to_string(i) + ",'" + Hex(c.value) + "','" + Hex(c.pattern) +
               "','" + Hex(escape) + "')";
    }
    sql += ") AS t(n, v, p, e) ORDER BY n";
    std::vector<bool> answers = ServerAnswers(sql, cases.size());
    ASSERT_EQ(answers.size(), cases.size());

    size_t matched = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        std::string escape = c.escape ? std::string(1, c.escape) : std::string();
        // i % 9 below 6 is the same as kind 0 or 1, so exactly the latin1 alphabet is matched as
        // ENC_LATIN1.
        EncodingType encoding = c.ascii || i % 9 < 6 ? ENC_UTF_8 : ENC_LATIN1;
        bool ours = Matches(c.pattern, escape, c.value, encoding);
        matched += answers[i];
        ASSERT_EQ(ours, answers[i]) << "pattern '" << c.pattern << "' escape '" << escape
                                    << "' value '" << c.value << "'";
        // Blanks appended to the value change nothing, except that an
        // underscore may take a blank as its code unit.
        if (answers[i] || c.pattern.find('_') == std::string::npos) {
            ASSERT_EQ(Matches(c.pattern, escape, c.value + "   ", encoding), answers[i])
                << "blanks: pattern '" << c.pattern << "' value '" << c.value << "'";
        }
        if (c.ascii) {
            // Widen turns each byte into one code unit, which is right for ASCII only. "a" becomes
            // 61 00 in UTF-16LE and 00 61 in UTF-16BE, so an underscore still covers one letter
            // and the server's byte answers apply.
            for (EncodingType wide : {ENC_UTF_16LE, ENC_UTF_16BE, ENC_UTF_32LE}) {
                ASSERT_EQ(Matches(Widen(c.pattern, wide), Widen(escape, wide), Widen(c.value, wide),
                                  wide),
                          answers[i])
                    << "encoding " << wide << " pattern '" << c.pattern << "' value '" << c.value
                    << "'";
            }
            bool plain = DSIPatternUtilities::LikeCompare(c.value.c_str(), c.pattern.c_str(),
                                                          c.escape ? escape.c_str() : nullptr);
            ASSERT_EQ(plain, answers[i]) << "utilities: pattern '" << c.pattern << "' value '"
                                         << c.value << "'";
        }
    }
    // The generator gives both answers in fair numbers.
    EXPECT_GT(matched, cases.size() / 10);
    // With 2400 cases, the matches have to lie strictly between 240 and 2160.
    EXPECT_LT(matched, cases.size() * 9 / 10);
}

TEST(CollationServer, PatternUtilitiesAnswerAsTextLikeInC)
{
    ASSERT_TRUE(plenth_test::SharedPgServer().Running());
    std::mt19937 random(4711);
    // Both "B" and the "b" inside "ab" occur, so a comparison that ignored case would be caught:
    // pattern "ab" must not match value "aB".
    const std::vector<std::string> literals = {"a", "B", "ab", "c"};
    const std::vector<std::string> pieces = {"a", "B", "c", "%", "_", "\\", "ab"};
    std::vector<Case> cases;
    for (int i = 0; i < 600; ++i) {
        Case c;
        c.escape = i % 2 ? '\\' : 0;
        c.ascii = true;
        c.pattern = MakePattern(random, c.escape, literals);
        c.value = MakeValue(random, pieces);
        cases.push_back(c);
    }
    std::string sql = "SELECT v COLLATE \"C\" LIKE p ESCAPE e FROM (VALUES ";
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // The escape is written as a plain '\' literal, which relies on
        // standard_conforming_strings being on, PostgreSQL's default. Pattern and value travel as
        // hex and need to be valid UTF-8 for convert_from, which the ASCII pieces are.
        sql += (i ? ",(" : "(") + std::to_string(i) + ",convert_from(decode('" + Hex(c.value) +
               "','hex'),'UTF8'),convert_from(decode('" + Hex(c.pattern) +
               "','hex'),'UTF8'),'" + (c.escape ? "\\" : "") + "')";
    }
    sql += ") AS t(n, v, p, e) ORDER BY n";
    std::vector<bool> answers = ServerAnswers(sql, cases.size());
    ASSERT_EQ(answers.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        std::string escape(c.escape ? 1 : 0, c.escape);
        // LikeCompare takes the value first and the pattern second, and a null pointer for no
        // escape. EXPECT lets the loop go on, so one run lists every differing pair.
        EXPECT_EQ(DSIPatternUtilities::LikeCompare(c.value.c_str(), c.pattern.c_str(),
                                                   c.escape ? escape.c_str() : nullptr),
                  answers[i])
            << "pattern '" << c.pattern << "' escape '" << escape << "' value '" << c.value << "'";
    }
}

}  // namespace
