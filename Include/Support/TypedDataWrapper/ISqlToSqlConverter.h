// A converter between two SQL values: it reads one SqlData of a source SQL type
// and writes its value into another SqlData of a target SQL type.
#pragma once

namespace Talvik {
namespace Support {

class ConversionResult;
class SqlData;

class ISqlToSqlConverter {
public:
    virtual ~ISqlToSqlConverter() {}

    // Null on success, otherwise a new result owned by the caller.
    virtual ConversionResult* Convert(SqlData& in_sourceData, SqlData& io_targetData) = 0;
};

}  // namespace Support
}  // namespace Talvik
