// talvik_strtod and talvik_strtof: syntax, end positions, rounding, and
// differential runs against Python's float() over a generated corpus and
// against the C library's correctly rounded strtod_l/strtof_l in the C locale.
#include "talvik_strtod.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cfenv>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <locale.h>
#include <random>
#include <stdlib.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DoubleBits.h"
#include "LocaleFixture.h"
#include "TestEnv.h"

namespace {

using plenth_test::Bits;

struct Case {
  const char* text;
  uint64_t bits;
  int endOffset;  // -1: end of text
};

// Cases named by the conversion's contract, with their exact bit patterns.
const Case kCases[] = {
    // No number: +0.0, end at the very start.
    {"", 0, 0},
    {"   \t\n", 0, 0},
    {"-", 0, 0},
    {"+", 0, 0},
    {"- 1", 0, 0},
    {".", 0, 0},
    {"-.e5", 0, 0},
    {"e5", 0, 0},
    {"inf", 0, 0},
    {"nan", 0, 0},
    {"Infinity", 0, 0},
    {"NaN", 0, 0},
    {"-inf", 0, 0},
    // Blanks, signs, zeros.
    {" \t\v\f\r\n1.5", 0x3FF8000000000000ULL, -1},
    {"\xa0" "1", 0, 0},
    {"-0", 0x8000000000000000ULL, -1},
    {"000", 0, -1},
    {"-0.000e99", 0x8000000000000000ULL, -1},
    {"0e1000000000", 0, -1},
    {"5.", 0x4014000000000000ULL, -1},
    {".5", 0x3FE0000000000000ULL, -1},
    {"+.5x", 0x3FE0000000000000ULL, 3},
    {"1..5", 0x3FF0000000000000ULL, 2},
    // Exponents.
    {"1e", 0x3FF0000000000000ULL, 1},
    {"1e+", 0x3FF0000000000000ULL, 1},
    {"1E-x", 0x3FF0000000000000ULL, 1},
    {"1e0005", 0x40F86A0000000000ULL, -1},
    {"1e000000000000000000002", 0x4059000000000000ULL, -1},
    {"1,5", 0x3FF0000000000000ULL, 1},
    {"0x10", 0, 1},
    {"12abc", 0x4028000000000000ULL, 2},
    // Rounding.
    {"0.1", 0x3FB999999999999AULL, -1},
    {"9007199254740993", 0x4340000000000000ULL, -1},
    {"9007199254740995", 0x4340000000000002ULL, -1},
    {"1e23", 0x44B52D02C7E14AF6ULL, -1},
    {"1.00000000000000011102230246251565404236316680908203125", 0x3FF0000000000000ULL, -1},
    {"1.00000000000000011102230246251565404236316680908203125000000000000000000001",
     0x3FF0000000000001ULL, -1},
    {"1.00000000000000011102230246251565404236316680908203124999999999999999999999",
     0x3FF0000000000000ULL, -1},
    // Range ends.
    {"1.7976931348623158e308", 0x7FEFFFFFFFFFFFFFULL, -1},
    {"1.7976931348623159e308", 0x7FF0000000000000ULL, -1},
    {"1e309", 0x7FF0000000000000ULL, -1},
    {"-1e309", 0xFFF0000000000000ULL, -1},
    {"4.9406564584124654e-324", 1, -1},
    {"2.4703282292062328e-324", 1, -1},
    {"2.4703282292062327e-324", 0, -1},
    {"-1e-400", 0x8000000000000000ULL, -1},
    {"2.2250738585072011e-308", 0x000FFFFFFFFFFFFFULL, -1},
    {"2.2250738585072012e-308", 0x0010000000000000ULL, -1},
    {"1e1000000000", 0x7FF0000000000000ULL, -1},
    {"-1e99999999999999999999999", 0xFFF0000000000000ULL, -1},
    {"1e-1000000000", 0, -1},
    // An exponent beyond 19999 counts as 19999: 10^-20000 * 10^19999 would be 0.1.
    {"1e19999", 0x7FF0000000000000ULL, -1},
};

TEST(TalvikStrtod, ContractCases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("text: \"") + c.text + "\"");
    char* end = nullptr;
    errno = EDOM;
    const double v = talvik_strtod(c.text, &end);
    EXPECT_EQ(errno, EDOM) << "errno must be left unchanged";
    EXPECT_EQ(Bits(v), c.bits) << v;
    const long expectedEnd = c.endOffset < 0 ? static_cast<long>(std::strlen(c.text)) : c.endOffset;
    EXPECT_EQ(end - c.text, expectedEnd);
  }
  EXPECT_EQ(talvik_strtod("2.5", nullptr), 2.5);
}

