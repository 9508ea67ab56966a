// The Unicode collation against two oracles over the same ICU: PostgreSQL
// 15's nondeterministic ICU collations (ORDER BY and equality) and
// python3-icu's sort keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CollationTestUtil.h"
#include "DSIUnicodeCollation.h"
#include "EncodingInfo.h"
#include "TestEnv.h"
#include "talvik_wstring.h"

using namespace Talvik::DSI;
using namespace Talvik::Support;

namespace {

using collation_test::Hex;

// The index of a word is its identity: PostgreSQL's ranks and python3-icu's keys are matched to
// words by position alone. The list is built once, so the reference stays valid. No word may be
// empty, because the Python script splits its input on white space and would drop an empty line,
// shifting the keys after it.
const std::vector<std::string>& Words()
{
    // Each group feeds some option below: a2, a9, a09 and a10 the numeric order, the words with
    // punctuation the shifted weighting, the four spellings of cote the backward accents, and the
    // a-umlaut beside ae and af the phonebook. Composed and decomposed e-acute must come out
    // equal. The four-byte characters turn into surrogate pairs in UTF-16.
    static const std::vector<std::string> words = {
        "a", "A", "b", "B", "ab", "Ab", "aB", "e", "E", "\xc3\xa9", "\xc3\x89", "e\xcc\x81",
        "ea", "\xc3\xa9z", "a2", "a10", "a9", "a09", "a-b", "a_b", "a b", "a.b", "ab!", "\xc3\xa4",
        "ae", "af", "\xc3\xa4z", "\xc3\xb6", "oe", "\xc3\x9f", "ss", "c\xc3\xb4te", "cot\xc3\xa9",
        "c\xc3\xb4t\xc3\xa9", "cote", "\xf0\x9f\x98\x80", "\xf0\x9d\x92\x9c", "z", "Z", "1", "12",
        "2", "-", "!"};
    return words;
}

// The byte count is passed along, so the conversion does not depend on a terminating zero.
talvik_wstring Text(const std::string& in_utf8)
{
    return talvik_wstring(reinterpret_cast<const unsigned char*>(in_utf8.data()),
                          static_cast<int>(in_utf8.size()), ENC_UTF_8);
}

// The word in the encoding; false when it cannot be written there.
bool Encode(const std::string& in_utf8, EncodingType in_encoding, std::string& out_bytes)
{
    if (in_encoding == ENC_UTF_8) {
        out_bytes = in_utf8;
        return true;
    }
    // The other encodings are written from UTF-16 code units, so the word is converted once and
    // then cut into bytes.
    talvik_wstring text = Text(in_utf8);
    out_bytes.clear();
    if (in_encoding == ENC_LATIN1) {
        for (int32_t i = 0; i < text.GetLength(); ++i) {
            char16_t unit = text.GetConstBuffer()[i];
            // Latin-1 holds just the first 256 code points, each as the byte of the same value. On
            // false, out_bytes keeps what was written so far: the decomposed e-acute leaves "e"
            // behind before U+0301 is refused. Callers must therefore drop the buffer when the
            // result is false.
            if (unit > 0xFF)
                return false;
            out_bytes += static_cast<char>(unit);
        }
        return true;
    }
    // Whatever is not UTF-8 or Latin-1 is written as UTF-16, little-endian unless the big-endian
    // value is given. U+00E9 becomes E9 00 in little-endian and 00 E9 in big-endian. Surrogate
    // pairs need no special step, since each half is written as a unit of its own.
    bool big = in_encoding == ENC_UTF_16BE;
    for (int32_t i = 0; i < text.GetLength(); ++i) {
        char16_t unit = text.GetConstBuffer()[i];
        char hi = static_cast<char>(unit >> 8);
        char lo = static_cast<char>(unit & 0xFF);
        out_bytes += big ? hi : lo;
        out_bytes += big ? lo : hi;
    }
    return true;
}

// One collation said twice: as the ICU locale string PostgreSQL is given and as the settings the
// driver is given. Both halves must mean the same rules, or the comparison tests nothing.
struct Option {
    const char* pgLocale;
    DSICollatingSequence sequence;
};

std::vector<Option> Options()
{
    std::vector<Option> options;
    // Returns a reference into the vector so that a caller can set the rarer fields in place. The
    // next Add may reallocate the vector, so a reference must not be used after it; the blocks
    // below keep the named ones short-lived.
    auto Add = [&](const char* in_locale, const std::string& in_language, bool in_case,
                   bool in_accent) -> DSICollatingSequence& {
        Option option;
        option.pgLocale = in_locale;
        option.sequence.m_language = in_language;
        option.sequence.m_isCaseSensitive = in_case;
        option.sequence.m_isAccentSensitive = in_accent;
        options.push_back(option);
        return options.back().sequence;
    };
    Add("und-u-ks-level1", "und", false, false);
    // A case level on top of primary strength: "a" and "A" differ while "e" and e-acute stay
    // equal. Strength alone cannot say this, because the accent level comes before the case level.
    Add("und-u-ks-level1-kc-true", "und", true, false);
    Add("und-u-ks-level2", "und", false, true);
    Add("und-u-ks-level3", "und", true, true);
    Add("und-u-ks-level3-kf-upper", "und", true, true).m_caseFirst = 2;
    Add("und-u-ks-level3-kf-lower", "und", true, true).m_caseFirst = 1;
    {
        // Shifted weighting moves punctuation out of the first three levels, so "a-b" and "ab" tie
        // there. The fourth level is needed to tell them apart again.
        DSICollatingSequence& shifted = Add("und-u-ka-shifted-ks-level4", "und", true, true);
        shifted.m_variableWeighting = 2;
        shifted.m_maxVariable = 1;  // punctuation, ICU's default
    }
    // Digit runs compare by value, which puts a2 before a10; by single digits a10 would come
    // first.
    Add("und-u-ks-level3-kn-true", "und", true, true).m_isNumeric = true;
    // Accents are compared from the end of the word. An accent on the last letter then weighs
    // more, so the spelling with only the o accented sorts before the one with only the e
    // accented, the reverse of the root order.
    Add("und-u-ks-level2-kb-true", "und", false, true).m_isFrenchCollation = true;
    {
        // The phonebook order treats a-umlaut as "ae". The word a-umlaut plus z then sorts like
        // "aez", before "af", where the root order reads it as "az" and puts it after.
        DSICollatingSequence& phonebook = Add("de-DE-u-co-phonebk-ks-level3", "de", true, true);
        phonebook.m_country = "DE";
        phonebook.m_collationType = DSI_COLLATION_PHONEBOOK;
    }
    Add("de-DE-u-ks-level1", "de", false, false).m_country = "DE";
    return options;
}

TEST(UnicodeOracle, OrderAndEqualityAsPostgresNondeterministicCollations)
{
    plenth_test::PgServer& server = plenth_test::SharedPgServer();
    ASSERT_TRUE(server.Running()) << server.Error();
    const std::vector<std::string>& words = Words();
    // Words travel as hex inside the SQL, so neither quoting nor the client encoding can change
    // them. The first row reads (0,convert_from(decode('61','hex'),'UTF8')).
    std::string values;
    for (size_t i = 0; i < words.size(); ++i) {
        values += (i ? ",(" : "(") + std::to_string(i) + ",convert_from(decode('" + Hex(words[i]) +
                  "','hex'),'UTF8'))";
    }
    std::vector<Option> options = Options();
    for (size_t o = 0; o < options.size(); ++o) {
        const Option& option = options[o];
        // The name carries only the option's index, and IF NOT EXISTS keeps a collation already
        // there under that name. Within one server an index must therefore go on meaning the same
        // locale.
        std::string name = "dsi_oracle_" + std::to_string(o);
        std::string out;
        // The collation must be nondeterministic. A deterministic one breaks ties by comparing
        // bytes, and words that ICU finds equal would then get different ranks.
        ASSERT_EQ(server.Psql("CREATE COLLATION IF NOT EXISTS " + name +
                                  " (provider = icu, locale = '" + option.pgLocale +
                                  "', deterministic = false)",
                              &out),
                  0)
            << out;
        // dense_rank gives equal words the same number, so one query yields both order and
        // equality. The outer ORDER BY n puts the rows back into word order, which makes the k-th
        // output line the rank of word k.
        ASSERT_EQ(server.Psql("SELECT dense_rank() OVER (ORDER BY w COLLATE " + name +
                                  ") FROM (VALUES " + values + ") AS t(n, w) ORDER BY n",
                              &out),
                  0)
            << out;
        std::vector<int> ranks;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty())
                ranks.push_back(std::stoi(line));
        }
        // The loops below index ranks by word, so a missing or extra line has to end the test
        // here.
        ASSERT_EQ(ranks.size(), words.size()) << out;

