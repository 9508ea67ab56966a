// The catalogue of statement property keys: the ODBC attributes that map to
// them, the limit keys of each property, the names, the defaults and the
// list of keys. Built at load, read-only afterwards.
#pragma once
#include <map>
#include <utility>
#include <vector>
#include "AutoValueMap.h"
#include "DSIStmtPropertyKey.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {
class AttributeData;
}  // namespace Support
namespace DSI {

// First the maximum-limit key, then the minimum-limit key.
typedef std::pair<DSIStmtPropertyKey, DSIStmtPropertyKey> DSIStmtPropertyLimitKeys;

class DSIStmtProperties {
public:
    static DSIStmtProperties& GetInstance();

    // False (out_key untouched) for an attribute without a key.
    static bool MapStmtAttrKeyToDSIStmtPropKey(long in_attribute, DSIStmtPropertyKey& out_key);
    static bool MapDSIStmtPropKeyToDSIStmtPropLimitations(DSIStmtPropertyKey in_key,
                                                          DSIStmtPropertyLimitKeys& out_limits);
    static const Support::AutoValueMap<DSIStmtPropertyKey, Support::AttributeData>&
    GetDefaultStatementProperties();
    static const std::vector<DSIStmtPropertyKey>& GetPropertyList();
    // Every key has a name; asking for another ends the process.
    static const Support::talvik_wstring& GetPropertyName(DSIStmtPropertyKey in_key);

private:
    DSIStmtProperties();

    // The kinds of the five process-wide tables, one of each below.
    typedef std::map<long, DSIStmtPropertyKey> PropMap;
    typedef std::map<DSIStmtPropertyKey, DSIStmtPropertyLimitKeys> LimitMap;
    typedef std::vector<DSIStmtPropertyKey> PropVec;
    typedef Support::AutoValueMap<DSIStmtPropertyKey, Support::AttributeData>
        DefaultStatementProperties;
    struct PropNameMap {
        // Sorted by key.
        std::vector<std::pair<DSIStmtPropertyKey, Support::talvik_wstring> > m_entries;
    };

    PropMap m_propMap;
    LimitMap m_limitMap;
    PropVec m_propVec;
    DefaultStatementProperties m_defaults;
    PropNameMap m_propNames;
};

}  // namespace DSI
}  // namespace Talvik