TEST(TalvikStrtod, HugeInputsEndPromptly) {
  // Ten million digits; a million leading zeros; a capped exponent.
  std::string big = "1" + std::string(10000000, '0');
  char* end = nullptr;
  EXPECT_EQ(talvik_strtod(big.c_str(), &end), std::numeric_limits<double>::infinity());
  EXPECT_EQ(end, big.c_str() + big.size());

  std::string zeros = std::string(1000000, '0') + "1.5";
  EXPECT_EQ(talvik_strtod(zeros.c_str(), &end), 1.5);
  EXPECT_EQ(end, zeros.c_str() + zeros.size());

  // 10^-1000001 * 10^19999: the exponent counts as 19999, so the value is 0.
  std::string capped = "0." + std::string(1000000, '0') + "1e1000000";
  EXPECT_EQ(Bits(talvik_strtod(capped.c_str(), &end)), 0u);
  EXPECT_EQ(end, capped.c_str() + capped.size());
  std::string uncapped = "0." + std::string(10000, '0') + "1e10000";
  EXPECT_EQ(talvik_strtod(uncapped.c_str(), &end), 0.1);

  std::string longOne = "1." + std::string(5000, '0') + "1";
  EXPECT_EQ(talvik_strtod(longOne.c_str(), &end), 1.0);
}

TEST(TalvikStrtod, IgnoresRoundingMode) {
  const int saved = fegetround();
  for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(fesetround(mode), 0);
    EXPECT_EQ(Bits(talvik_strtod("0.1", nullptr)), 0x3FB999999999999AULL);
    EXPECT_EQ(Bits(talvik_strtod("0.30000000000000004", nullptr)), 0x3FD3333333333334ULL);
    EXPECT_EQ(Bits(talvik_strtod("1.7976931348623158e308", nullptr)), 0x7FEFFFFFFFFFFFFFULL);
    EXPECT_EQ(fegetround(), mode);
  }
  fesetround(saved);
}

