// Operations on talvik_wstring: ordering, search, edit, split, join, indexing.
// The case-insensitive comparisons in the default mode depend on the process
// locale and are tested in the locale test programs.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "StringTestUtil.h"
#include "talvik_wstring.h"

using namespace Talvik::Support;
using StringTest::Bytes;
using StringTest::Units;

namespace {

using W = talvik_wstring;

// "NULL" for the NULL string, else the text as UTF-8.
std::string Show(const talvik_wstring& in_string)
{
    // Only real text is quoted, so the NULL string and a string holding the word NULL print
    // differently.
    return in_string.IsNull() ? "NULL" : "'" + in_string.GetAsAnsiString(ENC_UTF_8) + "'";
}

// UTF-16LE bytes taken as they are (unpaired surrogates included).
talvik_wstring Utf16(const char* in_bytes, int in_length)
{
    // The length counts bytes, so a single UTF-16 unit needs 2.
    return talvik_wstring(reinterpret_cast<const unsigned char*>(in_bytes), in_length,
                          ENC_UTF_16LE);
}

} // namespace

// NULL and the empty string are two different values, ordered NULL, then empty, then other text.
// NULL equals only NULL. The Compare forms used here return exactly -1, 0 or 1.
TEST(WStringOps, NullSortsFirst)
{
    const W null, empty(""), a("a");
    EXPECT_TRUE(null == W());
    EXPECT_TRUE(null < empty);
    EXPECT_TRUE(empty > null);
    EXPECT_TRUE(null <= null && null >= null);
    EXPECT_FALSE(null < null || null > null || null != null);
    EXPECT_TRUE(null != empty && empty != null);
    EXPECT_FALSE(empty <= null);
    EXPECT_FALSE(null >= empty);
    EXPECT_TRUE(empty < a);
    EXPECT_EQ(0, null.Compare(null, true));
    EXPECT_EQ(-1, null.Compare(empty, true));
    EXPECT_EQ(1, empty.Compare(null, false));
    EXPECT_EQ(-1, null.Compare(a, W::CASE_INSENSITIVE_FOLD_DOTTED_I));
    // An integer second argument is a length and selects another overload than true or false. A
    // NULL side decides the result whatever length, start or case mode is given.
    EXPECT_EQ(1, a.Compare(null, 3));
    EXPECT_EQ(0, null.Compare(null, 0, 3));
    EXPECT_EQ(-1, null.Compare(a, 3, W::CASE_INSENSITIVE_DEFAULT));
    EXPECT_TRUE(null.IsEqual(null, true));
    EXPECT_TRUE(null.IsEqual(null, W::CASE_INSENSITIVE_DEFAULT));
    EXPECT_FALSE(null.IsEqual(empty, false));
    EXPECT_FALSE(empty.IsEqual(null, W::CASE_INSENSITIVE_FOLD_DOTTED_I));
}

// Strings are ordered by UTF-16 code unit, not by code point. U+1F600 is stored as D83D DE00, and
// D83D is below E000, so it sorts first although its code point is larger.
TEST(WStringOps, CodeUnitOrder)
{
    // A surrogate pair sorts before U+E000 to U+FFFF.
    EXPECT_TRUE(W(L"\U0001F600") < W(L"\uFFFD"));
    EXPECT_TRUE(W(L"\U0001F600") < W(L"\uE000"));
    // U+D7FF is the last value below the surrogates, so the pair sorts after it.
    EXPECT_TRUE(W(L"\uD7FF") < W(L"\U0001F600"));
    EXPECT_TRUE(W("ab") < W("abc"));
    EXPECT_TRUE(W("B") < W("a"));
    EXPECT_EQ(-1, W("abc").Compare(W("abd"), true));
    // The first differing unit decides; length counts only when one text is the start of the
    // other.
    EXPECT_EQ(1, W("b").Compare(W("abc"), true));
    EXPECT_EQ(0, W("abc").Compare(W("abc"), true));
}

