// Money, date and timestamp texts of the server.
#include "PGOConverterUtilities.h"

#include <cstring>
#include <string>

using Talvik::Support::TDWExactNumericType;

namespace Talvik {
namespace PostgreSQLODBC {

namespace {

inline bool IsDigit(char in_c) { return in_c >= '0' && in_c <= '9'; }

}  // namespace

void PGOConverterUtilities::ConvertCurrencyStringToDecimal(char* io_text, int32_t& io_length)
{
    if (!io_text || io_length <= 0) {
        io_length = 0;
        return;
    }
    const int32_t length = io_length;
    bool negative = false;
    int32_t digits = 0;
    int32_t lastDigit = -1;
    for (int32_t i = 0; i < length; ++i) {
        const char c = io_text[i];
        if (c == '-' || c == '(' || c == '[')
            negative = true;
        else if (IsDigit(c)) {
            ++digits;
            lastDigit = i;
        }
    }
    int32_t run = 0;
    for (int32_t i = lastDigit; i >= 0 && IsDigit(io_text[i]); --i)
        ++run;
    // One or two digits right after a separator are minor units ("$.12",
    // "12.3"); so is any two-digit tail after other digits.
    const int32_t runStart = lastDigit - run + 1;
    const bool afterSeparator =
        run > 0 && run <= 2 && runStart > 0 &&
        (io_text[runStart - 1] == '.' || io_text[runStart - 1] == ',');
    const int32_t fraction = afterSeparator ? run : (run == 2 && digits > 2 ? 2 : 0);

    std::string out;
    out.reserve(static_cast<size_t>(length));
    if (negative)
        out += '-';
    int32_t seen = 0;
    for (int32_t i = 0; i < length; ++i) {
        if (!IsDigit(io_text[i]))
            continue;
        if (fraction && seen == digits - fraction)
            out += '.';
        out += io_text[i];
        ++seen;
    }
    // The point takes the place of a separator, so the text never grows.
    std::memcpy(io_text, out.data(), out.size());
    io_length = static_cast<int32_t>(out.size());
}

TDWExactNumericType PGOConverterUtilities::ConvertCurrencyStringToNumeric(const char* in_text,
                                                                         int32_t in_length,
                                                                         bool in_throwOnError)
{
    std::string copy(in_text ? in_text : "", in_text && in_length > 0 ? in_length : 0);
    int32_t length = static_cast<int32_t>(copy.size());
    ConvertCurrencyStringToDecimal(&copy[0], length);
    return TDWExactNumericType(copy.data(), static_cast<unsigned int>(length), in_throwOnError);
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
