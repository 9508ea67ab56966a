// libFuzzer target: random SQL_C_BINARY bytes and lengths into all 40 SQL
// types, and random SQL_INTERVAL_STRUCT contents with random precisions into
// every target of the thirteen C interval rows of the C-to-SQL table.
// Input: source (1 byte: even binary, odd an interval type), target (1), SQL
// length (4), SQL precision (1), scale (1), encoding (1), C leading precision
// (4), C seconds precision (2), claimed source length (2), then the value.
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

const EncodingType ENCODINGS[] = {ENC_UTF_8,    ENC_UTF_16LE, ENC_UTF_16BE, ENC_UTF_32LE,
                                  ENC_UTF_32BE, ENC_LATIN1,   ENC_INVALID};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    static ctosql_test::CToSqlWorld world;
    constexpr size_t HEADER = 17;
    if (in_size < HEADER)
        return 0;
    const bool binary = (in_data[0] & 1) == 0;
    const TDWType source =
        binary ? TDW_C_BINARY : static_cast<TDWType>(TDW_C_INTERVAL_DAY + (in_data[0] >> 1) % 13);
    const TDWType target = static_cast<TDWType>(TDW_SQL_CHAR + in_data[1] % 40);
    const SqlConverterFactory::CToSqlBuilder builder = world.table[source][target];
    if (!builder)
        return 0;
    uint32_t sqlLength, cLeading;
    int16_t cFraction;
    uint16_t claimed;
    std::memcpy(&sqlLength, in_data + 2, 4);
    std::memcpy(&cLeading, in_data + 9, 4);
    std::memcpy(&cFraction, in_data + 13, 2);
    std::memcpy(&claimed, in_data + 15, 2);
    std::vector<uint8_t> value(in_data + HEADER, in_data + in_size);

    const tdw_test::TypeRow& row = tdw_test::kSqlTypes[target - TDW_SQL_CHAR];
    AutoPtr<SqlTypeMetadata> meta(world.metadataFactory.CreateNewSqlTypeMetadata(
        static_cast<int16_t>(row.odbc), !row.isSigned, TDW_BUFFER_OWNED));
    try {
        meta->SetLengthOrIntervalPrecision(sqlLength % (1u << 20));
        meta->SetPrecision(static_cast<int8_t>(in_data[6]));
        meta->SetScale(static_cast<int8_t>(in_data[7]));
    } catch (const ErrorException&) {
        return 0;  // metadata the factory refuses never reaches a builder
    }
    meta->SetEncoding(ENCODINGS[in_data[8] % 7]);

    const tdw_test::TypeRow& cRow = tdw_test::kCTypes[source];
    SqlCData data(world.cFactory, static_cast<int16_t>(cRow.odbc));
    int32_t length = static_cast<int32_t>(value.size());
    if (!binary) {
        // The application's precisions are taken unchecked; the value is a
        // whole structure with random fields.
        data.GetMetadata()->SetLengthOrIntervalPrecision(cLeading);
        data.GetMetadata()->SetPrecision(cFraction);
        value.resize(sizeof(SQL_INTERVAL_STRUCT));
        length = static_cast<int32_t>(sizeof(SQL_INTERVAL_STRUCT));
    } else if (claimed < value.size()) {
        length = claimed;  // a length shorter than the buffer
    }
    static unsigned char empty = 0;  // a valid address for an empty value
    data.SetBuffer(value.empty() ? &empty : value.data());
    data.SetLength(length);

    AutoPtr<ICToSqlConverter> converter = builder(*data.GetMetadata(), *meta, nullptr);
    AutoPtr<SqlData> holder = world.dataFactory.CreateNewSqlData(*meta);
    for (int pass = 0; pass < 2; ++pass) {
        try {
            delete converter->Convert(data, *holder);
        } catch (const ErrorException&) {
            // a refused sizing is an error for the caller, not a fault
        }
    }
    return 0;
}