// The counted short road gives the general reader's bits or declines.
TEST(TalvikStrtod, PlainRoadAgreesOrDeclines) {
  const char* const taken[] = {"0", "-0", "+7", "000", "-0.000", "5.", ".5", "-.5",
                               "0.1", "142.8571", "12345.5", "999999999999999",
                               "0.000000000000000001", "-123456789.012345",
                               "10000000000000.0", "0.300000000000000", "1234567890123456",
                               "9007199254740992", "-90071992.54740992", "0000000000000000001",
                               // Beyond 2^53, or 23 after the point, or an exponent:
                               // the product road.
                               "9007199254740993", "90071992547409.93", "0.000000000000000000001",
                               "1e5", "-1.2345678901234567e+300", "2.2250738585072014e-308",
                               "1.7976931348623157e308", "2.16352469420472e-309",
                               "9.999999999999999999e22", "1E-0005"};
  for (const char* text : taken) {
    SCOPED_TRACE(text);
    double v = 1.0;
    errno = EDOM;
    ASSERT_TRUE(talvik_strtod_plain(text, std::strlen(text), &v));
    EXPECT_EQ(errno, EDOM);
    EXPECT_EQ(Bits(v), Bits(talvik_strtod(text, nullptr)));
  }
  // Twenty significant digits, a five-digit exponent, blanks, a second
  // point, no digit, an "e" without digits, bytes past the number: the
  // general reader's.
  const char* const declined[] = {"", "-", ".", "+.", "12345678901234567890", "1e12345", "1e",
                                  "1e+", " 1", "1 ", "1..5", "1,5", "inf", "--1", "0x10", "1e5x"};
  for (const char* text : declined) {
    SCOPED_TRACE(text);
    double v = 42.0;
    EXPECT_FALSE(talvik_strtod_plain(text, std::strlen(text), &v));
    EXPECT_EQ(v, 42.0);
  }
  // The length counts, not a terminator: "12" of "12\0" and "1" of "15".
  double v = 0;
  EXPECT_FALSE(talvik_strtod_plain("12\0", 3, &v));
  ASSERT_TRUE(talvik_strtod_plain("15", 1, &v));
  EXPECT_EQ(v, 1.0);

  // In any rounding mode the road gives the nearest double, or declines.
  const int saved = fegetround();
  for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(fesetround(mode), 0);
    for (const char* text : {"0.1", "1", "0.3", "-1.2345678901234567e+300", "2.5e-320"}) {
      v = 42.0;
      if (talvik_strtod_plain(text, std::strlen(text), &v)) {
        fesetround(saved);
        EXPECT_EQ(Bits(v), Bits(talvik_strtod(text, nullptr))) << text << " mode " << mode;
        fesetround(mode);
      }
    }
  }
  fesetround(saved);

  // Random short decimals, as a server writes numeric and float8 cells.
  uint64_t seed = 0x9E3779B97F4A7C15ULL;
  auto next = [&seed](unsigned in_bound) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned>((seed >> 33) % in_bound);
  };
  for (int i = 0; i < 20000; ++i) {
    std::string text = next(4) == 0 ? "-" : "";
    const unsigned whole = next(20);
    const unsigned fraction = next(4) == 0 ? 0 : next(24);
    for (unsigned d = 0; d < whole; ++d) text += static_cast<char>('0' + next(10));
    if (fraction > 0 || whole == 0) text += '.';
    for (unsigned d = 0; d < fraction; ++d) text += static_cast<char>('0' + next(10));
    if (next(3) == 0) text += "e" + std::to_string(static_cast<int>(next(700)) - 350);
    double plain = 0;
    if (talvik_strtod_plain(text.data(), text.size(), &plain)) {
      ASSERT_EQ(Bits(plain), Bits(talvik_strtod(text.c_str(), nullptr))) << text;
    }
  }
}

