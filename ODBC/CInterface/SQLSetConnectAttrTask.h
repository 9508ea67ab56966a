// SQLSetConnectAttr and SQLSetConnectAttrW: one connection attribute; a
// string value of the plain form is made wide in the driver manager's
// encoding first. Never on the pool.
// Included by ConnectionEntries.cpp alone, whose exports dispatch it.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <vector>

#include "AsyncConfig.h"
#include "AutoPtr.h"
#include "CInterfaceUtilities.h"
#include "Connection.h"
#include "EncodingInfo.h"
#include "ODBCTask.h"
#include "PlainStringResult.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace ODBC {

template <bool WIDE>
class SQLSetConnectAttrTask : public ConnectionTask<SQLSetConnectAttrTask<WIDE>> {
public:
    typedef Connection HandleType;
    static constexpr uint16_t FUNCTION_ID = SQL_API_SQLSETCONNECTATTR;
    static constexpr int ASYNC_SLOT = AsyncConfig::SLOT_SET_CONNECT_ATTR;
    static constexpr const char* TASK_NAME = "SQLSetConnectAttrTask";
    // Never on the pool, whatever the configuration says: an attribute
    // changes how the connection's next calls run.
    static constexpr bool NEVER_ASYNC = true;

    struct TaskParameters {
        SQLINTEGER m_attribute;
        SQLPOINTER m_value;
        SQLINTEGER m_stringLength;
    };
    // Made only for the pool, which it never reaches: the wide form copies a
    // string value out of the driver manager's buffer (an unknown attribute
    // is refused here, as by the plain body); the plain form keeps the
    // application's pointer.
    SQLSetConnectAttrTask(Connection* in_connection, const TaskParameters& in_parameters)
        : ConnectionTask<SQLSetConnectAttrTask>(in_connection), m_parameters(in_parameters)
    {
        if constexpr (WIDE) {
            if (!CInterfaceUtilities::IsStringConnectAttribute(*in_connection, in_parameters.m_attribute) ||
                !in_parameters.m_value)
                return;
            // A string attribute's length counts bytes; the copy counts code
            // units, and the task's length is its bytes again.
            const int32_t width = int32_t(
                Support::EncodingInfo::GetNumBytesInCodeUnit(Support::talvik_wstring::s_driverManagerEncoding));
            const int32_t units = in_parameters.m_stringLength < 0 ? in_parameters.m_stringLength
                                                                     : in_parameters.m_stringLength / width;
            const int32_t copied = CInterfaceUtilities::CopySQLWCHARBufferFromDriverManager(
                static_cast<const SQLWCHAR*>(in_parameters.m_value), units, m_stringValueCopy);
            static uint32_t s_empty = 0;
            m_parameters.m_value = m_stringValueCopy.Get() ? static_cast<SQLPOINTER>(m_stringValueCopy.Get())
                                                           : static_cast<SQLPOINTER>(&s_empty);
            m_parameters.m_stringLength = copied * width;
        }
    }
    static SQLRETURN DoSynchronously(Connection& io_connection, const TaskParameters& in_p)
    {
        if constexpr (!WIDE) {
            if (CInterfaceUtilities::IsStringConnectAttribute(io_connection, in_p.m_attribute) && in_p.m_value) {
                std::vector<uint32_t> buffer;
                const int32_t written = WidenPlainText(static_cast<const SQLCHAR*>(in_p.m_value),
                                                       in_p.m_stringLength, false, buffer);
                return io_connection.SQLSetConnectAttr(in_p.m_attribute, buffer.data(), written);
            }
        }
        return io_connection.SQLSetConnectAttr(in_p.m_attribute, in_p.m_value, in_p.m_stringLength);
    }
    TaskParameters m_parameters;

private:
    Support::AutoArrayPtr<unsigned char> m_stringValueCopy;
};

}  // namespace ODBC
}  // namespace Talvik
