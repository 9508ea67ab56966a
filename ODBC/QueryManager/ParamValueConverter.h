// ParamValueConverter: turns one bound input value (C buffer, octet-length
// and indicator pointers) into the SQL value of a parameter source. It reads
// what the length and indicator values mean (NULL, default, data at
// execution, null-terminated, explicit length), measures the source and the
// room of the converted value, and converts through a C-to-SQL converter
// cached per parameter until Reset.
#pragma once

#include <sqltypes.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Talvik {
namespace Support {
class ICToSqlConverter;
class IWarningListener;
class SqlCData;
class SqlConverterFactory;
class SqlData;
class SqlTypeMetadata;
class TypeConversionInfo;
}  // namespace Support
namespace DSI {
class IConnection;
}  // namespace DSI

namespace ODBC {

class DataParamSource;
class HeldWarningListener;
class QueryExecutorStatement;

class ParamValueConverter {
public:
    explicit ParamValueConverter(QueryExecutorStatement& in_statement);
    // Takes over the other's cache; the other, which is to outlive this one, is
    // left with an empty one and gets the emptied slots back at the end.
    ParamValueConverter(ParamValueConverter& io_other);
    ~ParamValueConverter();

    // In all of these in_paramSet is the data store's set number (the row of
    // a diagnostic) and in_paramNum the parameter number (its column).

    // The length of a character, wide-character or binary value: the length
    // value, 0, or SQL_NTS when it is to be measured. HY090
    // "InvalidStrOrBuffLen" for a negative length other than SQL_NTS, and for
    // a positive length, SQL_NTS or no length without a data pointer.
    static int32_t GetLengthOfSourceData(const void* in_data, const SQLLEN* in_length,
                                         int32_t in_paramSet, uint16_t in_paramNum);
    // HY009 "InvalidNullPointerInputParamConv".
    [[noreturn]] static void ThrowInvalidUseOfNullPointerException(int32_t in_paramSet,
                                                                   uint16_t in_paramNum);

    // The most a character or binary parameter's value may take: characters
    // for the character types (as ODBC's column size counts them, whatever
    // bytes they take), bytes for the binary ones; 0 for no limit. The long
    // types take no limit from their column size, and neither does a
    // nominal size that the data store itself describes: the server decides.
    static uint64_t GetLengthLimit(const Support::SqlTypeMetadata& in_metadata,
                                   DSI::IConnection& in_connection);

    // Owned by the cache.
    Support::ICToSqlConverter* GetConverter(uint16_t in_paramNum, const Support::SqlCData& in_cData,
                                            const Support::SqlData& in_sqlData);
    // True when the source now holds its value (converted, NULL or default),
    // false when the value comes at execution time.
    bool ConvertInputParamValue(const SQLLEN* in_octetLength, const SQLLEN* in_indicator,
                                Support::SqlCData& io_cData, int32_t in_paramSet,
                                uint16_t in_paramNum, DataParamSource& io_source);
    // Deletes every cached converter; the slots stay, empty.
    void Reset();
    // Slots for in_numParams parameters at once, rather than one by one.
    void ReserveSlots(uint16_t in_numParams);

    // Warnings of the conversions from now on are kept back until
    // ReleaseWarnings posts them in order or DropWarnings forgets them.
    void HoldWarnings();
    void ReleaseWarnings();
    void DropWarnings() noexcept;

private:
    ParamValueConverter& operator=(const ParamValueConverter&) = delete;

    void ConvertNull(Support::SqlCData& io_cData, int32_t in_paramSet, uint16_t in_paramNum,
                     DataParamSource& io_source);
    void ConvertValue(const SQLLEN* in_octetLength, Support::SqlCData& io_cData,
                      int32_t in_paramSet, uint16_t in_paramNum, DataParamSource& io_source);
    void Convert(Support::SqlCData& io_cData, Support::SqlData& io_sqlData, int32_t in_paramSet,
                 uint16_t in_paramNum);

    std::vector<Support::ICToSqlConverter*> m_converters;  // owned; index = number - 1
    // Shared with the converter the cache was taken from (its converters
    // post to it) and in front of the statement's diagnostics.
    std::shared_ptr<HeldWarningListener> m_held;
    Support::IWarningListener* m_listener;
    Support::SqlConverterFactory* m_factory;
    Support::TypeConversionInfo* m_typeInfo;
    DSI::IConnection* m_connection;
    // The converter whose cache this one took, which outlives it; else null.
    ParamValueConverter* m_origin;
};

}  // namespace ODBC
}  // namespace Talvik
