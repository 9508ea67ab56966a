// SQLDescribeCol and SQLDescribeColW: the name, type, size, digits and
// nullability of a result column from Statement::SQLDescribeColW. The plain
// body lends the statement a wide buffer for the name and converts it into
// the application's buffer; the other outputs go straight through.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <type_traits>

#include "AsyncConfig.h"
#include "AutoPtr.h"
#include "CInterfaceUtilities.h"
#include "Connection.h"
#include "DescribeText.h"
#include "EncodingInfo.h"
#include "ODBCTask.h"
#include "PlainStringResult.h"
#include "Statement.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace ODBC {

template <bool WIDE>
class SQLDescribeColTask : public StatementTask<SQLDescribeColTask<WIDE>> {
public:
    typedef Statement HandleType;
    typedef typename std::conditional<WIDE, SQLWCHAR, SQLCHAR>::type Char;
    static constexpr uint16_t FUNCTION_ID = SQL_API_SQLDESCRIBECOL;
    static constexpr int ASYNC_SLOT = AsyncConfig::SLOT_DESCRIBE_COL;
    static constexpr const char* TASK_NAME = "SQLDescribeColTask";
    static constexpr bool HAS_GET_RESULTS = true;

    struct TaskParameters {
        SQLUSMALLINT m_columnNumber;
        Char* m_columnName;
        SQLSMALLINT m_bufferLength;
        SQLSMALLINT* m_nameLength;
        SQLSMALLINT* m_dataType;
        SQLULEN* m_columnSize;
        SQLSMALLINT* m_decimalDigits;
        SQLSMALLINT* m_nullable;
    };

    // Made only for the pool (its slot never allows it). The wide form gives
    // the statement the task's own name buffer and outputs, which GetResults
    // hands to the polling call; the plain form keeps the application's.
    SQLDescribeColTask(Statement* in_statement, const TaskParameters& in_parameters)
        : StatementTask<SQLDescribeColTask>(in_statement),
          m_parameters(in_parameters),
          m_outNameLength(0),
          m_outDataType(0),
          m_outColumnSize(0),
          m_outDecimalDigits(0),
          m_outNullable(0)
    {
        if constexpr (WIDE) {
            if (in_parameters.m_columnName && in_parameters.m_bufferLength > 0) {
                const uint32_t width =
                    Support::EncodingInfo::GetNumBytesInCodeUnit(Support::talvik_wstring::s_driverManagerEncoding);
                m_columnNameBuffer.Resize(uint32_t(in_parameters.m_bufferLength) * width);
                std::fill(m_columnNameBuffer.Get(), m_columnNameBuffer.Get() + m_columnNameBuffer.GetLength(), 0);
                m_parameters.m_columnName = reinterpret_cast<SQLWCHAR*>(m_columnNameBuffer.Get());
            }
            m_parameters.m_nameLength = &m_outNameLength;
            m_parameters.m_dataType = &m_outDataType;
            m_parameters.m_columnSize = &m_outColumnSize;
            m_parameters.m_decimalDigits = &m_outDecimalDigits;
            m_parameters.m_nullable = &m_outNullable;
        }
    }

    static SQLRETURN DoSynchronously(Statement& io_statement, const TaskParameters& in_p)
    {
        auto describe = [&](SQLWCHAR* out_name, SQLSMALLINT in_length) {
            return io_statement.SQLDescribeColW(in_p.m_columnNumber, out_name, in_length, in_p.m_nameLength,
                                                in_p.m_dataType, in_p.m_columnSize, in_p.m_decimalDigits,
                                                in_p.m_nullable);
        };
        if constexpr (WIDE) {
            return describe(in_p.m_columnName, in_p.m_bufferLength);
        } else {
            if (in_p.m_columnName && in_p.m_bufferLength < 0)
                TALVIK_THROW(DescribeText::BufferLengthError());
            return DeliverPlainStringResult<SQLSMALLINT>(
                io_statement.GetDiagManager(), io_statement.GetConnection()->GetAppCharEncoding(),
                in_p.m_columnName, in_p.m_bufferLength, in_p.m_nameLength, true, DescribeText::MAX_WIDE_LENGTH,
                [&](void* out_wide, SQLSMALLINT in_wideLength) {
                    return describe(static_cast<SQLWCHAR*>(out_wide), in_wideLength);
                });
        }
    }

    // The finished task's code for the polling call (io_poll); the wide form
    // first hands over the five outputs and the name (lengths in
    // characters), posting 01004 when the polling buffer is smaller than the
    // task's and cuts the name again.
    SQLRETURN GetResults(TaskParameters& io_poll)
    {
        SQLRETURN rc = this->GetResult();
        if constexpr (WIDE) {
            if (SQLUSMALLINT(rc) >= 2 && SQL_NEED_DATA != rc)
                return rc;
            if (io_poll.m_nameLength)
                *io_poll.m_nameLength = m_outNameLength;
            if (io_poll.m_dataType)
                *io_poll.m_dataType = m_outDataType;
            if (io_poll.m_columnSize)
                *io_poll.m_columnSize = m_outColumnSize;
            if (io_poll.m_decimalDigits)
                *io_poll.m_decimalDigits = m_outDecimalDigits;
            if (io_poll.m_nullable)
                *io_poll.m_nullable = m_outNullable;
            if (!m_columnNameBuffer.Get() || !io_poll.m_columnName || io_poll.m_bufferLength <= 0)
                return rc;
            // What the statement wrote: the name cut to the task's buffer.
            int32_t held = std::min<int32_t>(m_outNameLength, m_parameters.m_bufferLength - 1);
            if (held < 0)
                held = 0;
            bool truncated = false;
            CInterfaceUtilities::CopySQLWCHARBufferToDriverManager(m_columnNameBuffer, held, io_poll.m_columnName,
                                                                   io_poll.m_bufferLength, false, truncated, true);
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
    Support::AutoArrayPtr<unsigned char> m_columnNameBuffer;
    SQLSMALLINT m_outNameLength;
    SQLSMALLINT m_outDataType;
    SQLULEN m_outColumnSize;
    SQLSMALLINT m_outDecimalDigits;
    SQLSMALLINT m_outNullable;
};

}  // namespace ODBC
}  // namespace Talvik
