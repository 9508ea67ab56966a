// SQLColAttribute and SQLColAttributeW: one attribute of a result column from
// Statement::SQLColAttributeW. The plain body lends the statement a wide
// buffer for a string-valued attribute and converts its text into the
// application's buffer; every other attribute passes through.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <algorithm>

#include "AsyncConfig.h"
#include "AutoPtr.h"
#include "CInterfaceUtilities.h"
#include "Connection.h"
#include "DescribeText.h"
#include "DescriptorHelper.h"
#include "EncodingInfo.h"
#include "ODBCTask.h"
#include "PlainStringResult.h"
#include "Statement.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace ODBC {

template <bool WIDE>
class SQLColAttributeTask : public StatementTask<SQLColAttributeTask<WIDE>> {
public:
    typedef Statement HandleType;
    static constexpr uint16_t FUNCTION_ID = SQL_API_SQLCOLATTRIBUTE;
    static constexpr int ASYNC_SLOT = AsyncConfig::SLOT_COL_ATTRIBUTE;
    static constexpr const char* TASK_NAME = "SQLColAttributeTask";
    static constexpr bool HAS_GET_RESULTS = true;

    struct TaskParameters {
        SQLUSMALLINT m_columnNumber;
        SQLUSMALLINT m_fieldIdentifier;
        SQLPOINTER m_characterAttribute;
        SQLSMALLINT m_bufferLength;
        SQLSMALLINT* m_stringLength;
        SQLLEN* m_numericAttribute;
    };

    // Made only for the pool (its slot never allows it). The wide form, for
    // a string-valued attribute, gives the statement the task's own buffer
    // and outputs, which GetResults hands to the polling call; otherwise, and
    // in the plain form, the application's pointers stay.
    SQLColAttributeTask(Statement* in_statement, const TaskParameters& in_parameters)
        : StatementTask<SQLColAttributeTask>(in_statement),
          m_parameters(in_parameters),
          m_outStringLength(0),
          m_outNumericAttribute(0),
          m_usesPrivateOutputs(false)
    {
        if constexpr (WIDE) {
            if (!DescriptorHelper::IsStringField(int16_t(in_parameters.m_fieldIdentifier)))
                return;
            if (in_parameters.m_characterAttribute && in_parameters.m_bufferLength > 0) {
                m_characterAttributeBuffer.Resize(uint32_t(in_parameters.m_bufferLength));
                std::fill(m_characterAttributeBuffer.Get(),
                          m_characterAttributeBuffer.Get() + m_characterAttributeBuffer.GetLength(), 0);
                m_parameters.m_characterAttribute = m_characterAttributeBuffer.Get();
            }
            m_parameters.m_stringLength = &m_outStringLength;
            m_parameters.m_numericAttribute = &m_outNumericAttribute;
            m_usesPrivateOutputs = true;
        }
    }

    static SQLRETURN DoSynchronously(Statement& io_statement, const TaskParameters& in_p)
    {
        if (WIDE || !DescriptorHelper::IsStringField(int16_t(in_p.m_fieldIdentifier)))
            return io_statement.SQLColAttributeW(in_p.m_columnNumber, in_p.m_fieldIdentifier,
                                                 in_p.m_characterAttribute, in_p.m_bufferLength,
                                                 in_p.m_stringLength, in_p.m_numericAttribute);
        if (in_p.m_bufferLength < 0)
            TALVIK_THROW(DescribeText::BufferLengthError());
        return DeliverPlainStringResult<SQLSMALLINT>(
            io_statement.GetDiagManager(), io_statement.GetConnection()->GetAppCharEncoding(),
            in_p.m_characterAttribute, in_p.m_bufferLength, in_p.m_stringLength, false,
            DescribeText::MAX_WIDE_LENGTH, [&](void* out_wide, SQLSMALLINT in_wideLength) {
                return io_statement.SQLColAttributeW(in_p.m_columnNumber, in_p.m_fieldIdentifier, out_wide,
                                                     in_wideLength, in_p.m_stringLength,
                                                     in_p.m_numericAttribute);
            });
    }

    // The finished task's code for the polling call (io_poll); the wide form
    // with private outputs first hands over the attribute's length, number
    // and text (lengths in bytes), posting 01004 when the polling buffer is
    // smaller than the task's and cuts the text again.
    SQLRETURN GetResults(TaskParameters& io_poll)
    {
        SQLRETURN rc = this->GetResult();
        if constexpr (WIDE) {
            if ((SQLUSMALLINT(rc) >= 2 && SQL_NEED_DATA != rc) || !m_usesPrivateOutputs)
                return rc;
            if (io_poll.m_stringLength)
                *io_poll.m_stringLength = m_outStringLength;
            if (io_poll.m_numericAttribute)
                *io_poll.m_numericAttribute = m_outNumericAttribute;
            if (!m_characterAttributeBuffer.Get() || !io_poll.m_characterAttribute || io_poll.m_bufferLength <= 0)
                return rc;
            // What the statement wrote: its text cut to the task's buffer,
            // whole code units, before the terminator.
            const int32_t width = int32_t(
                Support::EncodingInfo::GetNumBytesInCodeUnit(Support::talvik_wstring::s_driverManagerEncoding));
            int32_t held = std::min<int32_t>(m_outStringLength, m_parameters.m_bufferLength - width);
            held = held < 0 ? 0 : held - held % width;
            bool truncated = false;
            CInterfaceUtilities::CopySQLWCHARBufferToDriverManager(
                m_characterAttributeBuffer, held, static_cast<SQLWCHAR*>(io_poll.m_characterAttribute),
                io_poll.m_bufferLength, true, truncated, true);
            if (truncated && io_poll.m_bufferLength < m_parameters.m_bufferLength) {
                this->m_handle->GetDiagManager().PostWarning(Support::DIAG_STR_RIGHT_TRUNC_WARNING, 1,
                                                             Support::talvik_wstring("StrRightTruncWarn"), -1, -1);
                if (SQL_SUCCESS == rc)
                    rc = SQL_SUCCESS_WITH_INFO;
            }
        }
        return rc;
    }

    TaskParameters m_parameters;

private:
    Support::AutoArrayPtr<unsigned char> m_characterAttributeBuffer;
    SQLSMALLINT m_outStringLength;
    SQLLEN m_outNumericAttribute;
    bool m_usesPrivateOutputs;
};

}  // namespace ODBC
}  // namespace Talvik
