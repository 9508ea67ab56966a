// The one body of SQLPrepare and SQLExecDirect, plain and wide, and the
// wide copy of an application's plain text that both make. Included by
// ExecutionEntries.cpp alone, whose exports dispatch it.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "AsyncConfig.h"
#include "AutoPtr.h"
#include "CInterfaceUtilities.h"
#include "Connection.h"
#include "ErrorException.h"
#include "ODBCStringConverter.h"
#include "Platform.h"
#include "Statement.h"
#include "StatementEntryTask.h"
#include "TalvikNumberCast.h"
#include "TalvikThrow.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace ODBC {

namespace {

using Support::ErrorException;
using Support::talvik_wstring;

// Points a copy of an empty text at something that is not null, so that the
// statement still tells it from the null text.
SQLWCHAR s_emptyText[2] = {0, 0};

// Application plain text made wide in the driver manager's encoding, held for
// as long as this object lives. A null text stays null with its length.
class WideStatementText {
public:
    WideStatementText() : m_text(nullptr), m_length(0) {}

    // HY090 for a negative length other than SQL_NTS, 22018 for text that
    // is not valid in the ANSI encoding, HY000 "NumberCastError" when the
    // widest conversion does not fit 32 bits, HY000
    // "InputStringToUnicodeConvErr" when the text does not convert whole.
    void Convert(const SQLCHAR* in_text, SQLINTEGER in_length)
    {
        m_text = nullptr;
        m_length = in_length;
        if (!in_text)
            return;
        // The text's length found once, for the check, the sizing and the
        // conversion below, which would each look for the terminator.
        if (SQL_NTS == in_length) {
            const size_t bytes = std::strlen(reinterpret_cast<const char*>(in_text));
            if (bytes <= static_cast<size_t>(INT32_MAX - 1))
                in_length = static_cast<SQLINTEGER>(bytes);
        }
        CInterfaceUtilities::CheckSQLCHARText(in_text, in_length);
        Support::IODBCStringConverter* converter = Support::Platform::s_platform->GetODBCStringConverter();
        const int32_t units = TALVIK_NUMBER_CAST(
            int32_t, converter->GetSQLCHARToSQLWCHARMaxBufferLength(in_text, in_length, false, true));
        // 4 bytes a unit: room for any wide encoding. A short text needs no heap.
        uint32_t* buffer = m_inline;
        if (size_t(units) + 1 <= INLINE_UNITS) {
            std::fill(m_inline, m_inline + units + 1, 0u);
        } else {
            m_buffer.assign(size_t(units) + 1, 0);
            buffer = m_buffer.data();
        }
        int32_t written = WidenPlainAscii(in_text, in_length, buffer);
        bool truncated = false;
        if (written < 0)
            written = CInterfaceUtilities::ConvertSQLCHARBufferToSQLWCHARBuffer(
                in_text, in_length, reinterpret_cast<SQLWCHAR*>(buffer), units, false, truncated);
        if (truncated)
            TALVIK_THROW(ErrorException(Support::DIAG_GENERAL_ERROR, 1, talvik_wstring("InputStringToUnicodeConvErr")));
        m_text = reinterpret_cast<SQLWCHAR*>(buffer);
        m_length = written;
    }
    SQLWCHAR* Text() const { return m_text; }
    SQLINTEGER Length() const { return m_length; }

private:
    // 7-bit text in UTF-8 made UTF-16LE or UTF-32LE in the host's order, unit
    // by unit with its terminator: what the converters write for it, without
    // their two string copies. -1 for any other text or encoding. Out_units
    // has room for the text and its terminator.
    static int32_t WidenPlainAscii(const SQLCHAR* in_text, SQLINTEGER in_length, uint32_t* out_units)
    {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        const Support::EncodingType wide = talvik_wstring::s_driverManagerEncoding;
        if (talvik_wstring::s_appCharEncoding != Support::ENC_UTF_8 ||
            (wide != Support::ENC_UTF_16LE && wide != Support::ENC_UTF_32LE))
            return -1;
        const size_t bytes = in_length == SQL_NTS ? std::strlen(reinterpret_cast<const char*>(in_text))
                                                  : static_cast<size_t>(in_length);
        if (bytes > static_cast<size_t>(INT32_MAX - 1))
            return -1;
        for (size_t i = 0; i < bytes; ++i)
            if (in_text[i] >= 0x80)
                return -1;
        if (wide == Support::ENC_UTF_16LE) {
            uint16_t* units = reinterpret_cast<uint16_t*>(out_units);
            for (size_t i = 0; i < bytes; ++i)
                units[i] = in_text[i];
            units[bytes] = 0;
        } else {
            for (size_t i = 0; i < bytes; ++i)
                out_units[i] = in_text[i];
            out_units[bytes] = 0;
        }
        return static_cast<int32_t>(bytes);
#else
        (void)in_text;
        (void)in_length;
        (void)out_units;
        return -1;
#endif
    }

