/*
 * Holds one diagnostic's text, position, state and native code, and works out where it sorts among
 * its handle's records. InitializeRecord sets every field on each reuse, leaving the rank at 0 and
 * the seven-bit answer unknown. UpdateRank therefore has to run before RecordCompare can order
 * records by severity, while IsSevenBitText fills its answer on first request.
 */
#include "DiagRecord.h"

#include "StateUtilities.h"
#include "TalvikAssert.h"

namespace Talvik {
namespace ODBC {

using namespace Support;

DiagRecord::DiagRecord()
    : m_text(&m_ownText),
      m_rowNumber(-1),
      m_columnNumber(-1),
      m_state(DIAG_GENERAL_ERROR),
      m_rank(0),
      m_nativeErrorCode(0),
      m_sevenBit(-1)
{
}

void DiagRecord::InitializeRecord(int in_rowNumber, int in_columnNumber, DiagState in_state,
                                  const SQLState& in_sqlState, int in_nativeErrorCode,
                                  const talvik_wstring& in_text, bool in_copyText)
{
    if (in_copyText) {
        m_ownText = in_text;
        m_text = &m_ownText;
    } else {
        // A reused record would otherwise keep the text of its previous use alongside the shared
        // one.
        m_ownText.Clear();
        m_text = &in_text;
    }
    m_rowNumber = in_rowNumber;
    m_columnNumber = in_columnNumber;
    m_state = in_state;
    m_sqlState = in_sqlState;
    m_nativeErrorCode = in_nativeErrorCode;
    m_rank = 0;
    // The remembered answer belonged to the previous text; -1 makes IsSevenBitText scan the new
    // one.
    m_sevenBit = -1;
}

bool DiagRecord::IsSevenBit(const talvik_wstring& in_text)
{
    const char16_t* units = in_text.GetConstBuffer();
    const int length = in_text.GetLength();
    // An empty text passes. An embedded NUL fails it, since a reader of a NUL-terminated copy
    // would stop there.
    for (int i = 0; i < length; ++i)
        if (units[i] >= 0x80 || units[i] == 0)
            return false;
    return true;
}

bool DiagRecord::IsSevenBitText()
{
    if (m_sevenBit < 0)
        m_sevenBit = IsSevenBit(*m_text) ? 1 : 0;
    return m_sevenBit == 1;
}

void DiagRecord::OwnText(const talvik_wstring& in_shared)
{
    // Compares addresses, not contents, so only a record pointing at this very string changes. It
    // has to run while the shared string still holds the old text.
    if (m_text == &in_shared) {
        m_ownText = in_shared;
        m_text = &m_ownText;
    }
}

void DiagRecord::UpdateRank()
{
    m_rank = GetSqlStateRank(m_sqlState, m_state);
}

int32_t DiagRecord::GetSqlStateRank(const SQLState& in_sqlState, DiagState in_state)
{
    TALVIK_ASSERT(in_sqlState.IsSet());
    const bool odbcSpecific = StateUtilities::IsStateODBCSpecific(in_state);
    if (in_sqlState[0] == '0' && in_sqlState[1] == '2')
        return 100;
    if (in_sqlState[0] == '0' && in_sqlState[1] == '1')
        return odbcSpecific ? 0 : 1;
    // Other states rank 201, or 251 when they concern a transaction's outcome; an ODBC-specific
    // one is one lower. DIAG_SERIALIZATION_FAILURE gives 251, DIAG_TRANSACTION_STATE_UNKNOWN 250
    // and DIAG_COMM_LINK_FAILURE 200, all above class 02 (100) and class 01 (0 or 1).
    int32_t rank = 201;
    switch (in_state) {
    case DIAG_CONN_FAILURE_DURING_TRANSACTION:
    case DIAG_INVALID_TRANSACTION_STATE:
    case DIAG_TRANSACTION_STATE_UNKNOWN:
    case DIAG_TRANSACTION_STILL_ACTIVE:
    case DIAG_TRANSACTION_ROLLED_BACK:
    case DIAG_SERIALIZATION_FAILURE:
    case DIAG_INTEGRITY_CONSTRAINT_VIOLATION_ROLLBACK:
    case DIAG_STMT_COMPLETION_UNKNOWN:
    case DIAG_INVALID_TRANSACTION_OPCODE:
        rank = 251;
        break;
    default:
        break;
    }
    return odbcSpecific ? rank - 1 : rank;
}

bool DiagRecord::RecordCompare(const DiagRecord* in_left, const DiagRecord* in_right)
{
    if (in_left->m_rowNumber != in_right->m_rowNumber)
        return in_left->m_rowNumber < in_right->m_rowNumber;
    if (in_left->m_rank != in_right->m_rank)
        return in_left->m_rank > in_right->m_rank;
    // Within a row and rank, by column: the order must not depend on the
    // order the cells were converted in (column by column for a bound rowset).
    return in_left->m_columnNumber < in_right->m_columnNumber;
}

}  // namespace ODBC
}  // namespace Talvik
