/*
 * Keeps a record's verbose type, concise type and datetime or interval code in agreement. This
 * base stores the type and the code, while the concise type is left to the derived class. SetType
 * works out the concise type and hands it to the virtual SetConciseType, which has to check it,
 * store it and bring type and code into line. CheckConsistency tests the three together without
 * changing them.
 */
#include "DescriptorRecord.h"

#include <sql.h>
#include <sqlext.h>

#include "DescriptorHelper.h"
#include "ErrorException.h"
#include "IConnection.h"
#include "LocalizableString.h"
#include "SupportException.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/TypeMetadata.h"

namespace Talvik {
namespace ODBC {

using Support::talvik_wstring;

namespace {

[[noreturn]] void ThrowInconsistent(const char* in_key)
{
    TALVIK_THROW(Support::ErrorException(Support::DIAG_INCONSISTENT_DSCPTR_INFO, Support::ODBC_ERROR,
                                         talvik_wstring(in_key)));
}

// The caught error again, under another state.
[[noreturn]] void Rethrow(Support::DiagState in_state, const Support::ErrorException& in_error)
{
    TALVIK_THROW(Support::ErrorException(in_state, in_error.GetLocalizableDiagnostic(),
                                         in_error.GetRowNumber(), in_error.GetColumnNumber()));
}

}  // namespace

// Type and code are stored unchecked: the legality tests need the derived class's
// IsLegalGeneralType, which cannot be called before that class is constructed.
DescriptorRecord::DescriptorRecord(DSI::IConnection& in_connection, int16_t in_type,
                                   int16_t in_intervalCode)
    : m_type(in_type),
      m_datetimeIntervalCode(in_intervalCode),
      m_connection(&in_connection),
      m_sqlTypeUtilities(in_connection.GetSqlDataTypeUtilities()),
      m_cTypeUtilities(in_connection.GetSqlCDataTypeUtilities())
{
}

DescriptorRecord::~DescriptorRecord() {}

bool DescriptorRecord::IsLegalType(int16_t in_type, int16_t in_conciseType) const
{
    // The last two terms admit a verbose type only beside a concise type of its own family.
    return IsLegalGeneralType(in_type) || m_cTypeUtilities->IsSupportedCustomType(in_type) ||
           m_sqlTypeUtilities->IsSupportedCustomType(in_type) ||
           (in_type == SQL_DATETIME && m_sqlTypeUtilities->IsDatetimeType(in_conciseType)) ||
           (in_type == SQL_INTERVAL && m_sqlTypeUtilities->IsIntervalType(in_conciseType));
}

bool DescriptorRecord::IsLegalConciseType(int16_t in_conciseType) const
{
    return IsLegalGeneralType(in_conciseType) ||
           m_sqlTypeUtilities->IsDatetimeType(in_conciseType) ||
           m_sqlTypeUtilities->IsIntervalType(in_conciseType) ||
           m_cTypeUtilities->IsSupportedCustomType(in_conciseType) ||
           m_sqlTypeUtilities->IsSupportedCustomType(in_conciseType);
}

void DescriptorRecord::CheckConsistency(int16_t in_conciseType,
                                        const Support::TypeMetadata* in_metadata) const
{
    if (!IsLegalType(m_type, in_conciseType))
        ThrowInconsistent("IllegalDescType");
    if (!IsLegalConciseType(in_conciseType))
        ThrowInconsistent("IllegalDescConciseType");
    if (m_type == SQL_DATETIME && !DescriptorHelper::IsDatetimeCode(m_datetimeIntervalCode))
        ThrowInconsistent("InvalidDatetimeCodeIdent");
    if (m_type == SQL_INTERVAL && !DescriptorHelper::IsIntervalCode(m_datetimeIntervalCode))
        ThrowInconsistent("InvalidIntervalCode");
    if (!in_metadata)
        return;
    // A precision or scale error gets a state of its own, other metadata errors the same one as
    // the checks above. Rethrow keeps the message, row and column of the caught error.
    try {
        in_metadata->CheckValidity();
    } catch (const Support::BadScaleException& e) {
        Rethrow(Support::DIAG_INVALID_PRECISION_OR_SCALE, e);
    } catch (const Support::BadPrecisionException& e) {
        Rethrow(Support::DIAG_INVALID_PRECISION_OR_SCALE, e);
    } catch (const Support::BadTypeMetadataException& e) {
        Rethrow(Support::DIAG_INCONSISTENT_DSCPTR_INFO, e);
    }
}

void DescriptorRecord::SetTypeAndIntervalCode(int16_t in_conciseType)
{
    // Both are replaced together, so an old code cannot outlive its type: 92 gives SQL_DATETIME
    // with 2, and 4 gives 4 with 0.
    m_type = DescriptorHelper::GetDescTypeFromConciseType(in_conciseType);
    m_datetimeIntervalCode = DescriptorHelper::GetIntervalCodeFromConciseType(in_conciseType);
}

void DescriptorRecord::SetType(int16_t in_type)
{
    const int16_t oldType = m_type;
    const int16_t oldCode = m_datetimeIntervalCode;
    try {
        if (in_type == SQL_DATETIME) {
            if (!DescriptorHelper::IsDatetimeCode(m_datetimeIntervalCode))
                ThrowInconsistent("InvalidDatetimeCodeIdent");
            SetConciseType(DescriptorHelper::GetConciseTypeForDatetimeSubcode(m_datetimeIntervalCode));
        } else if (in_type == SQL_INTERVAL) {
            if (!DescriptorHelper::IsIntervalCode(m_datetimeIntervalCode))
                ThrowInconsistent("InvalidIntervalCode");
            SetConciseType(DescriptorHelper::GetConciseTypeForIntervalSubcode(m_datetimeIntervalCode));
        } else {
            if (!IsLegalGeneralType(in_type))
                ThrowInconsistent("IllegalDescType");
            // Set before the call so that an override that runs CheckConsistency, which reads
            // m_type, tests the new type and not the old one.
            m_type = in_type;
            SetConciseType(in_type);
        }
    } catch (...) {
        // Only these two fields are restored. An override of SetConciseType that throws must
        // itself leave the concise type as it was, or the three would disagree.
        m_type = oldType;
        m_datetimeIntervalCode = oldCode;
        throw;
    }
}

}  // namespace ODBC
}  // namespace Talvik