        DSIUnicodeCollation collation(option.sequence);
        // The ranks do not depend on how a word is stored, so the same expectations serve all four
        // encodings. Words that Latin-1 cannot hold are skipped on either side.
        for (EncodingType encoding : {ENC_UTF_8, ENC_UTF_16LE, ENC_UTF_16BE, ENC_LATIN1}) {
            AutoPtr<ICollator> collator = collation.CreateCollator(encoding);
            for (size_t i = 0; i < words.size(); ++i) {
                std::string left;
                if (!Encode(words[i], encoding, left))
                    continue;
                // Every ordered pair is tried, a word against itself included. This also checks
                // that a word equals itself and that swapping the sides swaps the sign.
                for (size_t j = 0; j < words.size(); ++j) {
                    std::string right;
                    if (!Encode(words[j], encoding, right))
                        continue;
                    int ours = collator->Compare(
                        reinterpret_cast<const unsigned char*>(left.data()),
                        static_cast<unsigned int>(left.size()),
                        reinterpret_cast<const unsigned char*>(right.data()),
                        static_cast<unsigned int>(right.size()));
                    // Only the sign of the result counts, so the size of the number Compare
                    // returns is left open.
                    int sign = ours < 0 ? -1 : (ours > 0 ? 1 : 0);
                    int expected = ranks[i] < ranks[j] ? -1 : (ranks[i] > ranks[j] ? 1 : 0);
                    ASSERT_EQ(sign, expected)
                        << option.pgLocale << " encoding " << encoding << " '" << words[i]
                        << "' vs '" << words[j] << "'";
                }
            }
        }
    }
}

