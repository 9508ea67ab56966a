// The kit of the conversion-functor tests: a listener that records every
// post in order, buffers with guard bytes, wide encodings of test text, a
// call table made from the pair list, and the reader of case-table files.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "EncodingInfo.h"
#include "TypedDataWrapper/ConversionFunctors/SqlBinaryToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlBitToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlCharToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlDateTimeToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlGuidToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlIntervalToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlApproxNumToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlIntegerToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlNumericToCFunctor.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/IConversionListener.h"

namespace functor_test {

using namespace Talvik::Support;

// Every result posted, in order, as "SQLSTATE/specifier" ("22003/0",
// "01S07/1", "01004"): the specifier is shown for the kinds that have one.
class RecordingListener : public IConversionListener {
public:
    // The result is turned into text at once, so the listener does not depend on the result object
    // after the call returns.
    void Post(const ConversionResult& in_result) override { m_posts.push_back(Describe(in_result)); }

    // No posts give "-", the same mark the case tables use, so a test can compare a table field
    // with this string directly. Two posts read like "01S07/1,01004", and their order matters.
    std::string Joined() const
    {
        std::string all;
        for (const std::string& p : m_posts)
            all += (all.empty() ? "" : ",") + p;
        return all.empty() ? "-" : all;
    }
    void Clear() { m_posts.clear(); }

    // These strings are what the tests and case tables expect, so a changed spelling here breaks
    // them. The specifier separates results with the same SQLSTATE, such as the two directions of
    // a numeric overflow.
    static std::string Describe(const ConversionResult& in_result)
    {
        switch (in_result.m_conversionState) {
        case CONV_NUMERIC_OUT_OF_RANGE:
            return "22003/" + std::to_string(in_result.m_overflowSpecifier);
        case CONV_INTERVAL_FIELD_OVERFLOW:
            return "22015/" + std::to_string(in_result.m_overflowSpecifier);
        case CONV_FRACTIONAL_TRUNCATION:
            return "01S07/" + std::to_string(in_result.m_fractionalTruncationSpecifier);
        case CONV_STRING_TRUNCATION: return "01004";
        case CONV_STRING_TRUNCATION_ERR: return "22001";
        case CONV_INVALID_CHAR_VAL_FOR_CAST: return "22018";
        case CONV_DATETIME_FIELD_OVERFLOW: return "22008";
        // A state without a spelling of its own still shows up by number, so an unexpected post
        // fails the comparison instead of vanishing.
        default: return "state" + std::to_string(in_result.m_conversionState);
        }
    }

    std::vector<std::string> m_posts;
};

// A buffer of in_size bytes between guard bytes; Intact tells whether a
// write went outside it.
class GuardedBuffer {
public:
    // Stray writes are noticed within this many bytes on either side of the buffer.
    static constexpr size_t GUARD = 16;
    // A byte counts as written only if it differs from this value, so expected output made up of
    // A5 bytes would look untouched.
    static constexpr unsigned char FILL = 0xA5;