// The counted road reads digits eight bytes at a time, and the last bytes of
// a text from a word that ends with it: every length and place of the point,
// runs that end inside a word or at its edge, and every byte that is no digit
// at every place (those beside '0' and '9', the top-bit bytes where the
// word's carries and borrows start, NUL) against the C library's reading.
TEST(TalvikStrtod, PlainRoadWordEdges) {
  locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  ASSERT_NE(c, static_cast<locale_t>(0));
  const char pattern[] = "9876543210123456789";
  for (size_t digits = 1; digits <= 19; ++digits) {
    for (size_t point = 0; point <= digits; ++point) {
      for (const char* sign : {"", "-"}) {
        for (const char* exponent : {"", "e-7", "E+300"}) {
          std::string text = sign;
          text.append(pattern, point);
          text += '.';
          text.append(pattern + point, digits - point);
          text += exponent;
          SCOPED_TRACE(text);
          double v = 0;
          ASSERT_TRUE(talvik_strtod_plain(text.data(), text.size(), &v));
          EXPECT_EQ(Bits(v), Bits(strtod_l(text.c_str(), nullptr, c)));
          if (point == digits && *exponent == '\0') {
            text.pop_back();  // no point at all
            ASSERT_TRUE(talvik_strtod_plain(text.data(), text.size(), &v));
            EXPECT_EQ(Bits(v), Bits(strtod_l(text.c_str(), nullptr, c)));
          }
        }
      }
    }
  }
  const unsigned char strangers[] = {'/', ':', ' ', 'a', 0, 0x80, 0xB0, 0xB9, 0xBA, 0xC6, 0xFF};
  for (size_t length = 1; length <= 20; ++length) {
    for (size_t at = 0; at < length; ++at) {
      for (unsigned char stranger : strangers) {
        std::string text(pattern, length);
        text[at] = static_cast<char>(stranger);
        double v = 42.0;
        EXPECT_FALSE(talvik_strtod_plain(text.data(), text.size(), &v))
            << "length " << length << " byte " << int(stranger) << " at " << at;
        EXPECT_EQ(v, 42.0);
      }
    }
  }
  // Nineteen digits are read, twenty are not (a trailing zero counts), and
  // only the exponents the product road covers.
  struct Row {
    const char* text;
    bool taken;
  };
  const Row rows[] = {{"9999999999999999999", true},   {"-1234567890123456789", true},
                      {"0.0000000001234567890123456789", true}, {"18446744073709551615", false},
                      {"1000000000000000000.0", false}, {"12345678.000000000000", false},
                      {"1e308", true},                  {"1e309", false},
                      {"1e-342", false},                {"1e-343", false},
                      {"-2.16352469420472e-309", true}, {"-2.2250738585072011e-308", true},
                      {"Infinity", false},              {"-Infinity", false},
                      {"NaN", false},                   {"+00000000000000000000000000.5", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    double v = 42.0;
    EXPECT_EQ(talvik_strtod_plain(r.text, std::strlen(r.text), &v), r.taken);
    if (r.taken)
      EXPECT_EQ(Bits(v), Bits(strtod_l(r.text, nullptr, c)));
    else
      EXPECT_EQ(v, 42.0);
  }
  freelocale(c);
}

TEST(TalvikStrtod, GermanNumericLocaleDoesNotMatter) {
  std::string why;
  if (!plenth_test::UseGermanNumericLocale(&why)) {
    GTEST_SKIP() << why;
  }
  char* end = nullptr;
  const char* text = "1.5";
  const double v = talvik_strtod(text, &end);
  const char* comma = "1,5";
  char* commaEnd = nullptr;
  const double c = talvik_strtod(comma, &commaEnd);
  const std::string longText = "0.30000000000000004440892098500626161694526672363281250001";
  const double l = talvik_strtod(longText.c_str(), nullptr);
  plenth_test::RestoreNumericLocale();
  EXPECT_EQ(v, 1.5);
  EXPECT_EQ(end, text + 3);
  EXPECT_EQ(c, 1.0);
  EXPECT_EQ(commaEnd, comma + 1);
  EXPECT_EQ(Bits(l), 0x3FD3333333333334ULL);
}

// The companion conversion to digits: the digits, the point's position and
// the sign, as a text "digits@decpt" ("-" first for a set sign bit).
std::string Digits(double in_value, int in_mode, int in_ndigits)
{
    int decpt = 0;
    int sign = 0;
    char* end = nullptr;
    char* s = talvik_unused_function(in_value, in_mode, in_ndigits, &decpt, &sign, &end);
    std::string out = std::string(sign ? "-" : "") + s + "@" + std::to_string(decpt);
    EXPECT_EQ(end, s + std::strlen(s));
    freedtoa(s);
    return out;
}

TEST(TalvikStrtod, CompanionDigitsByMode)
{
    struct Row {
        double value;
        int mode;
        int ndigits;
        const char* want;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Row rows[] = {
        {0.0, 0, 0, "0@1"},
        {-0.0, 0, 0, "-0@1"},
        {inf, 0, 0, "Infinity@9999"},
        {-inf, 2, 5, "-Infinity@9999"},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0, "NaN@9999"},
        // Shortest: the nearer of two, and below a power of two the narrower gap.
        {0.1, 0, 0, "1@0"},
        {1e23, 0, 0, "1@24"},
        {1e23, 1, 0, "9999999999999999@23"},
        {618970019642690137449562112.0, 0, 0, "6189700196426902@27"},
        {4.9406564584124654e-324, 0, 0, "5@-323"},
        {1.7976931348623157e308, 0, 0, "17976931348623157@309"},
        {-1234.5, 0, 0, "-12345@4"},
        {0.1, 42, 0, "1@0"},
        // Significant digits, ties to even on the exact value.
        {1.0 / 3, 2, 5, "33333@0"},
        {2.5, 2, 1, "2@1"},
        {3.5, 2, 1, "4@1"},
        {0.1, 2, 0, "1@0"},
        {0.1, 2, 20, "10000000000000000555@0"},
        {9.96, 2, 2, "1@2"},
        // Places after the point.
        {0.6, 3, 0, "1@1"},
        {0.5, 3, 0, "@0"},
        {0.04, 3, 1, "@-1"},
        {12345.0, 3, -2, "123@5"},
        {999.96, 3, 1, "1@4"},
        {1.25, 3, 1, "12@1"},
        // As 2 and 3, stopping where the shortest text stops.
        {0.1, 4, 17, "1@0"},
        {0.1, 6, 17, "10000000000000001@0"},
        {0.1, 5, 30, "1@0"},
        {1.0 / 3, 4, 3, "333@0"},
        {1.0 / 3, 8, 3, "333@0"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.value) + " mode " + std::to_string(r.mode) + " ndigits " +
                     std::to_string(r.ndigits));
        EXPECT_EQ(Digits(r.value, r.mode, r.ndigits), r.want);
    }
}

