// The interval-source functors against an integer model in Python
// (interval_oracle.py): the 109 interval pairs, the interval texts with and
// without padding at every buffer length, narrow and wide, and SECOND to
// SQL_C_NUMERIC at scales -3 to 20, over boundary and random fields of both
// signs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "FunctorTestKit.h"
#include "SupportException.h"
#include "TemporalSourceValues.h"

using namespace functor_test;

namespace {

// The model's answers are matched to cases by position alone: cases[i].line is line i of the
// script's input, and line i of its output is compared with cases[i].answer. Whatever adds a case
// has to fill both strings and push it exactly once.
struct Case {
    std::string line;    // for the model
    std::string answer;  // what the functor did
};

// Hands the cases to the script through two temporary files and returns its output lines in order.
// A script that stops early gives a shorter vector, which the caller's size check catches before
// indexing.
std::vector<std::string> RunModel(const std::vector<Case>& in_cases)
{
    const char* tmp = std::getenv("TMPDIR");
    // The process id keeps the files of test processes running at the same time apart.
    const std::string base = std::string(tmp ? tmp : "/tmp") + "/interval_oracle_" +
                             std::to_string(getpid());
    {
        // The stream lives in its own block so that it is flushed and closed before the script
        // opens the file.
        std::ofstream out(base + ".in");
        for (const Case& c : in_cases)
            out << c.line << '\n';
    }
    const std::string command = "python3 '" INTERVAL_ORACLE "' '" + base + ".in' '" + base + ".out'";
    // A non-fatal check, so a failing script still gets its files removed below.
    EXPECT_EQ(0, std::system(command.c_str()));
    std::vector<std::string> answers;
    std::ifstream in(base + ".out");
    for (std::string line; std::getline(in, line);)
        answers.push_back(line);
    std::remove((base + ".in").c_str());
    std::remove((base + ".out").c_str());
    return answers;
}

// Whole fields (leading first) and the fraction of a kind, by C type number.
int WholeFields(TDWType in_kind)
{
    switch (in_kind) {
    case TDW_C_INTERVAL_DAY_TO_MINUTE: return 3;
    case TDW_C_INTERVAL_DAY_TO_SECOND: return 4;
    case TDW_C_INTERVAL_HOUR_TO_SECOND: return 3;
    case TDW_C_INTERVAL_DAY_TO_HOUR:
    case TDW_C_INTERVAL_HOUR_TO_MINUTE:
    case TDW_C_INTERVAL_MINUTE_TO_SECOND:
    case TDW_C_INTERVAL_YEAR_TO_MONTH: return 2;
    // The single-field kinds. SECOND is one of them: its fraction is not counted here, and Fields
    // appends it when HasSeconds says so.
    default: return 1;
    }
}

bool HasSeconds(TDWType in_kind)
{
    return in_kind == TDW_C_INTERVAL_DAY_TO_SECOND || in_kind == TDW_C_INTERVAL_HOUR_TO_SECOND ||
           in_kind == TDW_C_INTERVAL_MINUTE_TO_SECOND || in_kind == TDW_C_INTERVAL_SECOND;
}

// Splits the kinds into two classes that do not convert into each other. AddIntervalCases pairs
// kinds within a class only, and Fields takes the radix 12 for months from here.
bool IsYearMonth(TDWType in_kind)
{
    return in_kind == TDW_C_INTERVAL_YEAR || in_kind == TDW_C_INTERVAL_MONTH ||
           in_kind == TDW_C_INTERVAL_YEAR_TO_MONTH;
}

// Shifts by the distance between the two DAY enumerators, so it holds only while the SQL and C
// interval types are numbered in the same order without gaps.
TDWType KindOfSource(TDWType in_source)
{
    return static_cast<TDWType>(in_source - (TDW_SQL_INTERVAL_DAY - TDW_C_INTERVAL_DAY));
}

// Fields of a valid value: a leading field from the boundaries or at random,
// lower fields below their radix, a fraction below 10^F.
std::vector<uint32_t> Fields(std::mt19937& io_random, TDWType in_kind, int in_fractionDigits)
{
    // Some neighbours fall on either side of 2^32 when turned into a smaller unit. Read as days,
    // 49710 * 86400 = 4294944000 seconds fits in 32 bits, while 49711 * 86400 = 4295030400 does
    // not.
    static const uint32_t leads[] = {0,       1,        9,        12,        23,       24,
                                     59,      60,       99,       100,       1439,     1440,
                                     11574,   11575,    49710,    49711,     1193046,  1193047,
                                     2982616, 2982617,  71582788, 71582789,  83333333, 83333334,
                                     178956970, 178956971, 357913941, 999999999};
    std::vector<uint32_t> out;
    // One third each: a value from the table, one below 1000, and one below 10^9. The leading
    // field thus has at most nine digits.
    const uint32_t pick = io_random() % 3;
    out.push_back(pick == 0 ? leads[io_random() % (sizeof(leads) / sizeof(leads[0]))]
                            : (pick == 1 ? io_random() % 1000 : io_random() % 1000000000));
    const int whole = WholeFields(in_kind);
    const bool ym = IsYearMonth(in_kind);
    for (int i = 1; i < whole; ++i) {
        // Hours after days are below 24, months below 12, the rest below 60.
        const bool hour = in_kind == TDW_C_INTERVAL_DAY_TO_HOUR ||
                          ((in_kind == TDW_C_INTERVAL_DAY_TO_MINUTE ||
                            in_kind == TDW_C_INTERVAL_DAY_TO_SECOND) && i == 1);
        const uint32_t radix = ym ? 12 : (hour ? 24 : 60);
        // A quarter of the draws give 0 and a quarter the highest value, such as 23 for hours,
        // because carries and truncation show at the ends of the range.
        const uint32_t r = io_random() % 4;
        out.push_back(r == 0 ? 0 : (r == 1 ? radix - 1 : io_random() % radix));
    }
    if (HasSeconds(in_kind)) {
        // With no fraction digits the limit stays 1 and each branch below gives 0. Nine digits
        // give 10^9, which still fits in 32 bits; ten would not.
        uint32_t limit = 1;
        for (int i = 0; i < in_fractionDigits; ++i)
            limit *= 10;
        const uint32_t r = io_random() % 4;
        out.push_back(r == 0 ? 0 : (r == 1 ? limit - 1 : io_random() % limit));
    }
    return out;
}

std::string Joined(const std::vector<uint32_t>& in_fields)
{
    std::string out;
    for (uint32_t f : in_fields)
        out += (out.empty() ? "" : ",") + std::to_string(f);
    return out;
}

// The stored value of the fields and sign (fields, the sign byte, padding).
std::string Store(const std::vector<uint32_t>& in_fields, bool in_negative)
{
    // Each field takes four bytes in native order, then comes the sign byte and three zero bytes.
    // DAY TO SECOND has four whole fields and a fraction, so its sign is at offset 20 and the
    // value is 24 bytes long.
    std::string stored(4 * in_fields.size() + 4, '\0');
    for (size_t i = 0; i < in_fields.size(); ++i)
        std::memcpy(&stored[4 * i], &in_fields[i], 4);
    stored[4 * in_fields.size()] = in_negative ? 1 : 0;
    return stored;
}

std::vector<TDWType> IntervalSources()
{
    std::vector<TDWType> out;
    for (int s = TDW_SQL_INTERVAL_DAY; s <= TDW_SQL_INTERVAL_YEAR_TO_MONTH; ++s)
        out.push_back(static_cast<TDWType>(s));
    return out;
}

void AddIntervalCases(std::mt19937& io_random, std::vector<Case>& io_cases)
{
    for (TDWType source : IntervalSources()) {
        const TDWType kind = KindOfSource(source);
        for (int t = TDW_C_INTERVAL_DAY; t <= TDW_C_INTERVAL_YEAR_TO_MONTH; ++t) {
            const TDWType target = static_cast<TDWType>(t);
            // Three year-month kinds give 9 pairs and ten day-time kinds give 100, which makes the
            // 109 pairs.
            if (IsYearMonth(kind) != IsYearMonth(target))
                continue;
            const FunctorCall call = FindPair(source, target);
            for (int n = 0; n < 150; ++n) {
                // The random digit count only bounds the fraction. Neither the config nor the
                // model's line carries it, so both sides work from the stored fraction number
                // itself.
                const std::vector<uint32_t> fields = Fields(io_random, kind, io_random() % 10);
                const bool negative = io_random() % 2 == 1;
                FunctorConfig config;
                // Drawn independently of the fields, from 0 to 9, so leading fields with more
                // digits than the precision allows come up too, such as 1440 at precision 2.
                config.leadingPrecision = io_random() % 10;
                const std::string stored = Store(fields, negative);
                SQL_INTERVAL_STRUCT value;
                int32_t length = 28;
                RecordingListener listener;
                call(config, stored.data(), static_cast<int32_t>(stored.size()), &value, length,
                     listener);
                Case c;
                c.line = "iv " + std::to_string(source) + " " + std::to_string(t) + " " +
                         (negative ? "1 " : "0 ") + Joined(fields) + " " +
                         std::to_string(config.leadingPrecision);
                c.answer = RenderInterval(reinterpret_cast<const unsigned char*>(&value)) + "|" +
                           listener.Joined();
                // 28 is the size of SQL_INTERVAL_STRUCT, and the length has to hold it after the
                // call whatever was posted.
                EXPECT_EQ(28, length);
                io_cases.push_back(c);
            }
        }
    }
}

// Text of every kind at every buffer length from -1 to the text's length
// plus two, narrow and in 2- and 4-byte units.
void AddTextCases(std::mt19937& io_random, std::vector<Case>& io_cases)
{
    for (TDWType source : IntervalSources()) {
        const TDWType kind = KindOfSource(source);
        for (int n = 0; n < 40; ++n) {
            const int fraction = static_cast<int>(io_random() % 10);
            const int lead = static_cast<int>(io_random() % 10);
            std::vector<uint32_t> fields = Fields(io_random, kind, fraction);
            if (n % 4 == 0) {
                // A leading field near its slot's width.
                uint32_t limit = 1;
                // With lead 3 the limit becomes 1000 and the field 999, 1000 or 1001: the widest
                // value of three digits and the first ones beyond it. The loop stops at 10^8, so
                // leads 8 and 9 give the same limit.
                for (int i = 0; i < lead && limit < 100000000u; ++i)
                    limit *= 10;
                fields[0] = limit - 1 + io_random() % 3;
            }
            const bool negative = io_random() % 2 == 1;
            const bool pad = io_random() % 2 == 1;
            for (int unit : {1, 2, 4}) {
                const TDWType target = unit == 1 ? TDW_C_CHAR : TDW_C_WCHAR;
                const FunctorCall call = FindPair(source, target);
                // Room counts bytes, not characters, so wide targets also get lengths that end
                // inside a unit, such as 5 to 7 bytes for 4-byte units.
                for (int32_t room = -1; room <= 32 * unit; ++room) {
                    FunctorConfig config;
                    config.sourceLeadingPrecision = lead;
                    config.sourcePrecision = static_cast<int16_t>(fraction);
                    config.padLeadingField = pad;
                    config.targetLength = room;
                    config.targetEncoding = unit == 2 ? ENC_UTF_16LE : ENC_UTF_32LE;
                    const std::string stored = Store(fields, negative);
                    // A room of -1 gets an empty buffer, while the functor still sees -1 both in
                    // targetLength and in length.
                    GuardedBuffer buffer(static_cast<size_t>(room > 0 ? room : 0));
                    int32_t length = room;
                    RecordingListener listener;
                    Case c;
                    c.line = "tx " + std::to_string(source) + " " + (negative ? "1 " : "0 ") +
                             Joined(fields) + " " + std::to_string(lead) + " " +
                             std::to_string(fraction) + " " + (pad ? "1 " : "0 ") +
                             std::to_string(room) + " " + std::to_string(unit);
                    try {
                        call(config, stored.data(), static_cast<int32_t>(stored.size()),
                             buffer.Data(), length, listener);
                    } catch (const NumberConversionInvalidDataException&) {
                        c.answer = "throw";
                        io_cases.push_back(c);
                        // The exception has to come before the first byte is written, so a
                        // caller's buffer keeps its contents.
                        if (!buffer.Untouched())
                            ADD_FAILURE() << "written before the throw: " << c.line;
                        // Leaves only the loop over the rooms; the next unit starts again at -1.
                        // The case was pushed above, so the model answers this line as well.
                        break;
                    }
                    EXPECT_TRUE(buffer.Intact()) << c.line;
                    std::string shown;
                    // The dash tells a buffer nobody wrote to from an empty text, where only the
                    // terminator was written and shown stays empty.
                    if (buffer.Untouched()) {
                        shown = "-";
                    } else {
                        const unsigned char* bytes = buffer.Data();
                        // Takes the first byte of each unit, which holds the whole character for
                        // ASCII text in the little-endian encodings, so narrow and wide results
                        // compare as the same string. It ends at a zero byte or where no full unit
                        // is left.
                        for (size_t at = 0; at + unit <= buffer.Size() && bytes[at]; at += unit)
                            shown += static_cast<char>(bytes[at]);
                    }
                    c.answer = shown + "|" + std::to_string(length) + "|" + listener.Joined();
                    io_cases.push_back(c);
                }
            }
        }
    }
}

void AddNumericCases(std::mt19937& io_random, std::vector<Case>& io_cases)
{
    const FunctorCall call = FindPair(TDW_SQL_INTERVAL_SECOND, TDW_C_NUMERIC);
    for (int scale = -3; scale <= 20; ++scale) {
        for (int n = 0; n < 120; ++n) {
            const int fraction = static_cast<int>(io_random() % 10);
            std::vector<uint32_t> fields = Fields(io_random, TDW_C_INTERVAL_SECOND, fraction);
            if (n % 10 == 0)
                fields[1] = 1000000000u - 1;  // too many digits unless F is 9
            const bool negative = io_random() % 2 == 1;
            FunctorConfig config;
            config.sourcePrecision = static_cast<int16_t>(fraction);
            config.scale = static_cast<int16_t>(scale);
            // From scale 0 up, the precision runs from the scale itself to 38: at scale 20, 20 +
            // (0 to 18). Precision equal to scale leaves no digit for the whole part. Negative
            // scales take 0 to 11.
            config.precision = static_cast<int16_t>(scale < 0 ? io_random() % 12 : scale + io_random() % (39 - scale));
            const std::string stored = Store(fields, negative);
            SQL_NUMERIC_STRUCT value;
            // The fill marks a struct that was not written. 0xA5 is 165, above the highest
            // precision configured here, 38, so a written header cannot be mistaken for it below.
            std::memset(&value, 0xA5, sizeof(value));
            int32_t length = 19;
            RecordingListener listener;
            call(config, stored.data(), static_cast<int32_t>(stored.size()), &value, length,
                 listener);
            Case c;
            c.line = std::string("num ") + (negative ? "1 " : "0 ") + std::to_string(fields[0]) +
                     " " + std::to_string(fields[1]) + " " + std::to_string(fraction) + " " +
                     std::to_string(config.precision) + " " + std::to_string(scale);
            const bool untouched = value.precision == 0xA5 && value.sign == 0xA5;
            c.answer = (untouched ? std::string("-")
                                  : Render(TDW_C_NUMERIC, reinterpret_cast<unsigned char*>(&value), 19)) +
                       "|" + std::to_string(length) + "|" + listener.Joined();
            io_cases.push_back(c);
        }
    }
}

}  // namespace

TEST(IntervalOracleTest, FunctorsAgreeWithTheIntegerModel)
{
    // The fixed seed repeats the same cases on every run. The three generators share one engine,
    // so an extra draw in one changes the cases of those after it.
    std::mt19937 random(3030);
    std::vector<Case> cases;
    AddIntervalCases(random, cases);
    AddTextCases(random, cases);
    AddNumericCases(random, cases);
    const std::vector<std::string> model = RunModel(cases);
    // Has to be fatal, because the loop below indexes model by the position in cases.
    ASSERT_EQ(cases.size(), model.size());
    int failures = 0;
    // Stops after 20 mismatches, so one systematic difference does not flood the log.
    for (size_t i = 0; i < cases.size() && failures < 20; ++i) {
        if (cases[i].answer != model[i]) {
            ADD_FAILURE() << cases[i].line << "\n  functor: " << cases[i].answer
                          << "\n  model:   " << model[i];
            ++failures;
        }
    }
}
