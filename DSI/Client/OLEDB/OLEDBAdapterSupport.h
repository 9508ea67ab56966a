// What the schema-rowset adapters share inside the library.
#pragma once

#include <cstdint>

#include "AutoPtr.h"

namespace Talvik {
namespace Support {
class SqlData;
}  // namespace Support

namespace DSI {

class IColumn;
class IResult;

namespace OLEDB {

// A replacement column: read-only, not searchable, the default collation,
// label and name in_name.
Support::AutoPtr<IColumn> MakeMappedColumn(const wchar_t* in_name, int16_t in_sqlType, bool in_isUnsigned,
                                           bool in_nullable);
// A value holder of the type of the result's column.
Support::AutoPtr<Support::SqlData> MakeHolder(IResult& in_result, uint16_t in_column);
// A non-NULL integer holder's value, read by its SQL type (SMALLINT for a
// type without a case).
int64_t IntegerOf(Support::SqlData& in_data);
void WriteUInt16(Support::SqlData* io_data, uint16_t in_value);
// The InvalidOperationException "FuncNotSupported" with file and line.
[[noreturn]] void ThrowNotSupported(const char* in_file, int in_line);

}  // namespace OLEDB
}  // namespace DSI
}  // namespace Talvik
