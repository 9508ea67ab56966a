// libFuzzer target: random bytes as narrow, UTF-16 or UTF-32 text through
// every text-to-interval, text-to-date, text-to-time and text-to-timestamp
// converter of the SQL-to-SQL table, with random leading and fractional
// precisions. An interval read without a result is written back as text
// and read again: it must come back the same.
// Input: target (1 byte), text kind (1), leading precision (1), fractional
// precision (1), then the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "ErrorException.h"
#include "RecordingWarningListener.h"
#include "TDWTypeCodes.h"
#include "TypedDataTestUtil.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/ISqlToSqlConverter.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

using namespace Talvik::Support;

namespace {

const EncodingType TEXT_KINDS[] = {ENC_UTF_8, ENC_UTF_16LE, ENC_UTF_32LE};

struct World {
    SqlDataTypeUtilities utilities;
    SqlTypeMetadataFactory metadataFactory{&utilities, ENC_UTF_8, ENC_UTF_16LE};
    SqlDataFactory dataFactory;
    tdw_test::NeutralConversionFlags flags;
    SqlConverterFactory factory;
    tdw_test::RecordingWarningListener listener;
    World() { factory.AssociateConversionFlagsSource(flags); }
};

std::unique_ptr<SqlTypeMetadata> Metadata(World& io_world, TDWType in_type)
{
    const tdw_test::TypeRow& row = tdw_test::kSqlTypes[in_type - TDW_SQL_CHAR];
    return std::unique_ptr<SqlTypeMetadata>(io_world.metadataFactory.CreateNewSqlTypeMetadata(
        static_cast<int16_t>(row.odbc), !row.isSigned, TDW_BUFFER_OWNED));
}

// A result of a known kind, or null.
bool Check(ConversionResult* in_result)
{
    std::unique_ptr<ConversionResult> result(in_result);
    if (result && (result->m_conversionState < CONV_LOGIC_ERROR ||
                   result->m_conversionState > CONV_CUSTOM_CHECK))
        __builtin_trap();
    return !result;
}

ConversionResult* Convert(World& io_world, SqlData& in_source, SqlData& io_target)
{
    AutoPtr<ISqlToSqlConverter> converter =
        io_world.factory.CreateNewSqlToSqlConverter(in_source, io_target, &io_world.listener);
    return converter->Convert(in_source, io_target);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    static World world;
    if (in_size < 4)
        return 0;
    // 62 to 77: the three date and time types and the thirteen intervals.
    const TDWType target = static_cast<TDWType>(TDW_SQL_TYPE_DATE + in_data[0] % 16);
    const bool wide = (in_data[1] & 3) != 0;
    const EncodingType encoding = TEXT_KINDS[in_data[1] & 3 ? 1 + ((in_data[1] >> 2) & 1) : 0];
    const uint32_t leading = in_data[2] % 10;
    const int16_t fraction = static_cast<int16_t>(in_data[3] % 10);
    const std::vector<uint8_t> text(in_data + 4, in_data + in_size);

    std::unique_ptr<SqlTypeMetadata> sourceMeta =
        Metadata(world, wide ? TDW_SQL_WVARCHAR : TDW_SQL_VARCHAR);
    sourceMeta->SetEncoding(encoding);
    std::unique_ptr<SqlTypeMetadata> targetMeta = Metadata(world, target);
    try {
        targetMeta->SetPrecision(fraction);
        if (target >= TDW_SQL_INTERVAL_DAY)
            targetMeta->SetLengthOrIntervalPrecision(leading);
    } catch (const ErrorException&) {
        return 0;  // metadata the factory refuses
    }
    std::unique_ptr<SqlData> source(world.dataFactory.CreateNewSqlData(sourceMeta.get()));
    source->SetLength(static_cast<uint32_t>(text.size()));
    if (!text.empty())
        std::memcpy(source->GetBuffer(), text.data(), text.size());
    std::unique_ptr<SqlData> value(world.dataFactory.CreateNewSqlData(targetMeta.get()));
    if (!Check(Convert(world, *source, *value)) || target < TDW_SQL_INTERVAL_DAY)
        return 0;

    // The interval as text and back.
    std::unique_ptr<SqlData> written(world.dataFactory.CreateNewSqlData(sourceMeta.get()));
    if (!Check(Convert(world, *value, *written)))
        __builtin_trap();
    std::unique_ptr<SqlData> again(world.dataFactory.CreateNewSqlData(targetMeta.get()));
    if (!Check(Convert(world, *written, *again)))
        __builtin_trap();
    // The fields and the negative flag, without the padding after the flag.
    const uint32_t size = value->GetConvertedLength();
    if (size != again->GetConvertedLength() ||
        std::memcmp(value->GetBuffer(), again->GetBuffer(), size - 3) != 0)
        __builtin_trap();
    return 0;
}