// python3-icu's sort keys under the same attributes (the Debian python3,
// where python3-icu is installed).
std::vector<std::string> PythonKeys(const DSICollatingSequence& in_sequence)
{
    // The first test that fits wins, so the broadest levels are asked first. Shifted weighting
    // needs the fourth level even though case and accent alone would stop at the third. A sequence
    // that heeds case but not accents falls through to PRIMARY and gets its case level as an
    // attribute below.
    std::string strength;
    if (in_sequence.m_isIdentical)
        strength = "IDENTICAL";
    else if (in_sequence.m_variableWeighting == 2 || in_sequence.m_isKanaSensitive)
        strength = "QUATERNARY";
    else if (in_sequence.m_isCaseSensitive && in_sequence.m_isAccentSensitive)
        strength = "TERTIARY";
    else if (in_sequence.m_isAccentSensitive)
        strength = "SECONDARY";
    else
        strength = "PRIMARY";
    std::ostringstream script;
    // Country and collation type reach Python only through the locale string. The strength and the
    // attributes are set by separate calls after it.
    script << "import icu, sys\n"
           << "A = icu.UCollAttribute; V = icu.UCollAttributeValue\n"
           << "c = icu.Collator.createInstance(icu.Locale('"
           << DSIUnicodeCollation::CreateUnicodeLocaleString(in_sequence) << "'))\n"
           << "c.setStrength(icu.Collator." << strength << ")\n";
    if (in_sequence.m_isCaseSensitive && !in_sequence.m_isAccentSensitive)
        script << "c.setAttribute(A.CASE_LEVEL, V.ON)\n";
    if (in_sequence.m_caseFirst == 2)
        script << "c.setAttribute(A.CASE_FIRST, V.UPPER_FIRST)\n";
    if (in_sequence.m_variableWeighting == 2)
        script << "c.setAttribute(A.ALTERNATE_HANDLING, V.SHIFTED)\n";
    if (in_sequence.m_isNumeric)
        script << "c.setAttribute(A.NUMERIC_COLLATION, V.ON)\n";
    if (in_sequence.m_isFrenchCollation)
        script << "c.setAttribute(A.FRENCH_COLLATION, V.ON)\n";
    // Each input line is the hex of one word and each output line the hex of its key, in the same
    // order, so no text encoding of the pipe plays a part.
    script << "for line in sys.stdin.read().split():\n"
           << "    print(c.getSortKey(bytes.fromhex(line).decode('utf-8')).hex())\n";
    std::string dir = ::testing::TempDir();
    std::string scriptPath = dir + "/dsi_keys.py";
    std::string inputPath = dir + "/dsi_keys.txt";
    FILE* file = std::fopen(scriptPath.c_str(), "w");
    std::fputs(script.str().c_str(), file);
    // Closing flushes the script to disk; the child process must not start before both files are
    // complete.
    std::fclose(file);
    file = std::fopen(inputPath.c_str(), "w");
    for (const std::string& word : Words())
        std::fprintf(file, "%s\n", Hex(word).c_str());
    std::fclose(file);
    std::vector<std::string> keys;
    // If Python or its icu module is missing, the error goes to stderr and the list comes back
    // short or empty. The caller's size check turns that into a failure.
    FILE* pipe = ::popen(("/usr/bin/python3 " + scriptPath + " < " + inputPath).c_str(), "r");
    // A key line has to fit in this buffer, or fgets would hand it over in two pieces and add an
    // entry too many. The short words here stay well below that.
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        keys.push_back(line);
    }
    if (pipe)
        ::pclose(pipe);
    return keys;
}

