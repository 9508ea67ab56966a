// libFuzzer target over the text readers (integer, exact, approximate, bit,
// GUID, hexadecimal, date, time, timestamp), their wide forms, and the copies
// at every capacity up to the text length + 2. How to build and run it is in
// this folder's CMakeLists.txt.
#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "IWStreamConverter.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/Conversions/NumericTypesConversion.h"
#include "TypedDataWrapper/Conversions/StringTypesConversion.h"
#include "TypedDataWrapper/IConversionListener.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWGuid.h"
#include "TypedDataWrapper/TDWTimestamp.h"

using namespace Talvik::Support;

namespace {

// Every conversion posts at most one result.
class OnePostListener : public IConversionListener {
public:
    void Post(const ConversionResult&) override
    {
        // The trap ends the process, which libFuzzer reports together with the input. The count
        // belongs to the listener, so each conversion needs a fresh one.
        if (++posts > 1)
            __builtin_trap();
    }
    // Public because the target reads it: a count of 0 after a conversion means that nothing was
    // reported.
    int posts = 0;
};

template <typename T>
void Integer(const char* in_text, uint32_t in_length)
{
    // The parity of the length picks the boolean argument, so both settings are reached without
    // spending a byte of the input on them.
    OnePostListener l;
    T v = 0;
    StringTypesConversion::StringToInteger<T>(in_text, in_length, in_length % 2 == 0, v, &l);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    // The capacity loop near the end runs size + 3 times over up to size bytes, so the work grows
    // with the square of the size. The limit keeps a single run short.
    if (in_size > 4096)
        return 0;
    // The bytes carry no terminator, so the readers have to stop at n.
    const char* text = reinterpret_cast<const char*>(in_data);
    const uint32_t n = static_cast<uint32_t>(in_size);
    Integer<signed char>(text, n);
    Integer<unsigned long long>(text, n);
    Integer<int>(text, n);
    {
        OnePostListener l;
        TDWExactNumericType v;
        StringTypesConversion::ConvertCCharToSqlExactNumeric<TDW_SQL_NUMERIC>(text, n, 38, 5, v, &l);
        // Only a number that was read without a result is formatted. A refused text leaves no
        // value worth writing.
        if (l.posts == 0) {
            for (int32_t c = 0; c < 48; ++c) {
                // The heap block follows the capacity closely, which lets a memory checker notice
                // a write beyond it. The spare byte keeps the block non-empty at capacity 0.
                std::vector<char> out(static_cast<size_t>(c) + 1);
                int32_t length = c;
                OnePostListener l2;
                // The flags follow the capacity, so their combinations vary along the loop. A
                // multiple of 4 is also even, so the third flag is set only together with the
                // first.
                NumericTypesConversion::ConvertExactNumericToChar(&v, 0, out.data(), length, &l2,
                                                                  c % 2 == 0, c % 3 == 0, c % 4 == 0);
            }
        }
    }
    {
        OnePostListener l;
        double d = 0;
        int32_t length = 0;
        StringTypesConversion::ConvertCharToApproxNum(text, n, &d, length, &l, true);
        // There is no check for a post here: d starts at 0, so a defined value is formatted even
        // after a refused text.
        for (int32_t c = 0; c < 30; ++c) {
            char out[32];
            int32_t len = c;
            OnePostListener l2;
            ApproxNumTypesConversion::ConvertToChar<TDW_SQL_DOUBLE, true>(&d, 0, out, len, &l2);
        }
    }
    {
        OnePostListener l;
        unsigned char bit = 0;
        StringTypesConversion::ConvertCharToBit(text, n, bit, &l);
    }
    {
        OnePostListener l;
        SQLGUID guid;
        int32_t length = 0;
        StringTypesConversion::ConvertCharToGuid(text, n, guid, length, &l);
    }
    {
        OnePostListener l;
        std::vector<unsigned char> out(in_size / 2 + 1);
        // Two hexadecimal digits make one byte, so the capacity is about half of what the text
        // needs. With 40 digits, 20 bytes are needed and 10 are offered, which drives the cut
        // path.
        int32_t length = static_cast<int32_t>(in_size / 4);
        StringTypesConversion::ConvertHexaStringToBinary(text, n, out.data(), length, true, &l);
    }
    {
        // Three conversions follow, and each may post once, so they cannot share a listener.
        OnePostListener l1, l2, l3;
        int16_t y = 0;
        uint16_t m = 0, d = 0, hh = 0, mm = 0, ss = 0;
        uint32_t f = 0;
        StringTypesConversion::StringToDate(text, n, false, y, m, d, &l1);
        StringTypesConversion::StringToTime(text, n, true, 3, hh, mm, ss, f, &l2);
        TDWTimestamp ts;
        StringTypesConversion::StringToTimestamp(text, n, false, 6, ts, &l3);
    }
    {
        OnePostListener l;
        SQL_TIMESTAMP_STRUCT ts;
        int32_t length = 0;
        // The raw bytes are taken as UTF-16LE, and n may be odd, which leaves half a code unit at
        // the end.
        StringTypesConversion::ConvertWCharToTimestamp(in_data, n, ENC_UTF_16LE, 9, &ts, length, &l);
    }
    // The capacities run from nothing to the text plus two bytes, enough for a terminator of one
    // or two bytes.
    for (int32_t c = 0; c <= static_cast<int32_t>(in_size) + 2; ++c) {
        std::vector<unsigned char> out(static_cast<size_t>(c) + 1);
        OnePostListener l1, l2;
        int32_t length = c;
        // The mask drops an odd last byte, so 7 bytes go in as 6 and the two-byte form sees whole
        // units.
        StringTypesConversion::CharIdenticalHelper<2, true, false>(in_data, n & ~1u, out.data(),
                                                                   length, c, &l1);
        // The first call may have changed length, so the capacity is set again.
        length = c;
        StringTypesConversion::CharIdenticalHelper<1, false, true>(in_data, n, out.data(), length,
                                                                   c, &l2);
    }
    {
        // The cache is static and lives on between inputs, so a converter left in it by one run
        // meets the text of the next.
        static AutoPtr<IWStreamConverter> cache;
        std::vector<unsigned char> out(in_size + 8);
        OnePostListener l;
        int32_t written = 0;
        int32_t total = 0;
        // A Latin-1 character needs two bytes in UTF-16, so 100 characters need 200 bytes and are
        // offered 52. The buffer itself is larger than the stated capacity.
        StringTypesConversion::ConvertCharHelper(in_data, n, ENC_LATIN1, out.data(),
                                                 static_cast<int32_t>(in_size / 2 + 2), ENC_UTF_16LE,
                                                 written, &total, true, false, cache, &l);
    }
    return 0;
}
