#include "DSIStmtProperties.h"

#include <algorithm>

#include "AttributeData.h"
#include "TalvikAbort.h"

namespace Talvik {
namespace DSI {

using Support::AttributeData;
using Support::talvik_wstring;

namespace {

bool KeyLess(const std::pair<DSIStmtPropertyKey, talvik_wstring>& in_entry, DSIStmtPropertyKey in_key)
{
    return in_entry.first < in_key;
}

}  // namespace

DSIStmtProperties::DSIStmtProperties()
{
    m_propMap[0] = DSI_STMT_QUERY_TIMEOUT;   // SQL_ATTR_QUERY_TIMEOUT
    m_propMap[1] = DSI_STMT_MAX_ROWS;        // SQL_ATTR_MAX_ROWS
    m_propMap[2] = DSI_STMT_NOSCAN;          // SQL_ATTR_NOSCAN
    m_propMap[3] = DSI_STMT_MAX_LENGTH;      // SQL_ATTR_MAX_LENGTH
    m_propMap[11] = DSI_STMT_RETRIEVE_DATA;  // SQL_ATTR_RETRIEVE_DATA

    m_limitMap[DSI_STMT_MAX_LENGTH] =
        DSIStmtPropertyLimitKeys(DSI_STMT_MAX_LENGTH_MAX_LIMIT, DSI_STMT_MAX_LENGTH_MIN_LIMIT);
    m_limitMap[DSI_STMT_MAX_ROWS] =
        DSIStmtPropertyLimitKeys(DSI_STMT_MAX_ROWS_MAX_LIMIT, DSI_STMT_MAX_ROWS_MIN_LIMIT);
    m_limitMap[DSI_STMT_QUERY_TIMEOUT] =
        DSIStmtPropertyLimitKeys(DSI_STMT_QUERY_TIMEOUT_MAX_LIMIT, DSI_STMT_QUERY_TIMEOUT_MIN_LIMIT);
    m_limitMap[DSI_STMT_ROWSET_SIZE] =
        DSIStmtPropertyLimitKeys(DSI_STMT_ROWSET_SIZE_MAX_LIMIT, DSI_STMT_ROWSET_SIZE_MIN_LIMIT);

    m_propVec.reserve(13);
    const DSIStmtPropertyKey listed[] = {
        DSI_STMT_MAX_LENGTH, DSI_STMT_MAX_ROWS, DSI_STMT_QUERY_TIMEOUT,
        DSI_STMT_ADVANCED_CURSOR_TYPES, DSI_STMT_RETRIEVE_DATA, DSI_STMT_ROWSET_SIZE,
        DSI_STMT_MAX_LENGTH_MAX_LIMIT, DSI_STMT_MAX_LENGTH_MIN_LIMIT, DSI_STMT_MAX_ROWS_MAX_LIMIT,
        DSI_STMT_MAX_ROWS_MIN_LIMIT, DSI_STMT_QUERY_TIMEOUT_MAX_LIMIT,
        DSI_STMT_QUERY_TIMEOUT_MIN_LIMIT, DSI_STMT_NOSCAN};
    m_propVec.assign(listed, listed + sizeof(listed) / sizeof(listed[0]));

    // The largest 32-bit value as the length maximum has the effect of none.
    struct Default {
        DSIStmtPropertyKey key;
        uintptr_t value;
    };
    const Default defaults[] = {
        {DSI_STMT_MAX_LENGTH, 0},           {DSI_STMT_MAX_ROWS, 0},
        {DSI_STMT_QUERY_TIMEOUT, 0},        {DSI_STMT_RETRIEVE_DATA, 1},
        {DSI_STMT_ROWSET_SIZE, 1},          {DSI_STMT_MAX_LENGTH_MAX_LIMIT, 0xFFFFFFFFu},
        {DSI_STMT_MAX_LENGTH_MIN_LIMIT, 0}, {DSI_STMT_MAX_ROWS_MAX_LIMIT, 0},
        {DSI_STMT_MAX_ROWS_MIN_LIMIT, 0},   {DSI_STMT_QUERY_TIMEOUT_MAX_LIMIT, 0},
        {DSI_STMT_QUERY_TIMEOUT_MIN_LIMIT, 0}, {DSI_STMT_ROWSET_SIZE_MAX_LIMIT, 0},
        {DSI_STMT_ROWSET_SIZE_MIN_LIMIT, 0}, {DSI_STMT_NOSCAN, 0}};
    for (const Default& entry : defaults)
        m_defaults.TakeOwnership(entry.key, AttributeData::MakeNewUIntNativeAttributeData(entry.value));
    m_defaults.TakeOwnership(DSI_STMT_ADVANCED_CURSOR_TYPES,
                             AttributeData::MakeNewUInt16AttributeData(0));

    const std::pair<DSIStmtPropertyKey, const wchar_t*> names[] = {
        {DSI_STMT_ALL, L"DSI_STMT_ALL"},
        {DSI_STMT_MAX_LENGTH, L"DSI_STMT_MAX_LENGTH"},
        {DSI_STMT_MAX_ROWS, L"DSI_STMT_MAX_ROWS"},
        {DSI_STMT_QUERY_TIMEOUT, L"DSI_STMT_QUERY_TIMEOUT"},
        {DSI_STMT_ADVANCED_CURSOR_TYPES, L"DSI_STMT_ADVANCED_CURSOR_TYPES"},
        {DSI_STMT_RETRIEVE_DATA, L"DSI_STMT_RETRIEVE_DATA"},
        {DSI_STMT_ROWSET_SIZE, L"DSI_STMT_ROWSET_SIZE"},
        {DSI_STMT_MAX_LENGTH_MAX_LIMIT, L"DSI_STMT_MAX_LENGTH_MAX_LIMIT"},
        {DSI_STMT_MAX_LENGTH_MIN_LIMIT, L"DSI_STMT_MAX_LENGTH_MIN_LIMIT"},
        {DSI_STMT_MAX_ROWS_MAX_LIMIT, L"DSI_STMT_MAX_ROWS_MAX_LIMIT"},
        {DSI_STMT_MAX_ROWS_MIN_LIMIT, L"DSI_STMT_MAX_ROWS_MIN_LIMIT"},
        {DSI_STMT_QUERY_TIMEOUT_MAX_LIMIT, L"DSI_STMT_QUERY_TIMEOUT_MAX_LIMIT"},
        {DSI_STMT_QUERY_TIMEOUT_MIN_LIMIT, L"DSI_STMT_QUERY_TIMEOUT_MIN_LIMIT"},
        {DSI_STMT_ROWSET_SIZE_MAX_LIMIT, L"DSI_STMT_ROWSET_SIZE_MAX_LIMIT"},
        {DSI_STMT_ROWSET_SIZE_MIN_LIMIT, L"DSI_STMT_ROWSET_SIZE_MIN_LIMIT"},
        {DSI_STMT_NOSCAN, L"DSI_STMT_NOSCAN"}};
    for (const auto& name : names)
        m_propNames.m_entries.push_back(std::make_pair(name.first, talvik_wstring(name.second)));
}

DSIStmtProperties& DSIStmtProperties::GetInstance()
{
    // Built at load: the listed keys are checked for names then.
    static DSIStmtProperties s_instance;
    return s_instance;
}

namespace {

// Load-time check that every listed key has a name.
struct CheckNames {
    CheckNames()
    {
        for (DSIStmtPropertyKey key : DSIStmtProperties::GetPropertyList())
            DSIStmtProperties::GetPropertyName(key);
    }
} g_checkNames;

}  // namespace

bool DSIStmtProperties::MapStmtAttrKeyToDSIStmtPropKey(long in_attribute, DSIStmtPropertyKey& out_key)
{
    const PropMap& map = GetInstance().m_propMap;
    PropMap::const_iterator it = map.find(in_attribute);
    if (it == map.end())
        return false;
    out_key = it->second;
    return true;
}

bool DSIStmtProperties::MapDSIStmtPropKeyToDSIStmtPropLimitations(DSIStmtPropertyKey in_key,
                                                                  DSIStmtPropertyLimitKeys& out_limits)
{
    const LimitMap& map = GetInstance().m_limitMap;
    LimitMap::const_iterator it = map.find(in_key);
    if (it == map.end())
        return false;
    out_limits = it->second;
    return true;
}

const Support::AutoValueMap<DSIStmtPropertyKey, AttributeData>&
DSIStmtProperties::GetDefaultStatementProperties()
{
    return GetInstance().m_defaults;
}

const std::vector<DSIStmtPropertyKey>& DSIStmtProperties::GetPropertyList()
{
    return GetInstance().m_propVec;
}

const talvik_wstring& DSIStmtProperties::GetPropertyName(DSIStmtPropertyKey in_key)
{
    const std::vector<std::pair<DSIStmtPropertyKey, talvik_wstring> >& entries =
        GetInstance().m_propNames.m_entries;
    std::vector<std::pair<DSIStmtPropertyKey, talvik_wstring> >::const_iterator it =
        std::lower_bound(entries.begin(), entries.end(), in_key, KeyLess);
    if (entries.end() == it)
        TALVIK_ABORT("Assertion Failed: %s", "m_entries.end() != it");
    if (it->first != in_key)
        TALVIK_ABORT("Assertion Failed: %s", "it->first == in_key");
    return it->second;
}

}  // namespace DSI
}  // namespace Talvik
