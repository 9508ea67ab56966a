// What a data store reads of one input parameter, as text for the tests.
#pragma once

#include <sql.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "IParameters.h"
#include "TypedDataWrapper/SqlData.h"

namespace odbctest {

// An input value as the data store read it: "pushed", "default", "NULL", the
// number of an integer type, else the bytes.
inline std::string ReadSource(Talvik::DSI::IParameterSource& in_source)
{
    if (in_source.IsPushedValue())
        return "pushed";
    if (in_source.IsInputDefaultValue())
        return "default";
    Talvik::Support::SqlData* value = in_source.GetInputSqlData();
    if (value->IsNull())
        return "NULL";
    const char* bytes = static_cast<const char*>(value->GetBuffer());
    if (in_source.GetSqlType() == SQL_INTEGER) {
        int32_t number = 0;
        std::memcpy(&number, bytes, sizeof(number));
        return std::to_string(number);
    }
    return std::string(bytes, value->GetLength());
}

}  // namespace odbctest
