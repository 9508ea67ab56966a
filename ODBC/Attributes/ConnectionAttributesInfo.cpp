/*
 * Answers lookups about the standard connection attributes from one constant table, filled once
 * and not changed afterwards. The type map is the full list of known ids, and the two sets mark
 * some of those ids as kept by the ODBC layer or as read-only. The yes/no lookups accept any id,
 * while the type lookup throws for an unknown one.
 */
#include "ConnectionAttributesInfo.h"

#include <sql.h>
#include <sqlext.h>

#include "AttributeErrors.h"
#include "ODBCInternalException.h"
#include "TalvikThrow.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace ODBC {

const Support::talvik_wstring OdbcErrInvalidAttrIdent("InvalidAttrIdent");

// Constructed during static initialization, so constructors of static objects in other source
// files must not query it.
const ConnectionAttributesInfo ConnectionAttributesInfo::s_instance;

// Each id in the two sets also has a row in the type map. Keep it so, or GetAttributeType throws
// for an id the sets claim to know.
ConnectionAttributesInfo::ConnectionAttributesInfo()
    : m_types{
          {SQL_ATTR_ASYNC_ENABLE, Support::ATTR_UINT_NATIVE},
          {SQL_ATTR_ACCESS_MODE, Support::ATTR_UINT32},
          {SQL_ATTR_AUTOCOMMIT, Support::ATTR_UINT32},
          {SQL_ATTR_LOGIN_TIMEOUT, Support::ATTR_UINT32},
          {SQL_ATTR_TRANSLATE_LIB, Support::ATTR_WSTRING},
          {SQL_ATTR_TRANSLATE_OPTION, Support::ATTR_UINT32},
          {SQL_ATTR_TXN_ISOLATION, Support::ATTR_UINT32},
          {SQL_ATTR_CURRENT_CATALOG, Support::ATTR_WSTRING},
          {SQL_ATTR_QUIET_MODE, Support::ATTR_UINT_NATIVE},
          {SQL_ATTR_PACKET_SIZE, Support::ATTR_UINT32},
          {SQL_ATTR_CONNECTION_TIMEOUT, Support::ATTR_UINT32},
          {SQL_ATTR_ANSI_APP, Support::ATTR_INT32},
          {SQL_ATTR_RESET_CONNECTION, Support::ATTR_UINT32},
          {SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE, Support::ATTR_UINT32},
          {SQL_ATTR_CONNECTION_DEAD, Support::ATTR_UINT32},
          {SQL_ATTR_AUTO_IPD, Support::ATTR_UINT32},
          {SQL_ATTR_METADATA_ID, Support::ATTR_UINT32},
      },
      m_nonDSIAttributes{SQL_ATTR_ASYNC_ENABLE, SQL_ATTR_RESET_CONNECTION,
                         SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE, SQL_ATTR_METADATA_ID},
      m_readOnlyAttributes{SQL_ATTR_CONNECTION_DEAD, SQL_ATTR_AUTO_IPD}
{
}

bool ConnectionAttributesInfo::IsConnectionAttribute(int32_t in_attribute) const
{
    return m_types.count(in_attribute) != 0;
}

// False also comes back for an id outside the table.
bool ConnectionAttributesInfo::IsReadOnlyAttribute(int32_t in_attribute) const
{
    return m_readOnlyAttributes.count(in_attribute) != 0;
}

bool ConnectionAttributesInfo::IsNonDSIAttribute(int32_t in_attribute) const
{
    return m_nonDSIAttributes.count(in_attribute) != 0;
}

Support::AttributeType ConnectionAttributesInfo::GetAttributeType(int32_t in_attribute) const
{
    const auto found = m_types.find(in_attribute);
    if (found == m_types.end())
        TALVIK_THROW(ODBCInternalException(Support::talvik_wstring("UnknownAttribute")));
    return found->second;
}

}  // namespace ODBC
}  // namespace Talvik