// "d.ddde+XX" of printf as "digits@decpt", trailing zeros dropped.
std::string FromExponentForm(const char* in_text)
{
    std::string t(in_text);
    const bool negative = t[0] == '-';
    if (negative) {
        t.erase(0, 1);
    }
    const size_t e = t.find('e');
    std::string d;
    for (size_t i = 0; i < e; ++i) {
        if (t[i] != '.') {
            d += t[i];
        }
    }
    while (!d.empty() && d.back() == '0') {
        d.pop_back();
    }
    return (negative ? "-" : "") + d + "@" + std::to_string(std::atoi(t.c_str() + e + 1) + 1);
}

// Significant digits against the C library's exact "%.*e", and the shortest
// digits against the shortest "%.*e" that reads back (except for powers of
// two, where a shorter text may lie in the narrower gap below).
TEST(TalvikStrtod, CompanionDigitsMatchPrintf)
{
    uint64_t seed = 0x2545F4914F6CDD1DULL;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    char buf[64];
    size_t mismatches = 0;
    for (int i = 0; i < 20000; ++i) {
        uint64_t bits = next();
        if (i % 4 == 0) {
            bits &= 0x800FFFFFFFFFFFFFULL;  // subnormal
        }
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v) || v == 0) {
            continue;
        }
        const int n = 1 + static_cast<int>(next() % 25);
        std::snprintf(buf, sizeof buf, "%.*e", n - 1, v);
        if (Digits(v, 2, n) != FromExponentForm(buf) && ++mismatches <= 10) {
            ADD_FAILURE() << std::hexfloat << v << " mode 2, " << n << " digits: " << Digits(v, 2, n)
                          << ", printf " << buf;
        }
        if ((bits & 0x000FFFFFFFFFFFFFULL) == 0) {
            continue;
        }
        for (int p = 0; p < 17; ++p) {
            std::snprintf(buf, sizeof buf, "%.*e", p, v);
            if (talvik_strtod(buf, nullptr) == v) {
                break;
            }
        }
        if (Digits(v, 0, 0) != FromExponentForm(buf) && ++mismatches <= 10) {
            ADD_FAILURE() << std::hexfloat << v << " mode 0: " << Digits(v, 0, 0) << ", printf " << buf;
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

struct CorpusLine {
  std::string text;
  uint64_t bits;
};

const std::vector<CorpusLine>& Corpus() {
  static const std::vector<CorpusLine> s_corpus = [] {
    std::vector<CorpusLine> lines;
    std::string out;
    const int rc = plenth_test::RunCommand(
        std::string("python3 '") + PLENTH_NUMBERS_TEST_DIR + "/strtod_corpus.py' 20261216 20000", &out);
    if (rc != 0) {
      return lines;
    }
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
      const size_t tab = line.find('\t');
      if (tab == std::string::npos) {
        continue;
      }
      lines.push_back({line.substr(0, tab), std::stoull(line.substr(tab + 1), nullptr, 16)});
    }
    return lines;
  }();
  return s_corpus;
}

TEST(TalvikStrtod, MatchesPythonFloatBitForBit) {
  const std::vector<CorpusLine>& corpus = Corpus();
  ASSERT_GT(corpus.size(), 100000u) << "the corpus generator did not run";
  size_t mismatches = 0;
  for (const CorpusLine& c : corpus) {
    char* end = nullptr;
    const double v = talvik_strtod(c.text.c_str(), &end);
    const bool ok = Bits(v) == c.bits && end == c.text.c_str() + c.text.size();
    if (!ok && ++mismatches <= 20) {
      ADD_FAILURE() << "text \"" << c.text << "\": got " << std::hex << Bits(v) << ", want "
                    << c.bits << std::dec << ", consumed " << (end - c.text.c_str()) << " of "
                    << c.text.size();
    }
  }
  EXPECT_EQ(mismatches, 0u) << "of " << corpus.size();
}

