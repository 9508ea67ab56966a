// The character copies and the transcoding as bulk converters: cuts,
// terminators, whole lengths, warnings per row, and agreement with ICU and
// glibc iconv on whole UTF-8 cells.
#include <gtest/gtest.h>

#include <iconv.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include "BulkTestKit.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlToCBulkConverter.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

using namespace Talvik::Support;
using bulk_test::CountingListener;

namespace {

// Runs the character functors as bulk converters over small hand-made segments and compares the
// bytes, length slots and warnings they leave. Segment does the shared work: it turns strings into
// cells, fills the target with a marker byte, calls Convert once and splits the buffer back into
// one string per row. The tests go from single cells around the cutting points, through a null
// target, to whole cells compared with ICU and iconv and to a converter used twice. The last test
// takes its converters from MakeTextCopyBulkConverter and feeds them the text of numbers.
const int TRUNC = CONV_STRING_TRUNCATION;
const int RANGE = CONV_NUMERIC_OUT_OF_RANGE;

// Converts one segment of in_cells (nullptr text: NULL) into elements of
// in_element bytes, filled with 0xEE beforehand.
struct Segment {
    std::vector<std::string> elements;
    std::vector<SQLLEN> lengths;
    std::vector<bulk_test::CountingListener::Post_> posts;

