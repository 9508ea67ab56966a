// The diagnostic header and one diagnostic record of a handle.
#pragma once

#include <sqltypes.h>

#include <cstdint>

#include "DiagState.h"
#include "SQLState.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace ODBC {

// The header fields that the last result of a statement set. The counts are
// SQLLEN: a row count of a 64-bit build is never cut to 32 bits.
struct DiagHeader {
    DiagHeader() { Reset(); }

    void Reset()
    {
        m_rowCount = 0;
        m_cursorRowCount = 0;
        m_dynamicFunction.Clear();
        m_dynamicFunctionCode = 0;
    }

    SQLLEN m_rowCount;
    SQLLEN m_cursorRowCount;
    Support::talvik_wstring m_dynamicFunction;
    int32_t m_dynamicFunctionCode;
};

// Reused through the manager's pool; filled by InitializeRecord.
class DiagRecord {
public:
    DiagRecord();

    // With in_copyText the record keeps its own copy of the text; otherwise it
    // points at the caller's string, which must outlive the record.
    void InitializeRecord(int in_rowNumber, int in_columnNumber, Support::DiagState in_state,
                          const Support::SQLState& in_sqlState, int in_nativeErrorCode,
                          const Support::talvik_wstring& in_text, bool in_copyText);

    // Makes a record that points at a shared text keep a copy of it.
    void OwnText(const Support::talvik_wstring& in_shared);

    // Sort rank of the record's SQLSTATE and state.
    void UpdateRank();
    static int32_t GetSqlStateRank(const Support::SQLState& in_sqlState,
                                   Support::DiagState in_state);

    const Support::talvik_wstring& GetText() const { return *m_text; }
    // Whether every unit of the text is seven-bit and none is NUL; looked
    // at once per text (the holder of the records' lock asks).
    bool IsSevenBitText();
    // What IsSevenBitText answers for in_text, read from it.
    static bool IsSevenBit(const Support::talvik_wstring& in_text);
    // A text the caller looked at already (a shared text, looked at once).
    void SetSevenBitText(bool in_isSevenBit) { m_sevenBit = in_isSevenBit ? 1 : 0; }
    int32_t GetRowNumber() const { return m_rowNumber; }
    int32_t GetColumnNumber() const { return m_columnNumber; }
    Support::DiagState GetState() const { return m_state; }
    const Support::SQLState& GetSQLState() const { return m_sqlState; }
    int32_t GetRank() const { return m_rank; }
    int32_t GetNativeErrorCode() const { return m_nativeErrorCode; }

    // Rows first (-2, -1, then 1, 2, ...), then higher rank first.
    static bool RecordCompare(const DiagRecord* in_left, const DiagRecord* in_right);

private:
    DiagRecord(const DiagRecord&) = delete;
    DiagRecord& operator=(const DiagRecord&) = delete;

    Support::talvik_wstring m_ownText;
    const Support::talvik_wstring* m_text;
    int32_t m_rowNumber;
    int32_t m_columnNumber;
    Support::DiagState m_state;
    Support::SQLState m_sqlState;
    int32_t m_rank;
    int32_t m_nativeErrorCode;
    // -1 until IsSevenBitText or SetSevenBitText, then 0 or 1.
    int8_t m_sevenBit;
};

}  // namespace ODBC
}  // namespace Talvik