// The forms with a length are not symmetric when case counts. "abcdef" cut to 5 equals "abcde",
// but "abcde" is compared with the whole of "abcdef" and comes out smaller. Swapping the two sides
// therefore changes more than the sign.
TEST(WStringOps, LengthAndRangeForms)
{
    // This side cut to the length, the other side whole.
    EXPECT_EQ(0, W("abcdef").Compare(W("abcde"), 5));
    EXPECT_EQ(-1, W("abcde").Compare(W("abcdef"), 5));
    EXPECT_EQ(0, W("abcdef").Compare(W("abcde"), 5, true));
    EXPECT_EQ(-1, W("abcde").Compare(W("abcdef"), 5, true));
    // Case-insensitive: both sides cut.
    EXPECT_EQ(0, W("abcdef").Compare(W("abcde"), 5, false));
    EXPECT_EQ(0, W("abcde").Compare(W("abcdef"), 5, false));
    EXPECT_EQ(0, W("ABCDE").Compare(W("abcdeX"), 5, W::CASE_INSENSITIVE_FOLD_DOTTED_I));
    // The arguments are start and length: 3 units from index 2 of "xxabcyy" are "abc".
    EXPECT_EQ(0, W("xxabcyy").Compare(W("abc"), 2, 3));
    // A start of -5 becomes 0 and a length of 100 is cut to what is left.
    EXPECT_EQ(0, W("abc").Compare(W("abc"), -5, 100));  // pinned
    // From index 1 the text is "bc", which sorts after "abc".
    EXPECT_EQ(1, W("abc").Compare(W("abc"), 1, 100));
}

// This mode folds I, i and U+0130 together and keeps the dotless U+0131 apart. It does not look at
// the locale, so it can be tested here without a child process.
TEST(WStringOps, FoldDottedIInEveryLocale)
{
    const W I("I"), i("i"), dotted(L"\u0130"), dotless(L"\u0131");
    const auto mode = W::CASE_INSENSITIVE_FOLD_DOTTED_I;
    EXPECT_TRUE(I.IsEqual(i, mode));
    EXPECT_TRUE(I.IsEqual(dotted, mode));
    EXPECT_TRUE(i.IsEqual(dotted, mode));
    EXPECT_FALSE(dotless.IsEqual(i, mode));
    EXPECT_FALSE(dotless.IsEqual(I, mode));
    // Folding may change the length: sharp s matches two letters, so a quick test for unequal
    // lengths would give wrong answers in this mode.
    EXPECT_TRUE(W(L"STRA\u00DFE").IsEqual(W("strasse"), mode));
    EXPECT_TRUE(W(L"F\u0130LE").IsEqual(W("file"), mode));
    EXPECT_EQ(0, W(L"\u0130x").Compare(W("IX"), mode));
    EXPECT_EQ(-1, W("a").Compare(W("B"), mode));
}

TEST(WStringOps, ComparatorOrdersKeysCaseInsensitively)
{
    // The comparator is given to the map as an object because it carries the mode.
    std::map<W, int, W::CaseInsensitiveComparator> keys{
        W::CaseInsensitiveComparator(W::CASE_INSENSITIVE_FOLD_DOTTED_I)};
    keys[W("Driver")] = 1;
    // Equivalent to "Driver", so this overwrites the value and adds no key. Four assignments thus
    // leave three entries, and a lookup with "driver" finds 2.
    keys[W("DRIVER")] = 2;
    keys[W()] = 3;
    keys[W("apple")] = 4;
    ASSERT_EQ(3u, keys.size());
    EXPECT_EQ(2, keys[W("driver")]);
    // NULL is a usable key and sorts before other text, as in the plain comparisons.
    EXPECT_TRUE(keys.begin()->first.IsNull());
    EXPECT_EQ(u"apple", Units(std::next(keys.begin())->first));

    // Two keys are equivalent when neither is less than the other, so both directions are checked.
    // The letters contain no I, which keeps the answer the same in each locale.
    const W::CaseInsensitiveComparator byDefault;
    EXPECT_FALSE(byDefault(W("ABC"), W("abc")));
    EXPECT_FALSE(byDefault(W("abc"), W("ABC")));
    EXPECT_TRUE(byDefault(W(), W("")));
}

