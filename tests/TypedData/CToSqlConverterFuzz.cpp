// libFuzzer target: random SQL_C_CHAR and SQL_C_WCHAR text with random SQL
// metadata through every converter of rows 0 and 2 of the C-to-SQL table.
// Input: target (1 byte), wide source and zero-fraction flag (1), SQL length
// (4), precision (1), scale (1), encodings (1), then the text.
#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "CToSqlWorld.h"
#include "ErrorException.h"
#include "TDWTypeCodes.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/ICToSqlConverter.h"
#include "TypedDataWrapper/SqlCData.h"

using namespace Talvik::Support;

namespace {

const EncodingType ENCODINGS[] = {ENC_UTF_8, ENC_UTF_16LE, ENC_UTF_16BE, ENC_UTF_32LE,
                                  ENC_UTF_32BE, ENC_LATIN1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    static ctosql_test::CToSqlWorld world;
    if (in_size < 9)
        return 0;
    world.flags.keepZeroFraction = in_data[1] & 2;
    const TDWType target = static_cast<TDWType>(TDW_SQL_CHAR + in_data[0] % 40);
    const bool wide = in_data[1] & 1;
    uint32_t length;
    std::memcpy(&length, in_data + 2, 4);
    length %= 1u << 20;
    const int16_t precision = static_cast<int8_t>(in_data[6]);
    const int16_t scale = static_cast<int8_t>(in_data[7]);
    const EncodingType cEncoding = ENCODINGS[(in_data[8] & 0x0F) % 6];
    const EncodingType sqlEncoding = ENCODINGS[(in_data[8] >> 4) % 6];
    std::vector<uint8_t> text(in_data + 9, in_data + in_size);

    const tdw_test::TypeRow& row = tdw_test::kSqlTypes[target - TDW_SQL_CHAR];
    AutoPtr<SqlTypeMetadata> meta(world.metadataFactory.CreateNewSqlTypeMetadata(
        static_cast<int16_t>(row.odbc), !row.isSigned, TDW_BUFFER_OWNED));
    try {
        meta->SetLengthOrIntervalPrecision(target >= TDW_SQL_INTERVAL_DAY && target <= TDW_SQL_INTERVAL_YEAR_TO_MONTH
                                               ? length % 10
                                               : length);
        meta->SetPrecision(precision);
        meta->SetScale(scale);
    } catch (const ErrorException&) {
        return 0;  // metadata the factory refuses never reaches a builder
    }
    if (target >= TDW_SQL_CHAR && target <= TDW_SQL_WLONGVARCHAR)
        meta->SetEncoding(sqlEncoding);
    SqlCData source(world.cFactory, wide ? SQL_C_WCHAR : SQL_C_CHAR);
    source.GetMetadata()->SetEncoding(cEncoding);
    static unsigned char empty = 0;  // a valid address for an empty value
    source.SetBuffer(text.empty() ? &empty : text.data());
    source.SetLength(static_cast<int32_t>(text.size()));

    AutoPtr<ICToSqlConverter> converter =
        world.table[wide ? TDW_C_WCHAR : TDW_C_CHAR][target](*source.GetMetadata(), *meta, nullptr);
    AutoPtr<SqlData> holder = world.dataFactory.CreateNewSqlData(*meta);
    for (int pass = 0; pass < 2; ++pass) {
        try {
            delete converter->Convert(source, *holder);
        } catch (const ErrorException&) {
            // a refused sizing is an error for the caller, not a fault
        }
    }
    return 0;
}