TEST(TalvikStrtod, ThreadsAgreeWithOneThread) {
  const std::vector<CorpusLine>& corpus = Corpus();
  ASSERT_FALSE(corpus.empty());
  const unsigned kThreads = 8;
  std::vector<size_t> bad(kThreads, 0);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread walks the corpus from its own offset, so threads hit the
      // long and the extreme cases at the same time.
      const size_t n = corpus.size();
      for (size_t i = 0; i < n / 4; ++i) {
        const CorpusLine& c = corpus[(i * 7 + t * (n / kThreads)) % n];
        if (Bits(talvik_strtod(c.text.c_str(), nullptr)) != c.bits) {
          ++bad[t];
        }
      }
    });
  }
  for (std::thread& th : threads) {
    th.join();
  }
  for (unsigned t = 0; t < kThreads; ++t) {
    EXPECT_EQ(bad[t], 0u) << "thread " << t;
  }
}

uint32_t FloatBits(float in_f) {
  uint32_t b;
  std::memcpy(&b, &in_f, sizeof b);
  return b;
}

// The C library's readers in the C locale: glibc rounds correctly at any
// length, so they are the oracle for texts the Python corpus does not hold.
struct CReaders {
  locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  ~CReaders() { freelocale(c); }
  double ToDouble(const std::string& in_text) const { return strtod_l(in_text.c_str(), nullptr, c); }
  float ToFloat(const std::string& in_text) const { return strtof_l(in_text.c_str(), nullptr, c); }
};

std::string Printed(const char* in_format, int in_digits, double in_value) {
  char buffer[1200];
  std::snprintf(buffer, sizeof buffer, in_format, in_digits, in_value);
  return buffer;
}

// The exact decimal expansion of a float's half-way point (glibc prints
// every digit; no such point has more than 120 after the first).
std::string ExactText(double in_value) { return Printed("%.*e", 120, in_value); }

// Texts of 16 to 19 digits, the server's form of a double and where the
// product road works, and their near-half-way neighbours, normal and
// subnormal.
TEST(TalvikStrtod, LongSignificandsMatchTheCLibrary) {
  const CReaders oracle;
  std::mt19937_64 rng(20270102);
  size_t mismatches = 0;
  auto check = [&](const std::string& text) {
    const double want = oracle.ToDouble(text);
    const double got = talvik_strtod(text.c_str(), nullptr);
    if (Bits(got) != Bits(want) && ++mismatches <= 20) {
      ADD_FAILURE() << "\"" << text << "\": got " << std::hex << Bits(got) << ", want " << Bits(want);
    }
  };
  for (int i = 0; i < 200000; ++i) {
    uint64_t b = rng() & 0x7FFFFFFFFFFFFFFFULL;
    if ((b >> 52) == 0x7FF) {
      continue;
    }
    if (i % 8 == 0) {
      b &= 0x000FFFFFFFFFFFFFULL;  // subnormal
    }
    double x;
    std::memcpy(&x, &b, sizeof x);
    const int digits = 15 + static_cast<int>(rng() % 4);  // 16 to 19 significant
    check(Printed("%.*e", digits, x));
    // The half-way point above x cut to 17 to 19 digits, and one unit more.
    uint64_t nb = b + 1;
    double next;
    std::memcpy(&next, &nb, sizeof next);
    const std::string mid = Printed("%.*e", 18, x / 2 + next / 2);
    check(mid);
    check(Printed("%.*e", 16, x / 2 + next / 2));
  }
  for (const char* t : {"1.7976931348623157e308", "-1.7976931348623157e+308", "2.2250738585072014e-308",
                        "4.9406564584124654e-324", "-4.9406564584124654e-324", "2.16352469420472e-309",
                        "-1.5e-320", "9.9999999999999999e22", "1.0000000000000001e23",
                        "9223372036854775807", "18446744073709551615e-19"}) {
    check(t);
  }
  EXPECT_EQ(mismatches, 0u);
}