    WideStatementText(const WideStatementText&) = delete;
    WideStatementText& operator=(const WideStatementText&) = delete;

    static constexpr size_t INLINE_UNITS = 256;
    uint32_t m_inline[INLINE_UNITS];
    std::vector<uint32_t> m_buffer;
    SQLWCHAR* m_text;
    SQLINTEGER m_length;
};

// The record of SQLPrepare and SQLExecDirect: the text and its length (bytes
// of the plain form, wide code units of the wide one, or SQL_NTS).
template <bool WIDE>
struct StatementTextParameters {
    typename std::conditional<WIDE, SQLWCHAR, SQLCHAR>::type* m_statementText;
    SQLINTEGER m_textLength;
};

// SQLPrepare and SQLExecDirect, plain (WIDE false) and wide: the body
// prepares, or executes through the connection.
template <bool WIDE, bool DIRECT>
class StatementTextTask : public StatementTask<StatementTextTask<WIDE, DIRECT>> {
public:
    typedef Statement HandleType;
    typedef StatementTextParameters<WIDE> TaskParameters;
    static constexpr uint16_t FUNCTION_ID = DIRECT ? SQL_API_SQLEXECDIRECT : SQL_API_SQLPREPARE;
    static constexpr int ASYNC_SLOT = DIRECT ? AsyncConfig::SLOT_EXEC_DIRECT : AsyncConfig::SLOT_PREPARE;
    static constexpr const char* TASK_NAME = DIRECT ? "SQLExecDirectTask" : "SQLPrepareTask";

    // Made only for the pool: the text is copied (wide) or converted (plain)
    // here, on the caller's thread, so the task never reads the application's
    // buffer and a bad text or length fails this first call. A null text with
    // a length has nothing to copy: it is refused with ODBC's HY009 here,
    // where the synchronous road hands it to the statement as it came (a
    // driver manager refuses it before either road is reached).
    StatementTextTask(Statement* in_statement, const TaskParameters& in_parameters)
        : StatementTask<StatementTextTask>(in_statement), m_parameters(in_parameters)
    {
        if (!in_parameters.m_statementText && 0 != in_parameters.m_textLength)
            TALVIK_THROW(ErrorException(Support::DIAG_INVALID_NULL_PTR, 1, talvik_wstring("InvalidArgumentValue")));
        if constexpr (WIDE) {
            CInterfaceUtilities::CheckSQLWCHARText(in_parameters.m_statementText, in_parameters.m_textLength);
            m_wideLength = CInterfaceUtilities::CopySQLWCHARBufferFromDriverManager(
                in_parameters.m_statementText, in_parameters.m_textLength, m_textBuffer);
            m_wideText = !in_parameters.m_statementText ? nullptr
                         : m_textBuffer.Get()            ? reinterpret_cast<SQLWCHAR*>(m_textBuffer.Get())
                                                         : s_emptyText;
            this->m_parameters.m_statementText = m_wideText;
            this->m_parameters.m_textLength = m_wideLength;
        } else {
            m_plainCopy.Convert(in_parameters.m_statementText, in_parameters.m_textLength);
            m_wideText = m_plainCopy.Text();
            m_wideLength = m_plainCopy.Length();
        }
    }

    static SQLRETURN DoSynchronously(Statement& io_statement, const TaskParameters& in_p)
    {
        if constexpr (WIDE) {
            CInterfaceUtilities::CheckSQLWCHARText(in_p.m_statementText, in_p.m_textLength);
            return Run(io_statement, in_p.m_statementText, in_p.m_textLength);
        } else {
            WideStatementText wide;
            wide.Convert(in_p.m_statementText, in_p.m_textLength);
            return Run(io_statement, wide.Text(), wide.Length());
        }
    }

    // On the pool: the copy made by the constructor.
    SQLRETURN RunBody() { return Run(*this->m_handle, m_wideText, m_wideLength); }

    TaskParameters m_parameters;

private:
    static SQLRETURN Run(Statement& io_statement, SQLWCHAR* in_text, SQLINTEGER in_length)
    {
        if constexpr (DIRECT)
            return io_statement.GetConnection()->SQLExecDirectW(&io_statement, in_text, in_length);
        else
            return io_statement.SQLPrepareW(in_text, in_length);
    }

    Support::AutoArrayPtr<unsigned char> m_textBuffer;  // the wide form's copy
    WideStatementText m_plainCopy;                      // the plain form's conversion
    SQLWCHAR* m_wideText = nullptr;
    SQLINTEGER m_wideLength = 0;
};

}  // namespace

}  // namespace ODBC
}  // namespace Talvik
