// The bit, binary and GUID sources.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FunctorTestKit.h"
#include "TypedDataWrapper/TDWGuid.h"

using namespace functor_test;

namespace {

// Holds what a conversion leaves behind in printable form, so that one table row can state the
// expected result.
struct Outcome {
    std::string posts;
    int32_t length;
    std::string written;  // hex of the buffer
};

// Runs one conversion picked at run time by its type pair. The length goes in as the buffer size
// and comes back as whatever the functor reports, so a refused call may return it unchanged. A
// negative size is passed on to the functor as it is, but the buffer itself then has no bytes, and
// the Intact check catches a write outside it.
Outcome Convert(TDWType in_source, TDWType in_target, const void* in_value, int32_t in_valueLength,
            int32_t in_bufferLength, FunctorConfig in_config = FunctorConfig())
{
    in_config.targetLength = in_bufferLength;
    GuardedBuffer buffer(in_bufferLength > 0 ? static_cast<size_t>(in_bufferLength) : 0);
    RecordingListener listener;
    int32_t length = in_bufferLength;
    FindPair(in_source, in_target)(in_config, in_value, in_valueLength, buffer.Data(), length,
                                   listener);
    EXPECT_TRUE(buffer.Intact());
    // "-" means that no byte was touched, which keeps a refused conversion apart from one that
    // wrote zeros.
    return Outcome{listener.Joined(), length,
                   buffer.Untouched() ? "-" : Hex(buffer.Data(), buffer.Size())};
}

}  // namespace