    // A size of 0 is allowed: the two guards then touch, and Data still returns a real address.
    // That keeps an empty buffer distinct from a null target, which asks for the length only.
    explicit GuardedBuffer(size_t in_size) : m_size(in_size), m_bytes(in_size + 2 * GUARD, FILL) {}
    unsigned char* Data() { return m_bytes.data() + GUARD; }
    size_t Size() const { return m_size; }
    bool Intact() const
    {
        for (size_t i = 0; i < GUARD; ++i) {
            // One index walks both guards. With a size of 4, bytes 0 to 15 and 20 to 35 are guards
            // and 16 to 19 belong to the caller.
            if (m_bytes[i] != FILL || m_bytes[GUARD + m_size + i] != FILL)
                return false;
        }
        return true;
    }
    // Whether the buffer itself was written at all.
    bool Untouched() const
    {
        for (size_t i = 0; i < m_size; ++i) {
            if (m_bytes[GUARD + i] != FILL)
                return false;
        }
        return true;
    }

private:
    size_t m_size;
    std::vector<unsigned char> m_bytes;
};

// ASCII text in the encoding, one code unit per character.
inline std::string Encode(const std::string& in_text, EncodingType in_encoding)
{
    std::string out;
    // Each byte becomes one character, so in the wide encodings the byte E9 turns into U+00E9,
    // while a multi-byte UTF-8 sequence would become several characters. Narrow text passes
    // through unchanged.
    for (unsigned char c : in_text) {
        switch (in_encoding) {
        case ENC_UTF_16LE: out += static_cast<char>(c); out += '\0'; break;
        case ENC_UTF_16BE: out += '\0'; out += static_cast<char>(c); break;
        // Three zero bytes complete the four-byte unit; "1" becomes 31 00 00 00, and the
        // big-endian case puts the zeros first.
        case ENC_UTF_32LE: out += static_cast<char>(c); out.append(3, '\0'); break;
        case ENC_UTF_32BE: out.append(3, '\0'); out += static_cast<char>(c); break;
        default: out += static_cast<char>(c); break;
        }
    }
    return out;
}

// Every member a functor may hold; a thunk copies the ones of its set.
struct FunctorConfig {
    // The default leaves no room, so a test of a functor that reads this member must set it to the
    // same length it passes in the call.
    int32_t targetLength = 0;
    // Both encodings default to UTF-16LE, which lets tests on a little-endian host pass char16_t
    // literals without setting anything.
    EncodingType targetEncoding = ENC_UTF_16LE;
    EncodingType sourceEncoding = ENC_UTF_16LE;
    // Precision 38 with scale 0 accepts the largest whole numbers, so a test sees a numeric
    // overflow or a cut fraction only where its value calls for one.
    int16_t precision = 38;
    int16_t scale = 0;
    int16_t fractionalPrecision = 9;
    uint32_t leadingPrecision = 2;
    int16_t sourcePrecision = 6;
    int32_t sourceLeadingPrecision = 9;
    bool keepZeroFraction = false;
    bool padLeadingField = false;
    bool keepLeadingZero = false;
    bool truncateZero = false;
};

// The thunk casts its functor to the member set named in the pair list, and that static type picks
// the overload. A set without members needs this empty one, or its pairs would not compile. A new
// member set needs an overload of its own.
inline void Configure(SqlToCMembersNone&, const FunctorConfig&) {}
inline void Configure(SqlToCMembersSourceEncoding& m, const FunctorConfig& c) { m.m_sourceEncoding = c.sourceEncoding; }
inline void Configure(SqlToCMembersNumeric& m, const FunctorConfig& c)
{
    m.m_precision = c.precision;
    m.m_scale = c.scale;
}
// The fields match those of the numeric set above, but the type is a different one, and overloads
// are chosen by type.
inline void Configure(SqlToCMembersPrecisionScale& m, const FunctorConfig& c)
{
    m.m_precision = c.precision;
    m.m_scale = c.scale;
}
inline void Configure(SqlToCMembersWideNumeric& m, const FunctorConfig& c)
{
    m.m_sourceEncoding = c.sourceEncoding;
    m.m_precision = c.precision;
    m.m_scale = c.scale;
}
inline void Configure(SqlToCMembersTimestamp& m, const FunctorConfig& c) { m.m_fractionalPrecision = c.fractionalPrecision; }
inline void Configure(SqlToCMembersWideTimestamp& m, const FunctorConfig& c)
{
    m.m_sourceEncoding = c.sourceEncoding;
    m.m_fractionalPrecision = c.fractionalPrecision;
}
inline void Configure(SqlToCMembersTargetLength& m, const FunctorConfig& c) { m.m_targetLength = c.targetLength; }
inline void Configure(SqlToCMembersWideBinary& m, const FunctorConfig& c)
{
    m.m_sourceEncoding = c.sourceEncoding;
    m.m_targetLength = c.targetLength;
}
inline void Configure(SqlToCMembersTargetEncodingLength& m, const FunctorConfig& c)
{
    m.m_targetEncoding = c.targetEncoding;
    m.m_targetLength = c.targetLength;
}
inline void Configure(SqlToCMembersLengthTargetEncoding& m, const FunctorConfig& c)
{
    m.m_targetLength = c.targetLength;
    m.m_targetEncoding = c.targetEncoding;
}
inline void Configure(SqlToCMembersLeadingFractional& m, const FunctorConfig& c)
{
    m.m_leadingPrecision = c.leadingPrecision;
    m.m_fractionalPrecision = c.fractionalPrecision;
}

inline void Configure(SqlToCMembersInterval& m, const FunctorConfig& c)
{
    m.m_leadingPrecision = c.leadingPrecision;
    m.m_fractionalPrecision = c.fractionalPrecision;
}
inline void Configure(SqlToCMembersWideInterval& m, const FunctorConfig& c)
{
    // The cast selects the overload for the plain interval members. Without it this function would
    // be the best match for its own call and would recurse without end.
    Configure(static_cast<SqlToCMembersInterval&>(m), c);
    m.m_sourceEncoding = c.sourceEncoding;
}

#include "TemporalMembersKit.h"
inline void Configure(SqlToCMembersNumericText& m, const FunctorConfig& c)
{
    m.m_keepLeadingZero = c.keepLeadingZero;
    m.m_truncateZero = c.truncateZero;
}
inline void Configure(SqlToCMembersWideNumericText& m, const FunctorConfig& c)
{
    m.m_targetEncoding = c.targetEncoding;
    m.m_keepLeadingZero = c.keepLeadingZero;
    m.m_truncateZero = c.truncateZero;
}
inline void Configure(SqlToCMembersSourceNumeric& m, const FunctorConfig& c)
{
    // The source precision is fixed at 38 for these functors; the config's sourcePrecision, 6 by
    // default, has no effect on them.
    m.m_sourcePrecision = 38;
    m.m_precision = c.precision;
    m.m_scale = c.scale;
}
inline void Configure(SqlToCMembersTargetEncoding& m, const FunctorConfig& c) { m.m_targetEncoding = c.targetEncoding; }
inline void Configure(SqlToCMembersLeading& m, const FunctorConfig& c) { m.m_leadingPrecision = c.leadingPrecision; }

// A plain function pointer lets the thunks of all pairs share one table although each functor is a
// different type. The arguments are config, source, source length in bytes, target or null, the
// in/out target length, and the listener.
typedef void (*FunctorCall)(const FunctorConfig&, const void*, int32_t, void*, int32_t&,
                            IConversionListener&);

// The source is a SQL type and the target a C type.
struct PairEntry {
    TDWType source;
    TDWType target;
    FunctorCall call;
};

// Every built pair, from the pair list (made once, in FunctorPairTable.cpp).
const std::vector<PairEntry>& BuiltPairs();

// A pair that is not in the list throws, so the test fails with a message rather than calling
// through a null pointer.
inline FunctorCall FindPair(TDWType in_source, TDWType in_target)
{
    for (const PairEntry& e : BuiltPairs()) {
        if (e.source == in_source && e.target == in_target)
            return e.call;
    }
    throw std::runtime_error("no functor for the pair");
}

// C target names as the case tables write them.
inline TDWType TargetByName(const std::string& in_name)
{
    // A name used in a case table must be listed here. A new target may also need a case in
    // Render, unless its value should appear as hex bytes.
    static const std::map<std::string, TDWType> s_names = {
        {"CHAR", TDW_C_CHAR}, {"BIT", TDW_C_BIT}, {"WCHAR", TDW_C_WCHAR},
        {"BINARY", TDW_C_BINARY}, {"NUMERIC", TDW_C_NUMERIC}, {"STINYINT", TDW_C_STINYINT},
        {"UTINYINT", TDW_C_UTINYINT}, {"TINYINT", TDW_C_TINYINT}, {"SBIGINT", TDW_C_SBIGINT},
        {"UBIGINT", TDW_C_UBIGINT}, {"SSHORT", TDW_C_SSHORT}, {"USHORT", TDW_C_USHORT},
        {"SHORT", TDW_C_SHORT}, {"SLONG", TDW_C_SLONG}, {"ULONG", TDW_C_ULONG},
        {"LONG", TDW_C_LONG}, {"FLOAT", TDW_C_FLOAT}, {"DOUBLE", TDW_C_DOUBLE},
        {"DATE", TDW_C_TYPE_DATE}, {"TIME", TDW_C_TYPE_TIME}, {"TIMESTAMP", TDW_C_TYPE_TIMESTAMP},
        {"GUID", TDW_C_GUID}, {"INTERVAL_DAY", TDW_C_INTERVAL_DAY},
        {"INTERVAL_SECOND", TDW_C_INTERVAL_SECOND}, {"INTERVAL_YEAR", TDW_C_INTERVAL_YEAR},
        {"INTERVAL_DAY_TO_SECOND", TDW_C_INTERVAL_DAY_TO_SECOND},
        {"INTERVAL_MONTH", TDW_C_INTERVAL_MONTH}, {"INTERVAL_HOUR", TDW_C_INTERVAL_HOUR},
        {"INTERVAL_MINUTE", TDW_C_INTERVAL_MINUTE},
        {"INTERVAL_YEAR_TO_MONTH", TDW_C_INTERVAL_YEAR_TO_MONTH},
        {"INTERVAL_MINUTE_TO_SECOND", TDW_C_INTERVAL_MINUTE_TO_SECOND}};
    auto it = s_names.find(in_name);
    if (it == s_names.end())
        throw std::runtime_error("unknown target " + in_name);
    return it->second;
}

// Text escapes of the case tables: \s a space, \t a tab, \xHH a byte, \\ a
// backslash; a lone "" is the empty text.
inline std::string Unescape(const std::string& in_text)
{
    // Only a field that consists of just the two quotes means empty text; quotes inside a longer
    // field are ordinary characters.
    if (in_text == "\"\"")
        return "";
    std::string out;
    for (size_t i = 0; i < in_text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (in_text[i] != '\\' || i + 1 == in_text.size()) {
            out += in_text[i];
            continue;
        }
        const char c = in_text[++i];
        if (c == 's') {
            out += ' ';
        } else if (c == 't') {
            out += '\t';
        } else if (c == 'x' && i + 2 < in_text.size() + 1) {
            // After "\x41" the index stands on the x: the two digits give the byte 41, and the
            // index then moves past them.
            out += static_cast<char>(std::stoi(in_text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            // An escaped character without a special meaning stands for itself, which is also how
            // a double backslash becomes one.
            out += c;
        }
    }
    return out;
}

// One line of a case table: tab-separated fields; '#' starts a comment line.
inline std::vector<std::vector<std::string>> ReadCaseTable(const std::string& in_path)
{
    std::ifstream in(in_path);
    // A wrong path throws, so it cannot pass for a table without rows.
    if (!in)
        throw std::runtime_error("cannot read " + in_path);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::stringstream ss(line);
        std::string field;
        // Empty fields between two tabs are kept, but nothing is produced after a tab that ends
        // the line, so such a row comes out one field shorter.
        while (std::getline(ss, field, '\t'))
            fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

// Runs a Python oracle: in_command (the interpreter, the script and its mode)
// gets a file of the lines and the name of its answer file, one answer per
// line in order.
inline std::vector<std::string> RunOracle(const std::string& in_command,
                                          const std::vector<std::string>& in_lines)
{
    const char* tmp = std::getenv("TMPDIR");
    // The process id keeps test programs that run at the same time apart. Calls within one process
    // share the two names, so they must run one after another.
    const std::string base = std::string(tmp ? tmp : "/tmp") + "/functor_oracle_" +
                             std::to_string(getpid());
    {
        // The enclosing block ends the stream's life, which flushes and closes the file before the
        // oracle reads it.
        std::ofstream out(base + ".in", std::ios::binary);
        for (const std::string& l : in_lines)
            out << l << '\n';
    }
    // The paths are quoted for the shell because the temporary directory may contain spaces. The
    // command itself is not, since it carries its own arguments.
    const std::string command = in_command + " '" + base + ".in' '" + base + ".out'";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("the oracle failed: " + command);
    std::vector<std::string> answers;
    // The number of answers is not compared with the number of lines here, so a caller that pairs
    // them up must check the sizes first.
    std::ifstream in(base + ".out");
    for (std::string line; std::getline(in, line);)
        answers.push_back(line);
    std::remove((base + ".in").c_str());
    std::remove((base + ".out").c_str());
    return answers;
}

// Two digits per byte, high half first, in memory order: the bytes 39 30 give "3930". The unsigned
// type keeps the shift from producing a negative index for bytes of 80 and above.
inline std::string Hex(const unsigned char* in_bytes, size_t in_count)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < in_count; ++i) {
        out += digits[in_bytes[i] >> 4];
        out += digits[in_bytes[i] & 15];
    }
    return out;
}

// The value in a C buffer as the case tables write it.
inline std::string Render(TDWType in_target, const unsigned char* in_value, int32_t in_length)
{
    // The argument only supplies the type. The copy works for any alignment of the buffer and
    // reads the full size of the type whatever in_length says, so the buffer must hold a complete
    // value.
    auto get = [&](auto v) {
        std::memcpy(&v, in_value, sizeof(v));
        return v;
    };
    char text[96];
    switch (in_target) {
    case TDW_C_BIT:
    case TDW_C_UTINYINT: return std::to_string(get(static_cast<unsigned char>(0)));
    case TDW_C_STINYINT:
    case TDW_C_TINYINT: return std::to_string(get(static_cast<signed char>(0)));
    case TDW_C_SSHORT:
    case TDW_C_SHORT: return std::to_string(get(static_cast<short>(0)));
    case TDW_C_USHORT: return std::to_string(get(static_cast<unsigned short>(0)));
    case TDW_C_SLONG:
    case TDW_C_LONG: return std::to_string(get(0));
    case TDW_C_ULONG: return std::to_string(get(0u));
    case TDW_C_SBIGINT: return std::to_string(get(0LL));
    case TDW_C_UBIGINT: return std::to_string(get(0ULL));
    // Nine digits for a float and seventeen for a double are enough to tell any two different
    // values apart, so the text comparison is exact.
    case TDW_C_FLOAT: std::snprintf(text, sizeof(text), "%.9g", get(0.0f)); return text;
    case TDW_C_DOUBLE: std::snprintf(text, sizeof(text), "%.17g", get(0.0)); return text;
    case TDW_C_NUMERIC: {
        SQL_NUMERIC_STRUCT n = get(SQL_NUMERIC_STRUCT());
        // The value bytes are stored lowest first, so zeros at the end carry no information and
        // are dropped, but one byte stays. With precision 5 and scale 2, 123.45 is stored as
        // 12345, hex 3039, and shows as "5,2,1,3930"; zero ends in "00".
        int used = 16;
        while (used > 1 && n.val[used - 1] == 0)
            --used;
        std::snprintf(text, sizeof(text), "%d,%d,%d,", n.precision, n.scale, n.sign);
        return text + Hex(n.val, static_cast<size_t>(used));
    }
    case TDW_C_TYPE_DATE: {
        SQL_DATE_STRUCT d = get(SQL_DATE_STRUCT());
        // Fields are not padded, so the table must say 2024-1-2, not 2024-01-02.
        std::snprintf(text, sizeof(text), "%d-%u-%u", d.year, d.month, d.day);
        return text;
    }
    case TDW_C_TYPE_TIME: {
        SQL_TIME_STRUCT t = get(SQL_TIME_STRUCT());
        std::snprintf(text, sizeof(text), "%u:%u:%u", t.hour, t.minute, t.second);
        return text;
    }
    case TDW_C_TYPE_TIMESTAMP: {
        SQL_TIMESTAMP_STRUCT t = get(SQL_TIMESTAMP_STRUCT());
        // The fraction is a count of nanoseconds without leading zeros: half a second prints as
        // .500000000, but five milliseconds as .5000000.
        std::snprintf(text, sizeof(text), "%d-%u-%u %u:%u:%u.%u", t.year, t.month, t.day, t.hour,
                      t.minute, t.second, static_cast<unsigned>(t.fraction));
        return text;
    }
    case TDW_C_INTERVAL_DAY:
    case TDW_C_INTERVAL_SECOND:
    case TDW_C_INTERVAL_YEAR:
    case TDW_C_INTERVAL_DAY_TO_SECOND:
    case TDW_C_INTERVAL_MONTH:
    case TDW_C_INTERVAL_HOUR:
    case TDW_C_INTERVAL_MINUTE: {
        SQL_INTERVAL_STRUCT v = get(SQL_INTERVAL_STRUCT());
        // The type the functor stored, not the requested target, decides which part of the union
        // is read. The type and sign are printed as well, so a wrong one shows in the comparison.
        // Day-time intervals print all five fields, which also reveals values left in fields the
        // type does not use.
        if (v.interval_type == SQL_IS_MONTH)
            std::snprintf(text, sizeof(text), "%d,%d,%u", v.interval_type, v.interval_sign,
                          static_cast<unsigned>(v.intval.year_month.month));
        else if (v.interval_type == SQL_IS_YEAR)
            std::snprintf(text, sizeof(text), "%d,%d,%u", v.interval_type, v.interval_sign,
                          static_cast<unsigned>(v.intval.year_month.year));
        else
            std::snprintf(text, sizeof(text), "%d,%d,%u,%u,%u,%u,%u", v.interval_type,
                          v.interval_sign, static_cast<unsigned>(v.intval.day_second.day),
                          static_cast<unsigned>(v.intval.day_second.hour),
                          static_cast<unsigned>(v.intval.day_second.minute),
                          static_cast<unsigned>(v.intval.day_second.second),
                          static_cast<unsigned>(v.intval.day_second.fraction));
        return text;
    }
    // Targets without a case above, such as text and binary, appear as the hex of their bytes.
    // Only here does in_length count; zero or a negative length gives an empty string.
    default: return Hex(in_value, in_length > 0 ? static_cast<size_t>(in_length) : 0);
    }
}

}  // namespace functor_test