// Floats rounded once from the text: half-way points between floats (exact,
// just above, just below), float subnormals, the range's ends, and every
// text of the double corpus.
TEST(TalvikStrtod, FloatsMatchTheCLibrary) {
  const CReaders oracle;
  size_t mismatches = 0;
  size_t checked = 0;
  auto check = [&](const std::string& text) {
    ++checked;
    const float want = oracle.ToFloat(text);
    char* end = nullptr;
    const float got = talvik_strtof(text.c_str(), &end);
    if ((FloatBits(got) != FloatBits(want) || *end != '\0') && ++mismatches <= 20) {
      ADD_FAILURE() << "\"" << text.substr(0, 80) << "\": got " << std::hex << FloatBits(got) << ", want "
                    << FloatBits(want);
    }
  };
  std::mt19937 rng(20270103);
  for (int i = 0; i < 20000; ++i) {
    uint32_t b = rng() & 0x7FFFFFFFu;
    if ((b >> 23) >= 0xFE) {
      continue;
    }
    if (i % 5 == 0) {
      b &= 0x007FFFFFu;  // subnormal
    }
    float f;
    std::memcpy(&f, &b, sizeof f);
    uint32_t nb = b + 1;
    float next;
    std::memcpy(&next, &nb, sizeof next);
    const double mid = (static_cast<double>(f) + static_cast<double>(next)) / 2;  // exact
    const std::string exact = ExactText(mid);
    check(exact);
    std::string up = exact;
    up.insert(up.find('e'), "0000000000000000000000001");
    check(up);
    std::string down = exact;
    const size_t e = down.find('e');
    size_t last = e - 1;
    while (down[last] == '0') {
      --last;
    }
    down[last] = static_cast<char>(down[last] - 1);
    down.insert(e, "99999999999999999999");
    check(down);
    check(Printed("%.*g", 9, static_cast<double>(f)));
    check(Printed("%.*e", 8 + static_cast<int>(rng() % 10), mid));
    check("-" + Printed("%.*e", 16, mid));
  }
  for (const char* t : {"805044387840", "805044387840.0", "3.4028234663852886e38", "3.4028235e38",
                        "3.40282356779733661637539395458142568448e38", "3.4028235677973366e38",
                        "3.40282356779733661637539395458142568447e38", "1.1754943508222875e-38",
                        "1.4e-45", "7.006492321624085354618647916449580656401e-46",
                        "7.006492321624085354618647916449580656402e-46", "-1e-50", "-0", "1e-400",
                        "2.16352469420472e-309", "-1.5e-320", "1e39", "-1e39"}) {
    check(t);
  }
  for (const CorpusLine& c : Corpus()) {
    check(c.text);
  }
  EXPECT_GT(checked, 100000u) << "the corpus generator did not run";
  EXPECT_EQ(mismatches, 0u) << "of " << checked;
}

// Eight threads, each with its own records, read the corpus as one does.
TEST(TalvikStrtod, FloatThreadsAgreeWithOneThread) {
  const std::vector<CorpusLine>& corpus = Corpus();
  ASSERT_FALSE(corpus.empty());
  auto hash = [&](size_t in_offset) {
    uint64_t h = 1469598103934665603ULL;
    // A sixteenth of the corpus each, strided so that every kind of text is in it.
    for (size_t i = 0; i < corpus.size() / 16; ++i) {
      const std::string& text = corpus[(i * 16 + in_offset) % corpus.size()].text;
      h = (h ^ FloatBits(talvik_strtof(text.c_str(), nullptr))) * 1099511628211ULL;
      h = (h ^ Bits(talvik_strtod(text.c_str(), nullptr))) * 1099511628211ULL;
    }
    return h;
  };
  const unsigned kThreads = 8;
  std::vector<uint64_t> got(kThreads, 0);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t) {
    // Each from its own offset; the same walk on one thread, afterwards, is
    // the reference.
    threads.emplace_back([&, t] { got[t] = hash(t * 7 + 1); });
  }
  for (std::thread& th : threads) {
    th.join();
  }
  for (unsigned t = 0; t < kThreads; ++t) {
    EXPECT_EQ(got[t], hash(t * 7 + 1)) << "thread " << t;
  }
}

}  // namespace