TEST(UnicodeOracle, SortKeysEqualPythonIcu)
{
    for (const Option& option : Options()) {
        const DSICollatingSequence& sequence = option.sequence;
        // Lower first changes keys the same way; the table above covers upper.
        if (sequence.m_caseFirst == 1)
            continue;
        std::vector<std::string> expected = PythonKeys(sequence);
        ASSERT_EQ(expected.size(), Words().size()) << "python3-icu gave no keys";
        DSIUnicodeCollation collation(sequence);
        AutoPtr<ISortKeyGetter> getter = collation.CreateSortKeyGetter(ENC_UTF_8);
        for (size_t i = 0; i < Words().size(); ++i) {
            const std::string& word = Words()[i];
            // Two calls with the same word: the first gives the length for the buffer, the second
            // fills it.
            uint32_t length = getter->GetSortKeyLength(word.data(), static_cast<uint32_t>(word.size()));
            std::string key(length, '\0');
            getter->GetSortKey(word.data(), static_cast<uint32_t>(word.size()), &key[0], length);
            // ICU's key ends in a zero byte that python3-icu leaves off.
            std::string ours = Hex(key);
            // The last byte is cut only when our key is exactly one byte, two hex digits, longer
            // than expected. With 12 digits against 10 a final 00 goes; with any other difference
            // the key is left whole and the comparison fails.
            if (ours.size() >= 2 && ours.compare(ours.size() - 2, 2, "00") == 0 &&
                ours.size() == expected[i].size() + 2)
                ours.resize(ours.size() - 2);
            EXPECT_EQ(ours, expected[i]) << option.pgLocale << " '" << word << "'";
        }
    }
}

// A reference LIKE in Python over python3-icu: dynamic programming over
// character boundaries, each literal segment compared by the collator with a
// value slice of as many characters; blanks may end the value (an underscore
// takes a blank as its character).
const char* const kReferenceLike = R"PY(
import icu, sys
A = icu.UCollAttribute; V = icu.UCollAttributeValue
strength, caselevel = sys.argv[1], sys.argv[2] == '1'
c = icu.Collator.createInstance(icu.Locale('und'))
c.setStrength(getattr(icu.Collator, strength))
if caselevel:
    c.setAttribute(A.CASE_LEVEL, V.ON)
bi = icu.BreakIterator.createCharacterInstance(icu.Locale('und'))
def chars(s):
    bi.setText(s)
    out, start = [], 0
    for end in bi:
        out.append(s[start:end]); start = end
    return out
def tokens(p):
    out, lit = [], []
    for ch in chars(p):
        if ch in '%_':
            if lit: out.append(('L', lit)); lit = []
            out.append((ch, None))
        else:
            lit.append(ch)
    if lit: out.append(('L', lit))
    return out
def like(p, v):
    vc, tk = chars(v), tokens(p)
    from functools import lru_cache
    @lru_cache(None)
    def m(t, i):
        if t == len(tk): return all(ch == ' ' for ch in vc[i:])
        kind, lit = tk[t]
        if kind == '%': return any(m(t + 1, j) for j in range(i, len(vc) + 1))
        if kind == '_': return i < len(vc) and m(t + 1, i + 1)
        k = len(lit)
        if i + k > len(vc): return False
        return c.compare(''.join(lit), ''.join(vc[i:i + k])) == 0 and m(t + 1, i + k)
    return m(0, 0)
for line in sys.stdin.read().split():
    p, v = line.split(':')
    print('t' if like(bytes.fromhex(p).decode(), bytes.fromhex(v).decode()) else 'f')
)PY";

