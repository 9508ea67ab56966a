/*
 * Supplies the base behaviour of type metadata: an untyped starting state with all family flags
 * off, and defaults for custom fields. The base has no custom fields, so reading or setting one
 * throws while listing them gives an empty map.
 */
#include "TypedDataWrapper/TypeMetadata.h"

#include "SupportException.h"

namespace Talvik {
namespace Support {

namespace {
// Built when the program is loaded, read-only afterwards.
const CustomFieldMap s_emptyCustomFields;
}  // namespace

TypeMetadata::TypeMetadata()
    : m_tdwType(TDW_SQL_NOTYPE),
      m_radix(0),
      m_octetLength(0),
      m_encoding(ENC_INVALID),
      m_isApproximateNumeric(false),
      m_isBinary(false),
      m_isCharacter(false),
      m_isDatetime(false),
      m_isExactNumeric(false),
      m_isInteger(false),
      m_isInterval(false),
      m_isLOB(false),
      m_isTime(false),
      m_isWideCharacter(false)
{
}

TypeMetadata::TypeMetadata(const TypeMetadata& in_other) = default;

TypeMetadata::~TypeMetadata() {}

// Throws whatever the field id, so a type with custom fields needs its own version of this,
// GetField and GetCustomFields.
void TypeMetadata::SetField(int16_t /*in_fieldId*/, AutoPtr<AttributeData> /*in_value*/)
{
    TALVIK_THROW(InvalidOperationException(SupportError(SI_ERR_INVALID_OPR),
                                           TALVIK_BROKEN_CALL_PARAMS("TypeMetadata::SetField")));
}

AttributeData* TypeMetadata::GetField(int16_t /*in_fieldId*/) const
{
    TALVIK_THROW(InvalidOperationException(SupportError(SI_ERR_INVALID_OPR),
                                           TALVIK_BROKEN_CALL_PARAMS("TypeMetadata::GetField")));
}

const CustomFieldMap& TypeMetadata::GetCustomFields() const
{
    // One map serves all callers, so the reference does not depend on this object's lifetime.
    return s_emptyCustomFields;
}

// Resets the flags alone; type, radix, octet length and encoding stay. A new flag must be added
// here and in the constructor.
void TypeMetadata::ClearTypeFlags()
{
    m_isApproximateNumeric = false;
    m_isBinary = false;
    m_isCharacter = false;
    m_isDatetime = false;
    m_isExactNumeric = false;
    m_isInteger = false;
    m_isInterval = false;
    m_isLOB = false;
    m_isTime = false;
    m_isWideCharacter = false;
}

}  // namespace Support
}  // namespace Talvik
