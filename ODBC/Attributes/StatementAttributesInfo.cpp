#include "StatementAttributesInfo.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>

#include "ODBCInternalException.h"
#include "TalvikThrow.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace ODBC {

using Support::ATTR_POINTER;
using Support::ATTR_UINT_NATIVE;

const StatementAttributesInfo StatementAttributesInfo::s_instance;

StatementAttributesInfo::StatementAttributesInfo()
    : m_types{
          {SQL_ATTR_CURSOR_SENSITIVITY, ATTR_UINT_NATIVE},
          {SQL_ATTR_CURSOR_SCROLLABLE, ATTR_UINT_NATIVE},
          {SQL_ATTR_QUERY_TIMEOUT, ATTR_UINT_NATIVE},
          {SQL_ATTR_MAX_ROWS, ATTR_UINT_NATIVE},
          {SQL_ATTR_NOSCAN, ATTR_UINT_NATIVE},
          {SQL_ATTR_MAX_LENGTH, ATTR_UINT_NATIVE},
          {SQL_ATTR_ASYNC_ENABLE, ATTR_UINT_NATIVE},
          {SQL_ATTR_ROW_BIND_TYPE, ATTR_UINT_NATIVE},
          {SQL_ATTR_CURSOR_TYPE, ATTR_UINT_NATIVE},
          {SQL_ATTR_CONCURRENCY, ATTR_UINT_NATIVE},
          {SQL_ROWSET_SIZE, ATTR_UINT_NATIVE},
          {SQL_ATTR_RETRIEVE_DATA, ATTR_UINT_NATIVE},
          {SQL_ATTR_USE_BOOKMARKS, ATTR_UINT_NATIVE},
          {SQL_ATTR_ROW_NUMBER, ATTR_UINT_NATIVE},
          {SQL_ATTR_ENABLE_AUTO_IPD, ATTR_UINT_NATIVE},
          {SQL_ATTR_PARAM_BIND_OFFSET_PTR, ATTR_POINTER},
          {SQL_ATTR_PARAM_BIND_TYPE, ATTR_UINT_NATIVE},
          {SQL_ATTR_PARAM_OPERATION_PTR, ATTR_POINTER},
          {SQL_ATTR_PARAM_STATUS_PTR, ATTR_POINTER},
          {SQL_ATTR_PARAMS_PROCESSED_PTR, ATTR_POINTER},
          {SQL_ATTR_PARAMSET_SIZE, ATTR_UINT_NATIVE},
          {SQL_ATTR_ROW_BIND_OFFSET_PTR, ATTR_POINTER},
          {SQL_ATTR_ROW_OPERATION_PTR, ATTR_POINTER},
          {SQL_ATTR_ROW_STATUS_PTR, ATTR_POINTER},
          {SQL_ATTR_ROWS_FETCHED_PTR, ATTR_POINTER},
          {SQL_ATTR_ROW_ARRAY_SIZE, ATTR_UINT_NATIVE},
          {SQL_ATTR_APP_ROW_DESC, ATTR_POINTER},
          {SQL_ATTR_APP_PARAM_DESC, ATTR_POINTER},
          {SQL_ATTR_IMP_ROW_DESC, ATTR_POINTER},
          {SQL_ATTR_IMP_PARAM_DESC, ATTR_POINTER},
          {SQL_ATTR_METADATA_ID, ATTR_UINT_NATIVE},
      },
      m_nonDSIAttributes{SQL_ATTR_CURSOR_SENSITIVITY, SQL_ATTR_CURSOR_SCROLLABLE,
                         SQL_ATTR_ASYNC_ENABLE,       SQL_ATTR_CURSOR_TYPE,
                         SQL_ATTR_CONCURRENCY,        SQL_ROWSET_SIZE,
                         SQL_ATTR_USE_BOOKMARKS,      SQL_ATTR_ROW_NUMBER,
                         SQL_ATTR_ENABLE_AUTO_IPD,    SQL_ATTR_METADATA_ID},
      m_dsiOnlyAttributes{SQL_ATTR_QUERY_TIMEOUT, SQL_ATTR_MAX_ROWS, SQL_ATTR_MAX_LENGTH,
                          SQL_ATTR_RETRIEVE_DATA, SQL_ATTR_NOSCAN},
      m_readOnlyAttributes{SQL_ATTR_ROW_NUMBER, SQL_ATTR_IMP_ROW_DESC, SQL_ATTR_IMP_PARAM_DESC},
      m_descHeaderAttributes{SQL_ATTR_ROW_BIND_TYPE,        SQL_ATTR_PARAM_BIND_OFFSET_PTR,
                             SQL_ATTR_PARAM_BIND_TYPE,      SQL_ATTR_PARAM_OPERATION_PTR,
                             SQL_ATTR_PARAM_STATUS_PTR,     SQL_ATTR_PARAMS_PROCESSED_PTR,
                             SQL_ATTR_PARAMSET_SIZE,        SQL_ATTR_ROW_BIND_OFFSET_PTR,
                             SQL_ATTR_ROW_OPERATION_PTR,    SQL_ATTR_ROW_STATUS_PTR,
                             SQL_ATTR_ROWS_FETCHED_PTR,     SQL_ATTR_ROW_ARRAY_SIZE},
      m_descHandleAttributes{SQL_ATTR_APP_ROW_DESC, SQL_ATTR_APP_PARAM_DESC, SQL_ATTR_IMP_ROW_DESC,
                             SQL_ATTR_IMP_PARAM_DESC},
      m_modifiableAttributes{SQL_ATTR_QUERY_TIMEOUT, SQL_ATTR_MAX_ROWS,    SQL_ATTR_MAX_LENGTH,
                             SQL_ATTR_CURSOR_TYPE,   SQL_ATTR_CONCURRENCY, SQL_ATTR_RETRIEVE_DATA,
                             SQL_ATTR_ROW_ARRAY_SIZE, SQL_ATTR_NOSCAN},
      m_headerFields{
          {SQL_ATTR_ROW_BIND_TYPE, {DESC_ARD, SQL_DESC_BIND_TYPE}},
          {SQL_ATTR_PARAM_BIND_OFFSET_PTR, {DESC_APD, SQL_DESC_BIND_OFFSET_PTR}},
          {SQL_ATTR_PARAM_BIND_TYPE, {DESC_APD, SQL_DESC_BIND_TYPE}},
          {SQL_ATTR_PARAM_OPERATION_PTR, {DESC_APD, SQL_DESC_ARRAY_STATUS_PTR}},
          {SQL_ATTR_PARAM_STATUS_PTR, {DESC_IPD, SQL_DESC_ARRAY_STATUS_PTR}},
          {SQL_ATTR_PARAMS_PROCESSED_PTR, {DESC_IPD, SQL_DESC_ROWS_PROCESSED_PTR}},
          {SQL_ATTR_PARAMSET_SIZE, {DESC_APD, SQL_DESC_ARRAY_SIZE}},
          {SQL_ATTR_ROW_BIND_OFFSET_PTR, {DESC_ARD, SQL_DESC_BIND_OFFSET_PTR}},
          {SQL_ATTR_ROW_OPERATION_PTR, {DESC_ARD, SQL_DESC_ARRAY_STATUS_PTR}},
          {SQL_ATTR_ROW_STATUS_PTR, {DESC_IRD, SQL_DESC_ARRAY_STATUS_PTR}},
          {SQL_ATTR_ROWS_FETCHED_PTR, {DESC_IRD, SQL_DESC_ROWS_PROCESSED_PTR}},
          {SQL_ATTR_ROW_ARRAY_SIZE, {DESC_ARD, SQL_DESC_ARRAY_SIZE}},
      }
{
}

