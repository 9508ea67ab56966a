// DSIStatement: the base of the driver's statement. It keeps the property map
// with its defaults and limits, the parent connection and the registered
// warning listener; the driver supplies CreateDataEngine.
#pragma once
#include "IStatement.h"

namespace Talvik {
namespace DSI {

class DSIStatement : public IStatement {
public:
    // The parent is borrowed and must outlive the statement.
    DSIStatement(IConnection* in_parentConnection, bool in_setDefaultProperties);
    ~DSIStatement() override;

    Support::SharedPtr<Support::IMessageSource> GetMessageSource() override;
    Support::IWarningListener* GetWarningListener() override;
    void RegisterWarningListener(Support::IWarningListener* in_listener) override;
    void ClonePropertyMap(DSIStmtPropertyMap& out_properties) override;
    Support::AttributeData* GetCustomProperty(int32_t in_key) override;
    Support::AttributeType GetCustomPropertyType(int32_t in_key) override;
    Support::ILogger* GetLog() override;
    Support::AttributeData* GetNewSimilarValue(DSIStmtPropertyKey in_key,
                                               Support::AttributeData* in_value) override;
    IConnection* GetParentConnection() override;
    Support::AttributeData* GetProperty(DSIStmtPropertyKey in_key) override;
    bool IsCustomProperty(int32_t in_key) override;
    // RETRIEVE_DATA and NOSCAN take 0 and 1; the limited keys take what lies
    // within their limits; any other key throws "DSIStmtPropLimitNotFound".
    bool IsValueSupported(DSIStmtPropertyKey in_key, Support::AttributeData* in_value) override;
    void NotifyCursorNameChange(const Support::talvik_wstring& in_cursorName) override;
    void SetCustomProperty(int32_t in_key, Support::AttributeData* in_value) override;
    void SetProperty(DSIStmtPropertyKey in_key, Support::AttributeData* in_value) override;
    void OnCancel() override;
    void ClearCancel() override;

protected:
    // Copies of every default; on a failure the map is left empty.
    void SetDefaultPropertyValuesAndLimitations();
    void ClearPropertyValues();

    DSIStmtPropertyMap m_properties;

private:
    // Reads the limits of a limited key from the map; false when the key has
    // no limits.
    bool GetLimits(DSIStmtPropertyKey in_key, bool& out_hasMax, uintptr_t& out_max,
                   bool& out_hasMin, uintptr_t& out_min, Support::AttributeData*& out_maxValue,
                   Support::AttributeData*& out_minValue);

    Support::IWarningListener* m_warningListener;
    IConnection* m_parentConnection;
};

}  // namespace DSI
}  // namespace Talvik