// The test is case-sensitive. An empty prefix fits any text that is not NULL, while a NULL on
// either side gives false, even against the empty string.
TEST(WStringOps, StartsWith)
{
    EXPECT_TRUE(W("abc").StartsWith(W("ab")));
    EXPECT_TRUE(W("abc").StartsWith(W("")));
    EXPECT_TRUE(W("").StartsWith(W("")));
    EXPECT_FALSE(W("abc").StartsWith(W("abcd")));
    EXPECT_FALSE(W("abc").StartsWith(W("AB")));
    EXPECT_FALSE(W().StartsWith(W("")));
    EXPECT_FALSE(W("abc").StartsWith(W()));
}

TEST(WStringOps, CaseMapping)
{
    W s(L"stra\u00DFe");
    EXPECT_EQ(u"STRASSE", Units(s.ToUpper(W::LOCALE_US)));
    // ToUpper has already changed s itself, so this lowers "STRASSE" and gives ss. Lowering the
    // original text would have kept the sharp s. The word has no I, so the default locale does not
    // affect it.
    EXPECT_EQ(u"strasse", Units(s.ToLower(W::LOCALE_DEFAULT)));
    W null;
    // NULL stays NULL and does not become an empty string.
    EXPECT_TRUE(null.ToUpper(W::LOCALE_US).IsNull());
    EXPECT_TRUE(null.ToLower(W::LOCALE_DEFAULT).IsNull());
    // en_US maps I to i whatever the process locale is.
    EXPECT_EQ(u"i", Units(W("I").ToLower(W::LOCALE_US)));
}

TEST(WStringOps, Searching)
{
    // Searching for empty or NULL text finds nothing, unlike std::string::find, which would return
    // the start position.
    EXPECT_EQ(-1, W("abc").Find(W(""), 0));
    EXPECT_EQ(-1, W("abc").Find(W(), 0));
    EXPECT_EQ(-1, W().Find(W("a"), 0));
    EXPECT_EQ(-1, W("abc").Find(W("c"), 10));
    // A negative start counts as 0, while a start past the end finds nothing.
    EXPECT_EQ(2, W("abc").Find(W("c"), -4));
    EXPECT_EQ(2, W("ababab").Find(W("ab"), 1));
    EXPECT_EQ(-1, W("abc").Find(W("abcd"), 0));
    EXPECT_EQ(4, W("ababab").FindLast(W("ab"), 0));
    // The second argument of FindLast is the lowest index at which a match may begin, not the
    // highest as in std::string::rfind. The last "ab" begins at 4, so a start of 4 finds it and 5
    // does not.
    EXPECT_EQ(-1, W("ababab").FindLast(W("ab"), 5));
    EXPECT_EQ(4, W("ababab").FindLast(W("ab"), 4));
    EXPECT_EQ(-1, W("ababab").FindLast(W(""), 0));

    // The argument is a set of characters, not a text to match as a whole.
    const W blanks(" \t");
    EXPECT_EQ(2, W("  x").FindFirstNotOf(blanks, 0));
    EXPECT_EQ(2, W("  x").FindFirstNotOf(blanks, -7));
    EXPECT_EQ(-1, W("  x").FindFirstNotOf(blanks, 3));
    EXPECT_EQ(-1, W(" \t ").FindFirstNotOf(blanks, 0));
    // With an empty set each character is outside it, so the start index comes back. A NULL set
    // gives -1 instead.
    EXPECT_EQ(1, W("abc").FindFirstNotOf(W(""), 1));
    EXPECT_EQ(-1, W().FindFirstNotOf(blanks, 0));
    EXPECT_EQ(-1, W("a").FindFirstNotOf(W(), 0));
    // The halves of a pair in the set stand for themselves.
    EXPECT_EQ(1, W(L"\U0001F600").FindFirstNotOf(Utf16("\x3D\xD8", 2), 0));
}

