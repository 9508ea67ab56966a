// A single-value converter from an application value into a SQL value.
#pragma once

namespace Talvik {
namespace Support {

class ConversionResult;
class SqlCData;
class SqlData;

class ICToSqlConverter {
public:
    virtual ~ICToSqlConverter() {}

    // Writes the SQL value. Null on success, otherwise a new result owned by
    // the caller.
    virtual ConversionResult* Convert(SqlCData& in_source, SqlData& io_target) = 0;
};

}  // namespace Support
}  // namespace Talvik
