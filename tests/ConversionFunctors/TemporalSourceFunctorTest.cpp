// Date, time, timestamp and interval sources into C targets, from the case
// tables: the value written, the length reported and every post in order,
// with a buffer and with a null target (length only).
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "FunctorTestKit.h"
#include "SupportException.h"
#include "TemporalSourceValues.h"

using namespace functor_test;

namespace {

// Source names of the tables.
TDWType SourceByName(const std::string& in_name)
{
    static const std::map<std::string, TDWType> s_names = {
        {"DATE", TDW_SQL_TYPE_DATE},
        {"TIME", TDW_SQL_TYPE_TIME},
        {"TIMESTAMP", TDW_SQL_TYPE_TIMESTAMP},
        {"DAY", TDW_SQL_INTERVAL_DAY},
        {"DAY_TO_HOUR", TDW_SQL_INTERVAL_DAY_TO_HOUR},
        {"DAY_TO_MINUTE", TDW_SQL_INTERVAL_DAY_TO_MINUTE},
        {"DAY_TO_SECOND", TDW_SQL_INTERVAL_DAY_TO_SECOND},
        {"HOUR", TDW_SQL_INTERVAL_HOUR},
        {"HOUR_TO_MINUTE", TDW_SQL_INTERVAL_HOUR_TO_MINUTE},
        {"HOUR_TO_SECOND", TDW_SQL_INTERVAL_HOUR_TO_SECOND},
        {"MINUTE", TDW_SQL_INTERVAL_MINUTE},
        {"MINUTE_TO_SECOND", TDW_SQL_INTERVAL_MINUTE_TO_SECOND},
        {"MONTH", TDW_SQL_INTERVAL_MONTH},
        {"SECOND", TDW_SQL_INTERVAL_SECOND},
        {"YEAR", TDW_SQL_INTERVAL_YEAR},
        {"YEAR_TO_MONTH", TDW_SQL_INTERVAL_YEAR_TO_MONTH}};
    // A misspelt name in a table throws with that name, so the row can't run with a wrong type.
    auto it = s_names.find(in_name);
    if (it == s_names.end())
        throw std::runtime_error("unknown source " + in_name);
    return it->second;
}

// Targets: the kit's names, WCHAR16/WCHAR16BE/WCHAR32 for the wide
// encodings, and the interval structures by their kind (I_ prefix).
TDWType Target(const std::string& in_name, EncodingType& out_encoding)
{
    // Set before the names are compared, so the caller always gets a defined encoding, also for
    // targets that are not wide text.
    out_encoding = ENC_UTF_16LE;
    if (in_name == "WCHAR16")
        return TDW_C_WCHAR;
    if (in_name == "WCHAR16BE") {
        out_encoding = ENC_UTF_16BE;
        return TDW_C_WCHAR;
    }
    if (in_name == "WCHAR32") {
        out_encoding = ENC_UTF_32LE;
        return TDW_C_WCHAR;
    }
    // Moves the SQL interval type by the fixed distance between the two groups of constants, which
    // works as long as both list the kinds in the same order. For I_DAY the distance cancels out
    // and leaves TDW_C_INTERVAL_DAY.
    if (in_name.compare(0, 2, "I_") == 0)
        return static_cast<TDWType>(SourceByName(in_name.substr(2)) -
                                    (TDW_SQL_INTERVAL_DAY - TDW_C_INTERVAL_DAY));
    return TargetByName(in_name);
}

// Splits at any of the separator characters and drops empty pieces, so two separators in a row
// give no number. in_separators must not be empty, because its first character is appended to the
// text to flush the last number.
std::vector<uint32_t> Numbers(const std::string& in_text, const std::string& in_separators)
{
    std::vector<uint32_t> out;
    std::string current;
    for (char c : in_text + in_separators[0]) {
        if (in_separators.find(c) != std::string::npos) {
            if (!current.empty())
                out.push_back(static_cast<uint32_t>(std::stoul(current)));
            current.clear();
        } else {
            current += c;
        }
    }
    return out;
}

// Stored values from the tables' text: Y-M-D, H:M:S.nanoseconds, both with
// a blank, and interval fields "f1,f2,..." with a leading '-' for negative.
std::string StoredValue(TDWType in_source, const std::string& in_text)
{
    if (in_source == TDW_SQL_TYPE_DATE || in_source == TDW_SQL_TYPE_TIMESTAMP) {
        // The sign is taken off before the split, because '-' is also a separator there and would
        // be dropped without a trace.
        const bool negative = in_text[0] == '-';
        const std::vector<uint32_t> n = Numbers(in_text.substr(negative ? 1 : 0), "-: .");
        TDWTimestamp ts;
        // The number is made signed before it is negated; negating the unsigned value would wrap
        // around.
        ts.Year = static_cast<int16_t>(negative ? -static_cast<int32_t>(n[0]) : static_cast<int32_t>(n[0]));
        ts.Month = static_cast<uint16_t>(n[1]);
        ts.Day = static_cast<uint16_t>(n[2]);
        if (in_source == TDW_SQL_TYPE_DATE) {
            TDWDate d;
            d.Year = ts.Year;
            d.Month = ts.Month;
            d.Day = ts.Day;
            return Stored(d);
        }
        ts.Hour = static_cast<uint16_t>(n[3]);
        ts.Minute = static_cast<uint16_t>(n[4]);
        ts.Second = static_cast<uint16_t>(n[5]);
        // The digits after the point are read as a whole number of nanoseconds, so a half second
        // has to be written with all nine digits: ".500000000" gives 500000000, while ".5" gives
        // 5. A value without a fraction gets 0.
        ts.Fraction = n.size() > 6 ? n[6] : 0;
        return Stored(ts);
    }
    if (in_source == TDW_SQL_TYPE_TIME) {
        const std::vector<uint32_t> n = Numbers(in_text, ":.");
        TDWTime t;
        t.Hour = static_cast<uint16_t>(n[0]);
        t.Minute = static_cast<uint16_t>(n[1]);
        t.Second = static_cast<uint16_t>(n[2]);
        t.Fraction = n.size() > 3 ? n[3] : 0;
        return Stored(t);
    }
    const bool negative = in_text[0] == '-';
    const std::vector<uint32_t> f = Numbers(in_text.substr(negative ? 1 : 0), ",");
    // Room for five fields of four bytes and the four bytes that hold the sign, which is the
    // longest form used, day to second.
    std::string stored(24, '\0');
    for (size_t i = 0; i < f.size(); ++i)
        std::memcpy(&stored[4 * i], &f[i], 4);
    // The sign byte follows directly after the last field, and the value is then cut to its real
    // size. "-7" becomes 8 bytes with a 1 in byte 4; "3,4,5,6,5" fills all 24 bytes with a 0 in
    // byte 20.
    stored[4 * f.size()] = negative ? 1 : 0;
    stored.resize(4 * f.size() + 4);
    return stored;
}

// Members from "key=value;..." (p, fp, lp, L, P, S, tl, keep, pad).
FunctorConfig ConfigFrom(const std::string& in_text, int32_t in_bufferLength,
                         EncodingType in_encoding)
{
    FunctorConfig config;
    // The functor is told the true buffer size unless the row gives "tl", which replaces it
    // further down.
    config.targetLength = in_bufferLength;
    config.targetEncoding = in_encoding;
    // Fixed starting values, so a row lists just the members that differ. Members not set here
    // keep the defaults of FunctorConfig.
    config.sourcePrecision = 0;
    config.fractionalPrecision = 0;
    config.sourceLeadingPrecision = 2;
    std::stringstream ss(in_text);
    std::string item;
    while (std::getline(ss, item, ';')) {
        // A lone "-" in the table means that no member is set.
        if (item == "-" || item.empty())
            continue;
        if (item == "keep") {
            config.keepZeroFraction = true;
            continue;
        }
        if (item == "pad") {
            config.padLeadingField = true;
            continue;
        }
        const size_t eq = item.find('=');
        const std::string key = item.substr(0, eq);
        // For an item without '=' npos + 1 is 0, so std::stoi gets the whole item and throws if it
        // doesn't start with a number.
        const int value = std::stoi(item.substr(eq + 1));
        if (key == "p")
            config.sourcePrecision = static_cast<int16_t>(value);
        else if (key == "fp")
            config.fractionalPrecision = static_cast<int16_t>(value);
        else if (key == "lp")
            config.leadingPrecision = static_cast<uint32_t>(value);
        else if (key == "L")
            config.sourceLeadingPrecision = value;
        else if (key == "P")
            config.precision = static_cast<int16_t>(value);
        else if (key == "S")
            config.scale = static_cast<int16_t>(value);
        else if (key == "tl")
            config.targetLength = value;
        else
            throw std::runtime_error("unknown member " + key);
    }
    return config;
}

// Wide text back to ASCII (one code unit per character), up to the
// terminator; "<no terminator>" when none is within the bytes.
std::string Narrow(const unsigned char* in_bytes, size_t in_size, EncodingType in_encoding)
{
    const size_t unit = EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
    const bool big = in_encoding == ENC_UTF_16BE || in_encoding == ENC_UTF_32BE;
    std::string out;
    for (size_t at = 0; at + unit <= in_size; at += unit) {
        // An ASCII character sits in the least significant byte of its unit, the last one in big
        // endian and the first in little endian: 'A' is 00 41 in UTF-16BE and 41 00 in UTF-16LE.
        // The other bytes are not looked at.
        const unsigned char c = big ? in_bytes[at + unit - 1] : in_bytes[at];
        if (c == 0)
            return out;
        out += static_cast<char>(c);
    }
    // The mark becomes part of the compared text, so "2024" in a full buffer without a zero reads
    // as "2024<no terminator>" and can't pass for a terminated one.
    return out + "<no terminator>";
}

// Text is read up to its terminator and ignores in_length, which may exceed the buffer when the
// text was cut. For the remaining types the length is capped at the buffer size, so rendering
// never gets a length beyond the buffer.
std::string RenderValue(TDWType in_target, EncodingType in_encoding, GuardedBuffer& in_buffer,
                        int32_t in_length)
{
    if (in_target == TDW_C_CHAR)
        return Narrow(in_buffer.Data(), in_buffer.Size(), ENC_UTF_8);
    if (in_target == TDW_C_WCHAR)
        return Narrow(in_buffer.Data(), in_buffer.Size(), in_encoding);
    // The range test relies on the C interval types being consecutive constants from DAY to
    // YEAR_TO_MONTH.
    if (in_target >= TDW_C_INTERVAL_DAY && in_target <= TDW_C_INTERVAL_YEAR_TO_MONTH)
        return RenderInterval(in_buffer.Data());
    return Render(in_target, in_buffer.Data(),
                  std::min<int32_t>(in_length, static_cast<int32_t>(in_buffer.Size())));
}

// Today's date as the time functor gives it (year-month-day).
std::string LocalToday()
{
    const time_t now = time(nullptr);
    // localtime_r uses the time zone of the process, which one test below changes. tm_year counts
    // from 1900 and tm_mon from 0. Month and day are not padded, so 5 March gives "2024-3-5".
    struct tm local;
    localtime_r(&now, &local);
    char text[32];
    std::snprintf(text, sizeof(text), "%d-%d-%d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    return text;
}

// Columns of a row: source, stored value, target, members, buffer length, expected value, expected
// length, expected posts and, optionally, the posts for a null target. The value column also takes
// "throw" for a conversion that must throw, "-" for a buffer that must stay unwritten, and a
// "today " prefix for a date that depends on the clock.
void RunTable(const std::string& in_file)
{
    const auto rows = ReadCaseTable(std::string(FUNCTOR_CASES) + "/" + in_file);
    // An empty table would run no checks and still pass.
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        ASSERT_TRUE(row.size() == 8 || row.size() == 9) << row[0] << " " << row[1];
        // Most checks below are EXPECTs that let the loop go on, so each failure needs the row it
        // came from.
        SCOPED_TRACE(row[0] + " " + row[1] + " -> " + row[2] + " [" + row[3] + "] buffer " +
                     row[4]);
        const TDWType source = SourceByName(row[0]);
        EncodingType encoding;
        const TDWType target = Target(row[2], encoding);
        const std::string stored = StoredValue(source, row[1]);
        const int32_t bufferLength = std::stoi(row[4]);
        const FunctorConfig config = ConfigFrom(row[3], bufferLength, encoding);
        const FunctorCall call = FindPair(source, target);
        // With eight columns the call with a null target must post the same as the call with a
        // buffer. A ninth column is needed only where the two differ.
        const std::string nullPosts = row.size() == 9 ? row[8] : row[7];

        // A negative length in the table still reaches the functor, but the buffer then has size
        // 0; cast directly to size_t it would become a huge number.
        GuardedBuffer buffer(static_cast<size_t>(std::max(bufferLength, 0)));
        RecordingListener listener;
        int32_t length = bufferLength;
        // The exception must come before anything is written to the buffer. Length, posts and the
        // call with a null target are not checked for such a row.
        if (row[5] == "throw") {
            EXPECT_THROW(call(config, stored.data(), static_cast<int32_t>(stored.size()),
                              buffer.Data(), length, listener),
                         NumberConversionInvalidDataException);
            EXPECT_TRUE(buffer.Untouched());
            continue;
        }
        // The date is taken on both sides of the call, because midnight may pass in between.
        const std::string before = LocalToday();
        call(config, stored.data(), static_cast<int32_t>(stored.size()), buffer.Data(), length,
             listener);
        const std::string after = LocalToday();
        EXPECT_TRUE(buffer.Intact());
        EXPECT_EQ(row[7], listener.Joined());
        EXPECT_EQ(std::stoi(row[6]), length);
        // Nothing may be written for this row; its posts and length have been checked above all
        // the same.
        if (row[5] == "-") {
            EXPECT_TRUE(buffer.Untouched());
        } else {
            std::string want = Unescape(row[5]);
            std::string got = RenderValue(target, encoding, buffer, length);
            if (want.compare(0, 6, "today ") == 0) {
                // The date of the call: the one before it or the one after.
                const std::string time = want.substr(6);
                EXPECT_TRUE(got == before + " " + time || got == after + " " + time) << got;
            } else {
                EXPECT_EQ(want, got);
            }
        }

        // The second run starts from a fresh listener and the original buffer length, as the first
        // call has changed both. With a null target the functor must still report the same length
        // as it did with a buffer.
        RecordingListener nullListener;
        int32_t nullLength = bufferLength;
        call(config, stored.data(), static_cast<int32_t>(stored.size()), nullptr, nullLength,
             nullListener);
        EXPECT_EQ(nullPosts, nullListener.Joined());
        EXPECT_EQ(length, nullLength);
    }
}

}  // namespace