TEST(WStringOps, SubstringsAndEdits)
{
    EXPECT_EQ(u"bcd", Units(W("abcdef").Substr(1, 3)));
    EXPECT_EQ(u"ef", Units(W("abcdef").Substr(4)));
    // The start is moved to 0 and the length is cut to the text, so the whole string is returned.
    EXPECT_EQ(u"abcdef", Units(W("abcdef").Substr(-3, 100)));
    // A start past the end gives an empty string, not NULL; only a NULL source gives NULL.
    EXPECT_EQ(u"", Units(W("abcdef").Substr(10)));
    EXPECT_FALSE(W("abcdef").Substr(10).IsNull());
    EXPECT_EQ(u"", Units(W("abc").Substr(1, -2)));
    EXPECT_TRUE(W().Substr(0, 3).IsNull());

    // These calls edit s in place: "ace" becomes "abce", then the index 100 is moved to the end
    // and gives "abcef". Inserting NULL changes nothing.
    W s("ace");
    s.Insert(1, W("b"));
    s.Insert(100, W("f"));
    s.Insert(3, W());
    EXPECT_EQ(u"abcef", Units(s));
    s.Insert(3, W("d"));
    s.Remove(1, 2);
    EXPECT_EQ(u"adef", Units(s));
    // A count far larger than the text removes what is there. The string is then empty, not NULL.
    s.Remove(0, 2147483647);
    EXPECT_FALSE(s.IsNull());
    EXPECT_EQ(0, s.GetLength());
    W null;
    // Insert and Remove leave a NULL string NULL; the += operator, in contrast, gives it a value.
    null.Insert(0, W("x"));
    null.Remove(0, 1);
    EXPECT_TRUE(null.IsNull());

    W r("aaa");
    EXPECT_EQ(u"baba", Units(r.Replace(W("aa"), W("bab"))));  // left to right, no overlap
    EXPECT_EQ(u"aaaaaaaa", Units(W("aaaa").Replace(W("a"), W("aa"))));  // no rescan
    EXPECT_EQ(u"abc", Units(W("abc").Replace(W(""), W("x"))));
    EXPECT_EQ(u"abc", Units(W("abc").Replace(W(), W("x"))));
    // A NULL replacement means no change, while an empty one deletes the match. Code that may hold
    // NULL must not rely on it to delete.
    EXPECT_EQ(u"abc", Units(W("abc").Replace(W("b"), W())));
    EXPECT_EQ(u"ac", Units(W("abc").Replace(W("b"), W(""))));

    W one("abcdef");
    // The 3 units from index 1 are replaced by a single one, so "bcd" shrinks to F600 and "ef"
    // follows.
    one.Replace(1, 3, static_cast<wchar_t>(0x1F600));  // the low 16 bits
    EXPECT_EQ(std::u16string(u"a") + char16_t(0xF600) + u"ef", Units(one));

    // The explicit length keeps the embedded zeros, at indexes 2 and 5. The search for a zero
    // begins at the given index: from 3 it cuts at 5, and from -5, taken as 0, it cuts at 2.
    // ShrinkToNullChar changes its object, so each check works on a copy.
    W nul(L"ab\0cd\0e", 7);
    EXPECT_EQ(7, nul.GetLength());
    EXPECT_EQ(std::u16string(u"ab\0cd", 5), Units(W(nul).ShrinkToNullChar(3)));
    EXPECT_EQ(u"ab", Units(W(nul).ShrinkToNullChar(-5)));
    EXPECT_EQ(u"abc", Units(W("abc").ShrinkToNullChar(0)));
}

