// PreConvertedPushedParameterData: the data-at-execution values of the
// parameters this layer converts itself, given with SQLPutData for every row
// and already converted into the parameter's SQL type, kept until the input
// iterator hands them to the data store row by row.
//
// Record format in a context's Data, one record per row in row order: a flag
// byte (0 a value follows, 1 NULL, 2 the parameter's default); for flag 0 a
// 4-byte native-order length when the context's Length is 0 (text and binary
// types), then the value's bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace Talvik {
namespace Support {
class SqlData;
class SqlTypeMetadata;
}  // namespace Support

namespace ODBC {

class QueryExecutorStatement;

class PreConvertedPushedParameterData {
public:
    struct Context {
        static constexpr uint8_t NON_NULL_VALUE = 0;
        static constexpr uint8_t NULL_VALUE = 1;
        static constexpr uint8_t DEFAULT_VALUE = 2;

        // Text and binary types start with Length 0, the others with none.
        explicit Context(const Support::SqlTypeMetadata& in_metadata);

        std::vector<uint8_t> Data;
        uint32_t ReadIndex;
        uint32_t LastAddedValueIndex;
        std::optional<uint32_t> Length;
    };

    // One context for each input or input/output parameter whose pieces the
    // statement has this layer convert.
    PreConvertedPushedParameterData(QueryExecutorStatement& in_statement, uint16_t in_numParams);
    // The contexts of the statement's records as they are now, in the list
    // of the previous ones; their values are gone.
    void Reload(QueryExecutorStatement& in_statement, uint16_t in_numParams);

    bool HasContext(uint16_t in_paramNum) const;
    // A null value stands for the default; answers the record's offset.
    uint32_t AddConvertedValue(uint16_t in_paramNum, const Support::SqlData* in_data);
    // The next piece of the value added last; answers its new length.
    uint32_t AppendDataToPreviouslyAddedConvertedValue(uint16_t in_paramNum,
                                                       const Support::SqlData& in_data);
    // False for the default marker; NULL sets out's null flag.
    bool GetNextConvertedValue(uint16_t in_paramNum, Support::SqlData& out_data);
    void SkipNextConvertedValue(uint16_t in_paramNum);
    // No context has an unread record.
    bool IsEmpty() const;

    const Context* GetContext(uint16_t in_paramNum) const;

private:
    Context& ContextOf(uint16_t in_paramNum);

    std::vector<std::optional<Context>> m_contexts;  // index = number - 1
};

}  // namespace ODBC
}  // namespace Talvik
