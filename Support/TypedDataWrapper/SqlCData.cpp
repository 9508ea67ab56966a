#include "TypedDataWrapper/SqlCData.h"

#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"

namespace Talvik {
namespace Support {

SqlCData::SqlCData(SqlCTypeMetadataFactory& in_factory, int16_t in_sqlCType)
    : m_buffer(nullptr),
      m_length(0),
      m_offset(0),
      m_convertedLength(0),
      m_isNull(false),
      m_writeData(true),
      m_factory(&in_factory)
{
    m_metadata = m_factory->CreateNewSqlCTypeMetadata(in_sqlCType);
}

SqlCData::~SqlCData() {}

void SqlCData::ClearFields()
{
    m_buffer = nullptr;
    m_offset = 0;
    m_convertedLength = 0;
    m_isNull = false;
    m_writeData = true;
}

void SqlCData::SetSqlCType(int16_t in_sqlCType)
{
    ClearFields();
    if (m_metadata && m_metadata->GetSqlCType() == in_sqlCType) {
        m_factory->ResetTypeDefaults(m_metadata.Get());
        return;
    }
    // The old metadata goes only once the new one exists.
    m_metadata = m_factory->CreateNewSqlCTypeMetadata(in_sqlCType);
}

}  // namespace Support
}  // namespace Talvik