TEST(WStringOps, Trimming)
{
    // Trim removes Unicode white space such as the em space U+2003 from both ends and keeps the
    // blanks inside.
    EXPECT_EQ(u"a b", Units(W(L"\u2003 a b\t\r\n\u2003").Trim()));
    EXPECT_EQ(u"\u00A0x\u00A0", Units(W(L" \u00A0x\u00A0 ").Trim()));  // no-break spaces stay
    EXPECT_EQ(u"", Units(W(L" \u2028\x1F ").Trim()));
    EXPECT_TRUE(W().Trim().IsNull());
    // RTrim and LTrim are narrower than Trim: they take spaces and tabs, but stop at a carriage
    // return, a line feed or U+2003. The narrow RTrim helper differs again, as it also removes
    // line ends.
    EXPECT_EQ(u"\u2003x", Units(W(L"\u2003x \t").RTrim()));
    EXPECT_EQ(u"x\u2003", Units(W(L"x\u2003").RTrim()));
    EXPECT_EQ(u"x\r", Units(W(L"x\r ").RTrim()));
    EXPECT_EQ(u"\nx ", Units(W(L" \t\nx ").LTrim()));
    EXPECT_EQ(u"", Units(W(L" \t \t").LTrim()));
    EXPECT_TRUE(W().LTrim().IsNull());
    EXPECT_TRUE(W().RTrim().IsNull());
}

TEST(WStringOps, PadTrailingAndConcatenation)
{
    W null;
    // The result tells whether padding was added. NULL counts as length 0 and becomes real text.
    EXPECT_TRUE(null.PadTrailing(3, L'x'));
    EXPECT_EQ(u"xxx", Units(null));
    W five("abcde");
    // The number is the wanted total length. Longer text is not cut, and the call returns false.
    EXPECT_FALSE(five.PadTrailing(3, L'x'));
    EXPECT_EQ(u"abcde", Units(five));
    W zero;
    // Nothing is added, yet the NULL string turns into an empty one.
    EXPECT_FALSE(zero.PadTrailing(0, L'x'));
    EXPECT_FALSE(zero.IsNull());

    // NULL acts as empty in a concatenation, except that NULL with NULL stays NULL.
    EXPECT_TRUE((W() + W()).IsNull());
    EXPECT_EQ(u"abc", Units(W() + W("abc")));
    EXPECT_EQ(u"abc", Units(W("abc") + W()));
    EXPECT_EQ(u"", Units(W() + W("")));
    EXPECT_FALSE((W() + W("")).IsNull());
    W abc("abc");
    abc += W();
    EXPECT_EQ(u"abc", Units(abc));
    W target;
    target += W("x");
    EXPECT_EQ(u"x", Units(target));
    EXPECT_EQ(u"abcd", Units(std::string("ab") + W("cd")));
    EXPECT_EQ(u"abcd", Units("ab" + W("cd")));
    EXPECT_EQ(u"abcd", Units(L"ab" + W("cd")));
    // A null pointer on the left is treated as a NULL string, for narrow and wide text alike.
    EXPECT_TRUE((static_cast<const char*>(nullptr) + W()).IsNull());
    EXPECT_EQ(u"cd", Units(static_cast<const wchar_t*>(nullptr) + W("cd")));
}