TEST(TemporalSourceFunctorTest, DateTimeCaseTable)
{
    RunTable("datetime_sources.tsv");
}

TEST(TemporalSourceFunctorTest, IntervalCaseTable)
{
    RunTable("interval_sources.tsv");
}

// TIME to SQL_C_TYPE_TIMESTAMP takes today's date in the process's zone:
// in a zone fourteen hours ahead the date differs from UTC's for most of
// the day, so the zone is really read.
TEST(TemporalSourceFunctorTest, TimeToTimestampTakesTheLocalDate)
{
    // The text is copied because setenv may replace the storage that getenv's pointer refers to.
    // The pointer itself is used later just to tell whether TZ was set at all.
    const char* saved = getenv("TZ");
    const std::string savedValue = saved ? saved : "";
    for (const char* zone : {"UTC", "Pacific/Kiritimati"}) {
        SCOPED_TRACE(zone);
        setenv("TZ", zone, 1);
        // localtime_r is not required to read TZ again by itself, so the change is made known
        // here.
        tzset();
        const std::string stored = StoredValue(TDW_SQL_TYPE_TIME, "23:59:59.987654321");
        FunctorConfig config;
        config.fractionalPrecision = 3;
        SQL_TIMESTAMP_STRUCT value;
        // The fill pattern makes a field that the functor leaves unwritten show up as a wrong
        // value instead of a plausible zero.
        std::memset(&value, 0xA5, sizeof(value));
        int32_t length = 16;
        RecordingListener listener;
        const std::string before = LocalToday();
        FindPair(TDW_SQL_TYPE_TIME, TDW_C_TYPE_TIMESTAMP)(config, stored.data(), 12, &value,
                                                         length, listener);
        const std::string after = LocalToday();
        char date[32];
        // Written in the same unpadded form as LocalToday, so the two can be compared as strings.
        std::snprintf(date, sizeof(date), "%d-%u-%u", value.year, value.month, value.day);
        EXPECT_TRUE(before == date || after == date) << date << " " << before;
        // Three fraction digits are kept and the rest is cut, not rounded: 987654321 becomes
        // 987000000, and the lost digits are the reason for the 01S07 post.
        EXPECT_EQ(987000000u, value.fraction);
        EXPECT_EQ("01S07/1", listener.Joined());
    }
    // The environment belongs to the whole process, so later tests would run in the last zone
    // without this. A TZ that was not set is removed again, because an empty TZ is not the same as
    // none.
    if (saved)
        setenv("TZ", savedValue.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// The padding flag the converter passes to Convert replaces the functor's own.
TEST(TemporalSourceFunctorTest, ConvertTakesThePaddingFlag)
{
    // The functor is built directly and not through the call table, since the flag is an argument
    // of Convert. Its members are therefore set by hand.
    SqlToCFunctor<TDW_SQL_INTERVAL_DAY_TO_SECOND, TDW_C_CHAR> functor;
    functor.m_sourceLeadingPrecision = 2;
    functor.m_sourcePrecision = 1;
    functor.m_targetLength = 20;
    // The opposite of the flag in the first call, so the padded text can come only from the
    // argument.
    functor.m_padLeadingField = false;
    // The last field is the fraction in units of the source precision, not in nanoseconds: with
    // one digit, 5 prints as ".5".
    const std::string stored = StoredValue(TDW_SQL_INTERVAL_DAY_TO_SECOND, "3,4,5,6,5");
    char text[20];
    int32_t length = 20;
    RecordingListener listener;
    functor.Convert(stored.data(), 24, text, length, listener, true);
    EXPECT_STREQ("03 04:05:06.5", text);
    // The length leaves out the terminator: "03 04:05:06.5" has 13 characters.
    EXPECT_EQ(13, length);
    // The first call left 13 in length, so the buffer size has to be put back before the variable
    // is used as input again.
    length = 20;
    functor.Convert(stored.data(), 24, text, length, listener, false);
    EXPECT_STREQ("3 04:05:06.5", text);
    EXPECT_FALSE(functor.m_padLeadingField);
    // One listener served both calls, so this covers the padded and the unpadded text.
    EXPECT_EQ("-", listener.Joined());
}
