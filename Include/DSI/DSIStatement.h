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

private:
    // Stores in the map and in the look-up below.
    void StoreProperty(DSIStmtPropertyKey in_key, Support::AttributeData* in_value);

    DSIStmtPropertyMap m_properties;
    // The values the map holds under the keys below HOT_KEY_COUNT, read at
    // every execution: found without a search of the map.
    static constexpr int HOT_KEY_COUNT = DSI_STMT_ROWSET_SIZE + 1;
    Support::AttributeData* m_hotValues[HOT_KEY_COUNT] = {};

    // The limits of a property as the map holds them; a maximum of 0 is none.
    struct Limits {
        Support::AttributeData* m_maxValue = nullptr;
        Support::AttributeData* m_minValue = nullptr;
        uintptr_t m_max = 0;
        uintptr_t m_min = 0;
        bool HasMax() const { return m_maxValue && m_max != 0; }
        bool HasMin() const { return m_minValue != nullptr; }
        bool AreEqual() const { return HasMax() && HasMin() && m_max == m_min; }
    };
    // False when the key has no limits.
    bool GetLimits(DSIStmtPropertyKey in_key, Limits& out_limits);

    Support::IWarningListener* m_warningListener;
    IConnection* m_parentConnection;
};

}  // namespace DSI
}  // namespace Talvik