// The caller holds the position: it starts at 0, each call moves it past the token and its
// delimiter, and -1 marks the last token.
TEST(WStringOps, Tokenize)
{
    struct Case {
        W text;
        W delimiter;
        std::vector<std::string> tokens;
    };
    // A delimiter at the start gives an empty first token, but one at the very end gives NULL as
    // the last. Empty text also gives a single NULL token.
    const Case cases[] = {
        {W("a,b,,c"), W(","), {"'a'", "'b'", "''", "'c'"}},
        {W("a::b:c"), W("::"), {"'a'", "'b:c'"}},
        {W("abc"), W(","), {"'abc'"}},
        {W("abc"), W(""), {"'abc'"}},
        {W("abc"), W(), {"'abc'"}},
        {W(",a"), W(","), {"''", "'a'"}},
        {W("a,"), W(","), {"'a'", "NULL"}},
        {W(""), W(","), {"NULL"}},
        {W(), W(","), {"NULL"}},
        // An escaped delimiter keeps the backslash and the delimiter.
        {W("a\\,b,c"), W(","), {"'a\\,b'", "'c'"}},
        {W("a\\,b\\,c,d"), W(","), {"'a\\,b\\,c'", "'d'"}},
        {W("a\\,"), W(","), {"'a\\,'"}},
        // Only the first backslash after the position escapes.
        {W("\\a\\,b"), W(","), {"'\\a\\'", "'b'"}},
        {W("x\\\\,y"), W(","), {"'x\\\\'", "'y'"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> tokens;
        int position = 0;
        // The body must run before the test, because the last token arrives in the same call that
        // sets -1.
        do {
            tokens.push_back(Show(c.text.Tokenize(position, c.delimiter)));
            // Ends the test if the position never becomes -1, which would otherwise loop without
            // end.
            ASSERT_LT(tokens.size(), 20u);
        } while (position != -1);
        EXPECT_EQ(c.tokens, tokens) << Show(c.text) << " " << Show(c.delimiter);
    }
    // A position equal to the length gives NULL and ends the walk; a further call with -1 gives
    // NULL again.
    int position = 3;
    EXPECT_TRUE(W("abc").Tokenize(position, W(",")).IsNull());
    EXPECT_EQ(-1, position);
    position = -1;
    EXPECT_TRUE(W("abc").Tokenize(position, W(",")).IsNull());
}

TEST(WStringOps, RepeatAndJoin)
{
    EXPECT_EQ(u"ababab", Units(W("ab").Repeat(3)));
    EXPECT_EQ(u"\U0001F600\U0001F600", Units(W(L"\U0001F600").Repeat(2)));
    EXPECT_FALSE(W("").Repeat(5).IsNull());
    EXPECT_EQ(0, W("").Repeat(5).GetLength());
    // Zero repeats give an empty string, while NULL stays NULL for any count tried here.
    EXPECT_FALSE(W("ab").Repeat(0).IsNull());
    EXPECT_EQ(0, W("ab").Repeat(0).GetLength());
    EXPECT_TRUE(W().Repeat(3).IsNull());

    std::vector<W> parts = {W("a"), W(), W("b")};
    // A NULL element is joined as empty and still gets its delimiters: a, two delimiters, then b.
    EXPECT_EQ(u"a,,b", Units(W::Join(parts.begin(), parts.end(), W(","))));
    const std::vector<W>& constParts = parts;
    EXPECT_EQ(u"a----b", Units(W::Join(constParts.begin(), constParts.end(), W("--"))));
    EXPECT_EQ(u"ab", Units(W::Join(parts.begin(), parts.end(), W())));
    // An empty range gives NULL, whereas a range of empty elements gives an empty string, so the
    // caller can tell them apart.
    EXPECT_TRUE(W::Join(parts.begin(), parts.begin(), W(",")).IsNull());
    std::vector<W> empties = {W(""), W()};
    const W joined = W::Join(empties.begin(), empties.end(), W(""));
    EXPECT_FALSE(joined.IsNull());
    EXPECT_EQ(0, joined.GetLength());
    std::vector<W> single = {W("only")};
    EXPECT_EQ(u"only", Units(W::Join(single.begin(), single.end(), W(","))));
}

TEST(WStringOps, CharacterTestsAndIndexing)
{
    // Indexes count code units: a at 0, 1 at 1, the space at 2, the pair D83D DE00 at 3 and 4, and
    // the Arabic digit at 5, for a length of 6.
    const W s(L"a1 \U0001F600\u0663");
    EXPECT_TRUE(s.IsAlpha(0));
    EXPECT_FALSE(s.IsAlpha(1));
    EXPECT_TRUE(s.IsDigit(1));
    EXPECT_TRUE(s.IsAlphaNumeric(1));
    EXPECT_TRUE(s.IsWhitespace(2));
    EXPECT_FALSE(s.IsAlphaNumeric(2));
    EXPECT_TRUE(s.IsDigit(5));  // ARABIC-INDIC DIGIT THREE
    EXPECT_EQ(0x1F600, s.Char32At(3));
    // Index 4 is the second half of the pair, and both calls still return the whole code point.
    // CodeUnitAt below returns just the half.
    EXPECT_EQ(0x1F600, s.Char32At(4));
    EXPECT_EQ(0x1F600, s.CharAt(4));
    EXPECT_EQ(0xD83D, s.CodeUnitAt(3));
    // The step counts code points, so one step from 3 passes both halves and lands on 5.
    EXPECT_EQ(5, s.MoveIndex32(3, 1));
    EXPECT_EQ(3, s.MoveIndex32(5, -1));
    // The target is held between 0 and the length, here 6.
    EXPECT_EQ(6, s.MoveIndex32(0, 100));
    EXPECT_EQ(0, s.MoveIndex32(5, -100));
    // D800 has no second half after it, so it is returned as it stands.
    const W lone = Utf16("\x00\xD8x\0", 4);
    EXPECT_EQ(0xD800, lone.Char32At(0));
    // On a NULL string these tests return false before the index matters; on other text a bad
    // index stops the process.
    EXPECT_FALSE(W().IsDigit(0));
    EXPECT_FALSE(W().IsAlpha(-5));
}

TEST(WStringOpsDeathTest, BrokenInvariantsStop)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const W abc("abc");
    // The valid indexes are 0 to 2, so the length itself is already refused.
    EXPECT_DEATH(abc.CodeUnitAt(3), "Assertion Failed");
    EXPECT_DEATH(abc.Char32At(-1), "Assertion Failed");
    EXPECT_DEATH(abc.IsDigit(3), "Assertion Failed");
    // Only the distance is held to the text; the starting index must be valid.
    EXPECT_DEATH(abc.MoveIndex32(7, 1), "Assertion Failed");
    EXPECT_DEATH(W().CharAt(0), "Assertion Failed: m_string");
    // An enum can carry a number that it does not name through a cast, and the message reports
    // that number.
    EXPECT_DEATH(abc.Compare(abc, static_cast<W::CaseInsensitiveBehaviour>(2)),
                 "Invalid enum value 2");
    // The call changes its object and abc is const, so a temporary copy is used.
    EXPECT_DEATH(W(abc).ToUpper(static_cast<W::Locale>(7)), "Invalid enum value 7");
    EXPECT_DEATH(W(abc).ToLower(static_cast<W::Locale>(-1)), "Invalid enum value -1");
    // 2147483647 / 6 bytes = 357913941.
    EXPECT_DEATH(abc.Repeat(357913941u), "Assertion Failed");
}

TEST(WStringOps, RepeatBelowTheBound)
{
    // The largest count below the bound is accepted (and big): use one unit.
    EXPECT_EQ(u"xxxx", Units(W("x").Repeat(4)));
    // A million units of 2 bytes take 2000000 bytes, far below 2147483647.
    EXPECT_EQ(1000000, W("x").Repeat(1000000u).GetLength());
}

// The text is wrapped in double quotes and each quote inside is doubled. Two quotes therefore
// become 2 * 2 + 2 = 6, and empty text becomes a bare pair.
TEST(WStringOps, Escape)
{
    EXPECT_EQ(u"\"a\"\"b\"", Units(W::Escape(W("a\"b"))));
    EXPECT_EQ(u"\"\"", Units(W::Escape(W(""))));
    EXPECT_EQ(u"\"\"\"\"\"\"", Units(W::Escape(W("\"\""))));
    EXPECT_EQ(u"\"libodbcinst.so\"", Units(W::Escape(W("libodbcinst.so"))));
}