TEST(BitSourceFunctorTest, SizedTargetsRefuseShortBuffers)
{
    // The reported length leaves out the terminator: "1" needs two bytes as char but reports 1,
    // and four bytes as UTF-16 but reports 2. A refused row still reports the length the value
    // needs. The numeric row reads as precision 1, scale 0, sign 1 and a little-endian value of 1,
    // 19 bytes in total. The short wide buffer is the exception among the refusals, as its three
    // bytes are zeroed.
    const unsigned char one = 1;
    struct Case {
        TDWType target;
        int32_t buffer;
        const char* posts;
        int32_t length;
        const char* written;
    } cases[] = {
        {TDW_C_CHAR, 2, "-", 1, "3100"},
        {TDW_C_CHAR, 1, "22003/2", 1, "-"},
        {TDW_C_BINARY, 1, "-", 1, "01"},
        {TDW_C_BINARY, 0, "22003/2", 1, "-"},
        {TDW_C_SLONG, 4, "-", 4, "01000000"},
        {TDW_C_SLONG, 3, "22003/2", 4, "-"},
        {TDW_C_UBIGINT, 8, "-", 8, "0100000000000000"},
        {TDW_C_DOUBLE, 8, "-", 8, "000000000000F03F"},
        {TDW_C_FLOAT, 4, "-", 4, "0000803F"},
        {TDW_C_NUMERIC, 19, "-", 19, "01000101000000000000000000000000000000"},
        {TDW_C_NUMERIC, 18, "22003/2", 19, "-"},
        {TDW_C_BIT, 1, "-", 1, "01"},
        {TDW_C_BIT, 0, "22003/2", 1, "-"},
        {TDW_C_WCHAR, 4, "-", 2, "31000000"},
        {TDW_C_WCHAR, 3, "22003/2", 2, "000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.target) + " " + std::to_string(c.buffer));
        const Outcome o = Convert(TDW_SQL_BIT, c.target, &one, 1, c.buffer);
        EXPECT_EQ(c.posts, o.posts);
        EXPECT_EQ(c.length, o.length);
        EXPECT_EQ(c.written, o.written);
    }
    FunctorConfig be;
    be.targetEncoding = ENC_UTF_16BE;
    EXPECT_EQ("00310000", Convert(TDW_SQL_BIT, TDW_C_WCHAR, &one, 1, 4, be).written);
    // A zero bit still has precision 1 and the positive sign byte; only the value byte differs
    // from the row for one.
    const unsigned char zero = 0;
    EXPECT_EQ("01000100000000000000000000000000000000",
              Convert(TDW_SQL_BIT, TDW_C_NUMERIC, &zero, 1, 19).written);
}

// The structure a functor wrote, read back from the buffer's hex.
SQL_INTERVAL_STRUCT WrittenInterval(const std::string& in_hex)
{
    SQL_INTERVAL_STRUCT value;
    // This expectation does not stop the function. If nothing was written the text is "-", the
    // loop below does not run, and a zeroed structure is returned instead of std::stoul throwing.
    EXPECT_EQ(2 * sizeof value, in_hex.size()) << in_hex;
    unsigned char bytes[sizeof value] = {};
    for (size_t i = 0; i < sizeof value && 2 * i + 1 < in_hex.size(); ++i)
        bytes[i] = static_cast<unsigned char>(std::stoul(in_hex.substr(2 * i, 2), nullptr, 16));
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

TEST(BitSourceFunctorTest, Intervals)
{
    const unsigned char one = 1;
    FunctorConfig config;
    // The leading precision limits the digits of the first field, so the one-digit value fits in 2
    // and overflows at 0 further down. The 28 passed as buffer size is the size of
    // SQL_INTERVAL_STRUCT: 4 bytes of type, 2 of sign, 2 of padding and five 4-byte fields.
    config.leadingPrecision = 2;
    Outcome o = Convert(TDW_SQL_BIT, TDW_C_INTERVAL_DAY, &one, 1, 28, config);
    EXPECT_EQ("-", o.posts);
    EXPECT_EQ(28, o.length);
    SQL_INTERVAL_STRUCT day = WrittenInterval(o.written);
    EXPECT_EQ(SQL_IS_DAY, day.interval_type);
    EXPECT_EQ(0, day.interval_sign);
    EXPECT_EQ(1u, day.intval.day_second.day);
    EXPECT_EQ(0u, day.intval.day_second.hour);
    EXPECT_EQ(0u, day.intval.day_second.minute);
    EXPECT_EQ(0u, day.intval.day_second.second);
    EXPECT_EQ(0u, day.intval.day_second.fraction);
    // Each single field receives the value in its own slot.
    o = Convert(TDW_SQL_BIT, TDW_C_INTERVAL_MONTH, &one, 1, 28, config);
    SQL_INTERVAL_STRUCT month = WrittenInterval(o.written);
    EXPECT_EQ(SQL_IS_MONTH, month.interval_type);
    EXPECT_EQ(0u, month.intval.year_month.year);
    EXPECT_EQ(1u, month.intval.year_month.month);
    o = Convert(TDW_SQL_BIT, TDW_C_INTERVAL_SECOND, &one, 1, 28, config);
    SQL_INTERVAL_STRUCT second = WrittenInterval(o.written);
    EXPECT_EQ(SQL_IS_SECOND, second.interval_type);
    EXPECT_EQ(0u, second.intval.day_second.day);
    EXPECT_EQ(1u, second.intval.day_second.second);
    // An overflow keeps the type and zero fields.
    config.leadingPrecision = 0;
    o = Convert(TDW_SQL_BIT, TDW_C_INTERVAL_YEAR, &one, 1, 28, config);
    EXPECT_EQ("22015/0", o.posts);
    EXPECT_EQ(28, o.length);
    SQL_INTERVAL_STRUCT year = WrittenInterval(o.written);
    EXPECT_EQ(SQL_IS_YEAR, year.interval_type);
    EXPECT_EQ(0, year.interval_sign);
    EXPECT_EQ(0u, year.intval.year_month.year);
    EXPECT_EQ(0u, year.intval.year_month.month);
    // A target with several fields is refused outright and leaves the buffer alone, whereas the
    // single-field overflow above still writes a structure.
    o = Convert(TDW_SQL_BIT, TDW_C_INTERVAL_DAY_TO_SECOND, &one, 1, 28);
    EXPECT_EQ("22015/2", o.posts);
    EXPECT_EQ(28, o.length);  // as given
    EXPECT_EQ("-", o.written);
}

TEST(BinarySourceFunctorTest, HexTextAndCopies)
{
    const unsigned char bytes[] = {0x01, 0xAB};
    // The length is that of the whole text or value, even when it was cut, so a caller can tell
    // how much is left. With a 9-byte wide buffer, 2 bytes go to the terminator and the other 7
    // hold three whole characters, so 8 bytes are written and the last keeps its A5 fill. Binary
    // targets are cut as well but get no terminator.
    struct Case {
        TDWType target;
        int32_t buffer;
        const char* posts;
        int32_t length;
        const char* written;
    } cases[] = {
        // A cut text fills the buffer up to its terminator, odd digit counts
        // too (the 4-byte row shows "01A"), as ODBC cuts character data, so
        // that SQLGetData's pieces join into the whole text; a negative
        // buffer length is no room at all.
        {TDW_C_CHAR, 5, "-", 4, "30314142" "00"},
        {TDW_C_CHAR, 6, "-", 4, "3031414200A5"},
        {TDW_C_CHAR, 4, "01004", 4, "30314100"},
        {TDW_C_CHAR, 2, "01004", 4, "3000"},
        {TDW_C_CHAR, 1, "01004", 4, "00"},
        {TDW_C_CHAR, 0, "01004", 4, "-"},
        {TDW_C_CHAR, -3, "01004", 4, "-"},
        {TDW_C_WCHAR, 10, "-", 8, "30003100410042000000"},
        {TDW_C_WCHAR, 9, "01004", 8, "3000310041000000A5"},
        {TDW_C_WCHAR, 5, "01004", 8, "30000000A5"},
        {TDW_C_WCHAR, 3, "01004", 8, "0000A5"},
        {TDW_C_WCHAR, 2, "01004", 8, "0000"},
        {TDW_C_WCHAR, 1, "01004", 8, "00"},
        {TDW_C_WCHAR, 0, "01004", 8, "-"},
        {TDW_C_BINARY, 2, "-", 2, "01AB"},
        {TDW_C_BINARY, 1, "01004", 2, "01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.target) + " " + std::to_string(c.buffer));
        const Outcome o = Convert(TDW_SQL_VARBINARY, c.target, bytes, 2, c.buffer);
        EXPECT_EQ(c.posts, o.posts);
        EXPECT_EQ(c.length, o.length);
        EXPECT_EQ(c.written, o.written);
    }
    // An empty value still produces the terminator, so the target is a valid empty string.
    EXPECT_EQ("00", Convert(TDW_SQL_BINARY, TDW_C_CHAR, bytes, 0, 1).written);

    // Sixteen bytes into a 40-byte UTF-16LE buffer: 19 digits, the last the first of byte 9.
    unsigned char sixteen[16];
    for (int i = 0; i < 16; ++i)
        sixteen[i] = static_cast<unsigned char>(i);
    const Outcome o = Convert(TDW_SQL_LONGVARBINARY, TDW_C_WCHAR, sixteen, 16, 40);
    EXPECT_EQ("01004", o.posts);
    // Sixteen bytes make 32 hex digits of two bytes each, hence 64, although only 38 bytes of
    // digits fit before the terminator.
    EXPECT_EQ(64, o.length);
    EXPECT_EQ(Hex(reinterpret_cast<const unsigned char*>(Encode("0001020304050607080", ENC_UTF_16LE).data()), 38) + "0000",
              o.written);
}

TEST(GuidSourceFunctorTest, TextBinaryAndStruct)
{
    // Given in lower case, while the expected text is upper case, so the test also covers the case
    // of the digits.
    const TDWGuid guid("12345678-9abc-def0-1234-56789abcdef0", true);
    const std::string text = "12345678-9ABC-DEF0-1234-56789ABCDEF0";
    const std::string textHex = Hex(reinterpret_cast<const unsigned char*>(text.data()), 36);

    Outcome o = Convert(TDW_SQL_GUID, TDW_C_CHAR, &guid, 20, 37);
    EXPECT_EQ("-", o.posts);
    EXPECT_EQ(36, o.length);
    EXPECT_EQ(textHex + "00", o.written);
    // GUID text is never cut: 36 characters need a 37th byte for the terminator, and one byte less
    // is refused with the buffer untouched, unlike the hex text of binary sources.
    o = Convert(TDW_SQL_GUID, TDW_C_CHAR, &guid, 20, 36);
    EXPECT_EQ("22003/2", o.posts);
    EXPECT_EQ(36, o.length);
    EXPECT_EQ("-", o.written);

    o = Convert(TDW_SQL_GUID, TDW_C_WCHAR, &guid, 20, 74);
    EXPECT_EQ("-", o.posts);
    EXPECT_EQ(72, o.length);
    EXPECT_EQ(Hex(reinterpret_cast<const unsigned char*>(Encode(text, ENC_UTF_16LE).data()), 72) + "0000",
              o.written);
    o = Convert(TDW_SQL_GUID, TDW_C_WCHAR, &guid, 20, 73);
    EXPECT_EQ("22003/2", o.posts);
    // The refused call leaves the length at the 73 passed in; the needed size of 72 is not
    // reported.
    EXPECT_EQ(73, o.length);

    o = Convert(TDW_SQL_GUID, TDW_C_BINARY, &guid, 20, 16);
    EXPECT_EQ("22003/2", o.posts);
    EXPECT_EQ(16, o.length);
    o = Convert(TDW_SQL_GUID, TDW_C_BINARY, &guid, 20, 20);
    EXPECT_EQ("-", o.posts);
    EXPECT_EQ(20, o.length);
    // The first three groups are stored little-endian, so 12345678 appears as 78563412, and the
    // last eight bytes keep their text order. The binary target copies all 20 source bytes, while
    // the GUID target below takes just the first 16.
    EXPECT_EQ("78563412BC9AF0DE123456789ABCDEF001000000", o.written);

    o = Convert(TDW_SQL_GUID, TDW_C_GUID, &guid, 20, 16);
    EXPECT_EQ(16, o.length);
    EXPECT_EQ("78563412BC9AF0DE123456789ABCDEF0", o.written);
    RecordingListener listener;
    int32_t length = 16;
    // With a null target the length is still set and nothing is posted. The same listener serves
    // the last check, which expects a single post, so this call has to stay silent.
    SqlToCFunctor<TDW_SQL_GUID, TDW_C_GUID>()(&guid, 20, nullptr, length, listener);
    EXPECT_EQ(16, length);
    EXPECT_EQ("-", listener.Joined());
    // SQL_C_GUID is given the fixed 16-byte capacity of SQLGUID, so a
    // shorter length only reaches the functor when called directly: refused
    // rather than written past.
    o = Convert(TDW_SQL_GUID, TDW_C_GUID, &guid, 20, 15);
    EXPECT_EQ("22003/2", o.posts);
    EXPECT_EQ("-", o.written);
    // The size check comes before the null check.
    SqlToCFunctor<TDW_SQL_GUID, TDW_C_CHAR> toChar;
    // The capacity is set directly on the functor because this call bypasses Convert, which passes
    // it through the config.
    toChar.m_targetLength = 10;
    length = 10;
    toChar(&guid, 20, nullptr, length, listener);
    EXPECT_EQ("22003/2", listener.Joined());
}
