#include "TypedDataWrapper/SqlCTypeMetadata.h"

#include <sql.h>
#include <sqlext.h>

#include "SupportException.h"

namespace Talvik {
namespace Support {

SqlCTypeMetadata::SqlCTypeMetadata(int16_t in_sqlCType, bool in_requiresPrecision)
    : m_sqlCType(in_sqlCType),
      m_fixedCapacity(0),
      m_lengthOrIntervalPrecision(0),
      m_precision(0),
      m_scale(0),
      m_isFixedLength(false),
      m_requiresPrecision(in_requiresPrecision),
      m_isLengthOrIntervalPrecisionDefault(true),
      m_isPrecisionDefault(true)
{
}

SqlCTypeMetadata::~SqlCTypeMetadata() {}

void SqlCTypeMetadata::CheckValidity() const
{
    if (m_sqlCType == SQL_C_NUMERIC && m_precision < 0)
        TALVIK_THROW(BadPrecisionException(SupportError(SI_ERR_PREC_LESS_THAN_ZERO)));
}

}  // namespace Support
}  // namespace Talvik