    // The element size also serves as the stride, so the rows lie back to back and a write past
    // one element shows up in the next. The cells point into the caller's strings, which are
    // needed only while this constructor runs.
    Segment(ISqlToCBulkConverter& io_converter, const std::vector<const std::string*>& in_cells,
        int in_element)
    {
        std::vector<DataLengthColumn> cells;
        for (const std::string* c : in_cells)
            cells.push_back(c ? DataLengthColumn{c->data(), static_cast<int32_t>(c->size())}
                              : DataLengthColumn{nullptr, COLSEG_NULL_LENGTH});
        AbstractColumnSegment segment{};
        segment.m_kind = COLSEG_DATA_LENGTH;
        segment.m_rowCount = static_cast<uint32_t>(cells.size());
        segment.m_cells = cells.data();
        // One spare element and slot to see that nothing runs past the rows.
        std::string buffer((cells.size() + 1) * static_cast<size_t>(in_element) + 1, '\xEE');
        // The marker 0x5A5A makes an unwritten slot visible, as no test expects that length. The
        // extra slot at the end must keep it.
        lengths.assign(cells.size() + 1, 0x5A5A);
        CountingListener listener;
        EXPECT_EQ(io_converter.Convert(segment, &buffer[0], in_element, in_element, lengths.data(),
                                       sizeof(SQLLEN), listener),
                  static_cast<int>(cells.size()));
        EXPECT_EQ(lengths.back(), 0x5A5A);
        lengths.pop_back();
        // Runs one step past the last row to pick up the spare element, which is checked and then
        // dropped, so that elements has one entry per row.
        for (size_t i = 0; i <= cells.size(); ++i)
            elements.push_back(buffer.substr(i * in_element, in_element));
        EXPECT_EQ(elements.back(), std::string(in_element, '\xEE'));
        // For 3 cells of 10 bytes the buffer has 41 bytes: 30 for the rows, 10 spare and this last
        // one. It also keeps &buffer[0] and back() on a real character when the element size is 0.
        EXPECT_EQ(buffer.back(), '\xEE');
        elements.pop_back();
        posts = listener.posts;
    }
};

// Sets the functor's room by hand, without the metadata factories, so that odd sizes such as 0 or
// 7 bytes can be tried directly.
template <int N>
SqlToCBulkConverter<CharToCharIdentEncCvtFunctor<N>, false> Copy(int32_t in_element)
{
    CharToCharIdentEncCvtFunctor<N> functor;
    functor.m_targetLength = in_element;
    return SqlToCBulkConverter<CharToCharIdentEncCvtFunctor<N>, false>(functor);
}

using Transcoder = SqlToCBulkConverter<CharToFromWCharCvtFunctor, false>;

struct CellCase {
    const char* name;
    int width;          // 1, 2, 4: identity copy; 0: UTF-8 to UTF-16LE
    // The target's room in bytes, terminator included.
    int element;
    std::string cell;
    std::string expected;  // the whole element afterwards
    // The length of the whole converted text without its terminator, also when less was written.
    SQLLEN length;
    bool truncated;
};

TEST(BulkChar, OneCellCases)
{
    const std::string E1 = "\xEE";
    // Room is counted in whole units, one of them kept for the terminator. A 2-byte copy into 7
    // bytes has 3 units: "abcd", two zero bytes, and the seventh byte untouched. A 4-byte copy
    // into 11 has 2 units: "abcd" and four zeros. A byte copy may split a character, while the
    // transcoding stops before one that does not fit. With no room for even a terminator nothing
    // is written, but the length is still reported. The lone byte 0xFF becomes U+FFFD.
    const CellCase cases[] = {
        {"copy fits", 1, 10, "123456789", std::string("123456789\0", 10), 9, false},
        {"copy one over", 1, 10, "1234567890", std::string("123456789\0", 10), 10, true},
        {"copy splits a character", 1, 3, "a\xC3\xA9", std::string("a\xC3\0", 3), 3, true},
        {"2-byte copy cut at a unit", 2, 7, "abcdefghij", std::string("abcd\0\0", 6) + E1, 10,
         true},
        {"4-byte copy cut at a unit", 4, 11, "abcdefghijkl",
         std::string("abcd\0\0\0\0", 8) + E1 + E1 + E1, 12, true},
        {"copy into 0 bytes", 1, 0, "abc", "", 3, true},
        {"2-byte copy into 1 byte", 2, 1, "ab", E1, 2, true},
        {"odd cell, 2-byte copy", 2, 8, "abc", std::string("abc\0\0", 5) + E1 + E1 + E1, 3, false},
        {"empty cell", 1, 4, "", std::string("\0", 1) + E1 + E1 + E1, 0, false},
        {"transcode cut at a character", 0, 4, "a\xC3\xA9", std::string("a\0\0\0", 4), 4, true},
        {"transcode into 1 byte", 0, 1, "ab", E1, 4, true},
        {"transcode bad byte", 0, 8, "\xFF", std::string("\xFD\xFF\0\0", 4) + E1 + E1 + E1 + E1,
         2, false},
        {"transcode empty", 0, 4, "", std::string("\0\0", 2) + E1 + E1, 0, false},
        {"transcode 2500 characters into 100 bytes", 0, 100, std::string(2500, 'x'), "", 5000,
         true},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto copy1 = Copy<1>(c.element);
        auto copy2 = Copy<2>(c.element);
        auto copy4 = Copy<4>(c.element);
        Transcoder transcoder(CharToFromWCharCvtFunctor(ENC_UTF_8, ENC_UTF_16LE));
        // The three copies are unrelated template types, so the conditional needs casts to their
        // common interface before it can choose between them.
        ISqlToCBulkConverter& converter = c.width == 1 ? static_cast<ISqlToCBulkConverter&>(copy1)
                                          : c.width == 2 ? static_cast<ISqlToCBulkConverter&>(copy2)
                                          : c.width == 4 ? static_cast<ISqlToCBulkConverter&>(copy4)
                                                         : transcoder;
        // The cell between a NULL row and another copy of itself: warnings
        // go to rows 1 and 2, the NULL row's element stays untouched.
        const Segment r(converter, {nullptr, &c.cell, &c.cell}, c.element);
        // -1 is the value of SQL_NULL_DATA.
        EXPECT_EQ(r.lengths[0], -1);
        EXPECT_EQ(r.elements[0], std::string(c.element, '\xEE'));
        for (int row = 1; row <= 2; ++row) {
            EXPECT_EQ(r.lengths[row], c.length);
            // An empty expectation means that the element is checked elsewhere, except for an
            // element of 0 bytes, where the empty string really is the expected content.
            if (!c.expected.empty() || c.element == 0) {
                EXPECT_EQ(r.elements[row], c.expected);
            }
        }
        std::vector<uint32_t> rows;
        for (const auto& p : r.posts) {
            EXPECT_EQ(p.state, TRUNC);
            rows.push_back(p.row);
        }
        // Comparing the whole list fixes the number and order of the warnings as well as their
        // rows.
        EXPECT_EQ(rows, c.truncated ? (std::vector<uint32_t>{1, 2}) : (std::vector<uint32_t>{}));
    }
    // The long cell's element: 49 characters and a 2-byte terminator.
    Transcoder transcoder(CharToFromWCharCvtFunctor(ENC_UTF_8, ENC_UTF_16LE));
    const std::string cell(2500, 'x');
    // 100 bytes hold 50 UTF-16 units; one goes to the terminator, which leaves 49 of the 2500
    // characters.
    const Segment r(transcoder, {&cell}, 100);
    std::string expected;
    for (int i = 0; i < 49; ++i)
        expected += std::string("x\0", 2);
    EXPECT_EQ(r.elements[0], expected + std::string("\0\0", 2));
}

TEST(BulkChar, NullTargetGivesWholeLengths)
{
    AbstractColumnSegment segment{};
    // Three characters of 1, 2 and 3 bytes: 6 bytes as they stand, and 3 times 4, so 12, in
    // UTF-32.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC";
    const DataLengthColumn cells[] = {{text.data(), 6}, {nullptr, COLSEG_NULL_LENGTH}};
    segment.m_kind = COLSEG_DATA_LENGTH;
    segment.m_rowCount = 2;
    segment.m_cells = cells;
    // The room of 2 is less than the 6 bytes of text, yet with a null target nothing counts as
    // truncated.
    auto copy = Copy<1>(2);
    Transcoder transcoder(CharToFromWCharCvtFunctor(ENC_UTF_8, ENC_UTF_32LE));
    for (ISqlToCBulkConverter* c : {static_cast<ISqlToCBulkConverter*>(&copy),
                                    static_cast<ISqlToCBulkConverter*>(&transcoder)}) {
        SQLLEN lengths[2];
        CountingListener listener;
        EXPECT_EQ(c->Convert(segment, nullptr, 2, 2, lengths, sizeof(SQLLEN), listener), 2);
        EXPECT_EQ(lengths[0], c == &copy ? 6 : 12);
        EXPECT_EQ(lengths[1], -1);
        EXPECT_TRUE(listener.posts.empty());
    }
}

// ICU's whole conversion of in_text, and glibc's (false when iconv refuses).
std::string Icu(const std::string& in_text, const char* in_to)
{
    // One input byte gives at most 4 output bytes, as ASCII does in UTF-32, so four times the
    // input is enough; the 8 more leave room for a terminator.
    std::string out(in_text.size() * 4 + 8, '\0');
    UErrorCode status = U_ZERO_ERROR;
    // By default ICU replaces malformed input instead of failing, so the call succeeds for the
    // invalid cells too and shows what the replacement should look like.
    const int32_t n = ucnv_convert(in_to, "UTF-8", &out[0], static_cast<int32_t>(out.size()),
                                   in_text.data(), static_cast<int32_t>(in_text.size()), &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    out.resize(static_cast<size_t>(n));
    return out;
}

bool Glibc(const std::string& in_text, const char* in_to, std::string& out_text)
{
    iconv_t cd = iconv_open(in_to, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    std::string out(in_text.size() * 4 + 8, '\0');
    // iconv takes a non-const pointer for its input although it does not write through it.
    char* in = const_cast<char*>(in_text.data());
    size_t inLeft = in_text.size();
    char* to = &out[0];
    size_t outLeft = out.size();
    // iconv moves the pointers and counts the remaining room down, so the size written is the
    // buffer size less outLeft. A malformed sequence, or a character the target lacks, makes it
    // return -1.
    const bool ok = iconv(cd, &in, &inLeft, &to, &outLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    out_text = out;
    return ok;
}

TEST(BulkChar, TranscodingAgreesWithIcuAndIconv)
{
    std::string big;
    // The piece is 25 bytes long with characters of 1 to 4 bytes. As 25 is odd, repeated copies
    // start at shifting offsets within blocks of a power-of-two size. The loop stops after 41944
    // copies, at 1048600 bytes.
    while (big.size() < (1u << 20))
        big += "plain \xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD \xF0\x9F\x98\x80 ";
    struct Cell {
        std::string text;
        bool valid;
    };
    const Cell cells[] = {
        {"ascii only", true},
        {"caf\xC3\xA9 \xC3\xBF", true},                       // 2-byte, all in Latin-1
        {"\xE2\x82\xAC \xE4\xB8\xAD\xE6\x96\x87", true},     // 3-byte
        {"\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", true},          // 4-byte, the last code point
        {"a\xFF" "b", false},                                // a byte that starts nothing
        {"a\xC3", false},                                    // cut sequence at the end
        {"\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80", false},     // overlong, surrogate, too large
        {"\xE2\x82x", false},                                // cut sequence inside
        {big, true},
    };
    const struct {
        EncodingType encoding;
        // With the byte order in the name, neither library writes a byte order mark.
        const char* name;
        int unit;
    } targets[] = {{ENC_LATIN1, "ISO-8859-1", 1}, {ENC_UTF_16LE, "UTF-16LE", 2},
                   {ENC_UTF_32LE, "UTF-32LE", 4}};
    for (const auto& t : targets) {
        // One converter for every cell: its kept stream converter must not
        // carry anything from one cell into the next.
        Transcoder transcoder(CharToFromWCharCvtFunctor(ENC_UTF_8, t.encoding));
        for (const Cell& cell : cells) {
            SCOPED_TRACE(std::string(t.name) + " cell of " + std::to_string(cell.text.size()));
            const std::string icu = Icu(cell.text, t.name);
            // Exactly the converted text and one terminator, so a single byte too many would
            // already be a truncation.
            const int element = static_cast<int>(icu.size()) + t.unit;
            const Segment r(transcoder, {&cell.text}, element);
            EXPECT_EQ(r.lengths[0], static_cast<SQLLEN>(icu.size()));
            // Compared inside EXPECT_TRUE so that a failure prints the first differing offset and
            // not a megabyte of text.
            EXPECT_TRUE(r.elements[0] == icu + std::string(t.unit, '\0'))
                << "first difference at "
                << std::mismatch(icu.begin(), icu.end(), r.elements[0].begin()).first - icu.begin();
            EXPECT_TRUE(r.posts.empty());
            std::string glibc;
            // iconv refuses valid characters that Latin-1 lacks, such as the euro sign, where ICU
            // substitutes. The two are compared only where iconv converted the whole cell.
            if (cell.valid && Glibc(cell.text, t.name, glibc)) {
                EXPECT_TRUE(glibc == icu);
            }
        }
    }
}

TEST(BulkChar, KeptStreamConverterGivesFreshResults)
{
    const std::string a = "\xC3\xA9t\xC3\xA9", cut = "x\xE2\x82", b = "\xE2\x82\xAC";
    Transcoder kept(CharToFromWCharCvtFunctor(ENC_UTF_8, ENC_UTF_16LE));
    // The first run ends in the middle of a 3-byte character. If the kept converter held on to
    // those two bytes, the next run's first cell would differ from the fresh converter's.
    const Segment first(kept, {&a, &cut}, 16);
    const Segment second(kept, {&b, &a}, 16);
    Transcoder fresh(CharToFromWCharCvtFunctor(ENC_UTF_8, ENC_UTF_16LE));
    const Segment again(fresh, {&b, &a}, 16);
    EXPECT_EQ(second.elements, again.elements);
    EXPECT_EQ(second.lengths, again.lengths);
    EXPECT_EQ(second.elements[0].substr(0, 4), std::string("\xAC\x20\0\0", 4));
}

// A number's server text into C CHAR and UTF-16 C WCHAR: the characters
// before the decimal point (sign included) and the terminator must fit, else
// the row is 22003 and its element untouched; only fraction digits are cut.
TEST(BulkChar, NumberTextKeepsItsWholeDigits)
{
    SqlDataTypeUtilities sqlUtilities;
    SqlTypeMetadataFactory sqlFactory{&sqlUtilities, ENC_UTF_8, ENC_UTF_16LE};
    SqlCDataTypeUtilities cUtilities;
    SqlCTypeMetadataFactory cFactory{&cUtilities};
    // "-12" needs 3 characters and a terminator, so 3 units refuse it and 4 take it. "123.456" has
    // 3 characters before the point: 4 units give "123", 6 give "123.4". "1.5e+20" has a point,
    // but losing its exponent would change the value, so 7 units refuse it although only the
    // terminator is missing.
    const struct {
        int16_t sqlType;
        std::string cell;
        int units;             // the element's room in characters, terminator included
        const char* expected;  // the text written; null: refused
        int state;             // 0: none
    } cases[] = {
        {SQL_INTEGER, "12345678", 4, nullptr, RANGE},
        {SQL_INTEGER, "12345678", 8, nullptr, RANGE},
        {SQL_INTEGER, "12345678", 9, "12345678", 0},
        {SQL_SMALLINT, "-12", 3, nullptr, RANGE},
        {SQL_SMALLINT, "-12", 4, "-12", 0},
        {SQL_BIGINT, "-9223372036854775808", 12, nullptr, RANGE},
        {SQL_NUMERIC, "123.456", 3, nullptr, RANGE},
        {SQL_NUMERIC, "123.456", 4, "123", TRUNC},
        {SQL_NUMERIC, "123.456", 6, "123.4", TRUNC},
        {SQL_NUMERIC, "0.3333", 3, "0.", TRUNC},
        {SQL_NUMERIC, "-0.5", 2, nullptr, RANGE},
        {SQL_NUMERIC, "NaN", 3, nullptr, RANGE},
        {SQL_DOUBLE, "1234.5", 3, nullptr, RANGE},
        {SQL_DOUBLE, "1234.5", 5, "1234", TRUNC},
        {SQL_DOUBLE, "1.5e+20", 7, nullptr, RANGE},
        {SQL_DOUBLE, "1e-05", 5, nullptr, RANGE},
        {SQL_DOUBLE, "1e-05", 6, "1e-05", 0},
        {SQL_REAL, "-Infinity", 9, nullptr, RANGE},
        // Money: a currency sign and group separators before the point; a
        // decimal comma leaves no point to cut at.
        {SQL_NUMERIC, "-$1,234.56", 8, "-$1,234", TRUNC},
        {SQL_NUMERIC, "-$1,234.56", 7, nullptr, RANGE},
        {SQL_NUMERIC, "1.234,56 EUR", 11, nullptr, RANGE},
    };
    // The rooms are given in characters, so both widths must give the same outcome; only the byte
    // counts double.
    for (int wide = 0; wide < 2; ++wide) {
        for (const auto& c : cases) {
            SCOPED_TRACE((wide ? "wide " : "narrow ") + c.cell + " into " +
                         std::to_string(c.units));
            AutoPtr<SqlTypeMetadata> sql(
                sqlFactory.CreateNewSqlTypeMetadata(c.sqlType, false, TDW_BUFFER_OWNED));
            sql->SetEncoding(ENC_UTF_8);
            AutoPtr<SqlCTypeMetadata> target =
                cFactory.CreateNewSqlCTypeMetadata(wide ? SQL_C_WCHAR : SQL_C_CHAR);
            target->SetEncoding(wide ? ENC_UTF_16LE : ENC_UTF_8);
            const int unit = wide ? 2 : 1;
            const int element = c.units * unit;
            target->SetOctetLength(element);
            AutoPtr<ISqlToCBulkConverter> converter = MakeTextCopyBulkConverter(*sql, *target);
            ASSERT_TRUE(converter.Get());
            // The cell between two that fit: only its own row is refused or cut.
            const std::string fits = "1";
            const Segment r(*converter, {&fits, &c.cell, &fits}, element);
            // The text is ASCII, so each byte becomes one unit. The whole length is reported for
            // refused rows too.
            const SQLLEN whole = static_cast<SQLLEN>(c.cell.size()) * unit;
            EXPECT_EQ(r.lengths, (std::vector<SQLLEN>{unit, whole, unit}));
            std::vector<bulk_test::CountingListener::Post_> want;
            if (c.state)
                want.push_back({1, c.state});
            // Asserted, not just expected, because posts[0] is read next.
            ASSERT_EQ(r.posts.size(), want.size());
            if (c.state) {
                EXPECT_EQ(r.posts[0].row, 1u);
                EXPECT_EQ(r.posts[0].state, c.state);
            }
            // Starts as pure filler, which is what a refused row must still hold. For a written
            // row the text and terminator replace the front, so the bytes behind them are checked
            // as untouched.
            std::string expected(element, '\xEE');
            if (c.expected) {
                std::string text;
                for (const char* p = c.expected; *p; ++p)
                    text += wide ? std::string(1, *p) + '\0' : std::string(1, *p);
                text += std::string(unit, '\0');
                expected.replace(0, text.size(), text);
            }
            EXPECT_EQ(r.elements[1], expected);
        }
    }
}

}  // namespace