// The reference answers all cases once per setting, and the matcher must give the same answers in
// UTF-8 and in UTF-16LE.
TEST(UnicodeOracle, LikeMatcherAgreesWithReference)
{
    // Patterns hold the decomposed capital E-acute and values both forms of the small one, so a
    // literal can match a character made of a different number of code units. No piece contains a
    // blank, so blanks occur only at the end of a value.
    const std::vector<std::string> pieces = {"a", "A", "b", "\xc3\xa9", "e", "E\xcc\x81", "c",
                                             "\xf0\x9f\x98\x80", "%", "_"};
    const std::vector<std::string> valuePieces = {"a", "A", "b", "B", "e", "\xc3\xa9",
                                                  "e\xcc\x81", "c", "\xf0\x9f\x98\x80"};
    // A fixed seed and plain remainders give the same cases on every run and with every standard
    // library, which a distribution object would not promise.
    std::mt19937 random(125);
    std::vector<std::pair<std::string, std::string>> cases;
    for (int i = 0; i < 400; ++i) {
        std::string pattern;
        std::string value;
        // Zero to four pieces for the pattern and zero to five for the value, so empty patterns
        // and empty values occur as well.
        for (size_t n = random() % 5; n > 0; --n)
            pattern += pieces[random() % pieces.size()];
        for (size_t n = random() % 6; n > 0; --n)
            value += valuePieces[random() % valuePieces.size()];
        if (random() % 4 == 0)
            value += "  ";
        cases.emplace_back(pattern, value);
    }
    std::string dir = ::testing::TempDir();
    std::string scriptPath = dir + "/dsi_like.py";
    std::string inputPath = dir + "/dsi_like.txt";
    FILE* file = std::fopen(scriptPath.c_str(), "w");
    std::fputs(kReferenceLike, file);
    std::fclose(file);
    file = std::fopen(inputPath.c_str(), "w");
    // Hex never contains a colon, so the split in Python is unambiguous. A case with both sides
    // empty still writes ":", which keeps the answers in step with the cases.
    for (const auto& c : cases)
        std::fprintf(file, "%s:%s\n", Hex(c.first).c_str(), Hex(c.second).c_str());
    std::fclose(file);

    const struct {
        const char* strength;
        bool caseSensitive;
        bool accentSensitive;
    } settings[] = {{"PRIMARY", false, false}, {"PRIMARY", true, false},
                    {"SECONDARY", false, true}, {"TERTIARY", true, true}};
    for (const auto& setting : settings) {
        // The same rule as in PythonKeys: only case without accents needs the extra level, since
        // tertiary strength already includes case.
        bool caseLevel = setting.caseSensitive && !setting.accentSensitive;
        std::string command = std::string("/usr/bin/python3 ") + scriptPath + " " +
                              setting.strength + " " + (caseLevel ? "1" : "0") + " < " + inputPath;
        std::vector<bool> expected;
        FILE* pipe = ::popen(command.c_str(), "r");
        char buffer[64];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe))
            expected.push_back(buffer[0] == 't');
        if (pipe)
            ::pclose(pipe);
        ASSERT_EQ(expected.size(), cases.size()) << "the reference matcher gave no answers";

        DSICollatingSequence sequence;
        sequence.m_language = "und";
        sequence.m_isCaseSensitive = setting.caseSensitive;
        sequence.m_isAccentSensitive = setting.accentSensitive;
        DSIUnicodeCollation collation(sequence);
        size_t matched = 0;
        for (EncodingType encoding : {ENC_UTF_8, ENC_UTF_16LE}) {
            for (size_t i = 0; i < cases.size(); ++i) {
                std::string pattern;
                std::string value;
                // The result can be ignored here, because Encode returns false only for Latin-1.
                Encode(cases[i].first, encoding, pattern);
                Encode(cases[i].second, encoding, value);
                AutoPtr<ILikeMatcher> matcher = collation.CreateLikeMatcher(
                    reinterpret_cast<const unsigned char*>(pattern.data()),
                    static_cast<unsigned int>(pattern.size()), nullptr, 0, encoding);
                bool ours = matcher->Match(value.data(), static_cast<unsigned int>(value.size()));
                matched += ours;
                EXPECT_EQ(ours, expected[i])
                    << setting.strength << (caseLevel ? "+case" : "") << " encoding " << encoding
                    << " pattern '" << cases[i].first << "' value '" << cases[i].second << "'";
            }
        }
        // Guards against agreement by refusal: a matcher and a reference that both always say no
        // would pass the comparisons above. With 400 cases in two encodings, more than 40 of the
        // 800 checks must be matches.
        EXPECT_GT(matched, cases.size() / 10);
    }
}

}  // namespace
