// A single-value converter from a SQL value into an application buffer.
#pragma once

namespace Talvik {
namespace Support {

class ConversionResult;
class SqlCData;
class SqlData;

class ISqlToCConverter {
public:
    virtual ~ISqlToCConverter() {}

    // Writes the value at the target's buffer plus offset (or only its length),
    // sets the target's length and null flag. Null on success, otherwise a new
    // result owned by the caller.
    virtual ConversionResult* Convert(SqlData& in_source, SqlCData& io_target) = 0;
};

}  // namespace Support
}  // namespace Talvik