bool StatementAttributesInfo::Contains(const std::vector<int32_t>& in_list, int32_t in_attribute)
{
    return std::find(in_list.begin(), in_list.end(), in_attribute) != in_list.end();
}

bool StatementAttributesInfo::IsStatementAttribute(int32_t in_attribute) const
{
    return m_types.count(in_attribute) != 0;
}

Support::AttributeType StatementAttributesInfo::GetAttributeType(int32_t in_attribute) const
{
    const auto found = m_types.find(in_attribute);
    if (found == m_types.end())
        TALVIK_THROW(ODBCInternalException(Support::talvik_wstring("UnknownAttribute")));
    return found->second;
}

bool StatementAttributesInfo::IsNonDSIAttribute(int32_t in_attribute) const
{
    return Contains(m_nonDSIAttributes, in_attribute);
}

bool StatementAttributesInfo::IsDSIOnlyAttribute(int32_t in_attribute) const
{
    return Contains(m_dsiOnlyAttributes, in_attribute);
}

bool StatementAttributesInfo::IsReadOnlyAttribute(int32_t in_attribute) const
{
    return Contains(m_readOnlyAttributes, in_attribute);
}

bool StatementAttributesInfo::IsDescHeaderAttribute(int32_t in_attribute) const
{
    return Contains(m_descHeaderAttributes, in_attribute);
}

bool StatementAttributesInfo::IsDescHandleAttribute(int32_t in_attribute) const
{
    return Contains(m_descHandleAttributes, in_attribute);
}

bool StatementAttributesInfo::IsModifiableAttribute(int32_t in_attribute) const
{
    return Contains(m_modifiableAttributes, in_attribute);
}

bool StatementAttributesInfo::GetDescHeaderField(int32_t in_attribute, DescriptorKind& out_descriptor,
                                                 int16_t& out_field) const
{
    const auto found = m_headerFields.find(in_attribute);
    if (found == m_headerFields.end())
        return false;
    out_descriptor = found->second.m_descriptor;
    out_field = found->second.m_field;
    return true;
}

}  // namespace ODBC
}  // namespace Talvik
