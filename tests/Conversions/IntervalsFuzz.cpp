// libFuzzer target over the interval-literal parser and every
// character-to-interval entry point (narrow and wide, SQL and C targets).
// How to build and run it is in this folder's CMakeLists.txt.
#include <sql.h>
#include <sqltypes.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "IntervalParser/IntervalParserFacade.h"
#include "TypedDataWrapper/Conversions/CharToIntervalTypesConversion.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/IConversionListener.h"
#include "TypedDataWrapper/TDWDayHourInterval.h"
#include "TypedDataWrapper/TDWDayMinuteInterval.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWHourMinuteInterval.h"
#include "TypedDataWrapper/TDWHourSecondInterval.h"
#include "TypedDataWrapper/TDWMinuteSecondInterval.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWYearMonthInterval.h"

#include "FuzzListener.h"

using namespace Talvik::Support;

namespace {

using conv_fuzz::OnePostListener;

// Sends one text through four conversions: narrow to SQL, narrow to C, wide to SQL and wide to C.
// S and C must name the same interval kind, and V must be the wrapper type that holds S. The
// results are not looked at, so a run fails only by crashing or by a sanitizer report.
template <TDWType S, TDWType C, typename V>
void Run(const char* in_text, uint32_t in_length, int16_t in_fraction, uint32_t in_leading,
         IntervalParserFacade& io_facade)
{
    {
        // Each block has its own listener, target and length, so no conversion starts from what
        // the one before it left there. Only the facade is shared.
        OnePostListener listener;
        V value;
        int32_t length = 0;
        CharToIntervalTypesConversion::ConvertCharToSqlInterval<S>(in_text, in_length, value, length,
                                                                   in_fraction, in_leading,
                                                                   &listener, &io_facade);
    }
    {
        OnePostListener listener;
        SQL_INTERVAL_STRUCT value;
        int32_t length = 0;
        // This call passes no facade while the other three do, so the conversion is exercised with
        // a null parser as well.
        CharToIntervalTypesConversion::ConvertCharToCInterval<C>(in_text, in_length, &value, length,
                                                                 in_fraction, in_leading,
                                                                 &listener, nullptr);
    }
    {
        OnePostListener listener;
        V value;
        int32_t length = 0;
        // The same bytes are read as UTF-16, where a code unit takes two bytes. Clearing the
        // lowest bit rounds the byte count down to whole units, so 7 bytes are passed as 6.
        CharToIntervalTypesConversion::ConvertWCharToSqlInterval<S>(
            in_text, in_length & ~1u, ENC_UTF_16LE, value, length, in_fraction, in_leading,
            &listener, &io_facade);
    }
    {
        OnePostListener listener;
        SQL_INTERVAL_STRUCT value;
        int32_t length = 0;
        CharToIntervalTypesConversion::ConvertWCharToCInterval<C>(
            in_text, in_length & ~1u, ENC_UTF_16LE, &value, length, in_fraction, in_leading,
            &listener, &io_facade);
    }
}

}  // namespace

// The first input byte chooses the fraction precision, the second the leading precision, and the
// rest is the text. Inputs saved in a corpus depend on this layout, so a change to it gives them
// another meaning.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    // Two bytes are enough: they give both precisions and an empty text.
    if (in_size < 2)
        return 0;
    // Built once and used for all inputs of the process, which saves the construction on each run.
    // Any state it kept would carry over from one input to the next.
    static IntervalParserFacade facade;
    // The range is -1 to 10, so a negative precision is tried too: byte 0 gives -1 and byte 23
    // gives 10. The leading precision below runs from 0 to 11.
    const int16_t fraction = static_cast<int16_t>(in_data[0] % 12) - 1;
    const uint32_t leading = in_data[1] % 12;
    const std::string text(reinterpret_cast<const char*>(in_data + 2), in_size - 2);
    IntervalData data;
    // The parser is also called directly. It gets a terminated string and so sees the text up to
    // the first zero byte, while the conversions below get the full length with any zero bytes
    // inside.
    facade.Parse(text.c_str(), data);
    const char* t = text.data();
    const uint32_t n = static_cast<uint32_t>(text.size());
    // Every kind runs on the same text, so most calls see a literal that does not suit their kind.
    // The single-field kinds share one wrapper type, except seconds, which have their own. A new
    // kind needs a line of its own here.
    Run<TDW_SQL_INTERVAL_DAY, TDW_C_INTERVAL_DAY, TDWSingleFieldInterval>(t, n, fraction, leading, facade);
    Run<TDW_SQL_INTERVAL_DAY_TO_HOUR, TDW_C_INTERVAL_DAY_TO_HOUR, TDWDayHourInterval>(t, n, fraction, leading, facade);
    Run<TDW_SQL_INTERVAL_DAY_TO_MINUTE, TDW_C_INTERVAL_DAY_TO_MINUTE, TDWDayMinuteInterval>(t, n, fraction, leading, facade);
    Run<TDW_SQL_INTERVAL_DAY_TO_SECOND, TDW_C_INTERVAL_DAY_TO_SECOND, TDWDaySecondInterval>(t, n, fraction, leading, facade);
    Run<TDW_SQL_INTERVAL_HOUR, TDW_C_INTERVAL_HOUR, TDWSingleFieldInterval>(t, n, fraction, leading, facade);
    Run<TDW_SQL_INTERVAL_HOUR_TO_MINUTE, TDW_C_INTERVAL_HOUR_TO_MINUTE, TDWHourMinuteInterval>(t, n, fraction, leading, facade);
    Run<TDW_SQL_INTERVAL_HOUR_TO_SECOND, TDW_C_INTERVAL_HOUR_TO_SECOND, TDWHourSecondInterval>(t, n, fraction, leading, facade);
    Run<TDW_SQL_INTERVAL_MINUTE, TDW_C_INTERVAL_MINUTE, TDWSingleFieldInterval>(t, n, fraction, leading, facade);
    Run<TDW_SQL_INTERVAL_MINUTE_TO_SECOND, TDW_C_INTERVAL_MINUTE_TO_SECOND, TDWMinuteSecondInterval>(t, n, fraction, leading, facade);
    Run<TDW_SQL_INTERVAL_MONTH, TDW_C_INTERVAL_MONTH, TDWSingleFieldInterval>(t, n, fraction, leading, facade);
    Run<TDW_SQL_INTERVAL_SECOND, TDW_C_INTERVAL_SECOND, TDWSecondInterval>(t, n, fraction, leading, facade);
    Run<TDW_SQL_INTERVAL_YEAR, TDW_C_INTERVAL_YEAR, TDWSingleFieldInterval>(t, n, fraction, leading, facade);
    Run<TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDW_C_INTERVAL_YEAR_TO_MONTH, TDWYearMonthInterval>(t, n, fraction, leading, facade);
    return 0;
}
