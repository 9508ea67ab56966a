// IStatement: the data-store side of an ODBC statement handle: statement
// properties, the data engine that prepares SQL, batches of SQL texts and
// cancel notices. The slot order of the operations is fixed.
#pragma once
#include <cstdint>
#include <vector>
#include "AttributeType.h"
#include "AutoValueMap.h"
#include "DSIStmtPropertyKey.h"
#include "IWarningSource.h"
#include "WaitBound.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {
class AttributeData;
class ErrorException;
class ILogger;
}  // namespace Support
namespace DSI {

class IConnection;
class IDataEngine;
class InterceptingWarningListener;

// Every property value, owned by the map.
typedef Support::AutoValueMap<DSIStmtPropertyKey, Support::AttributeData> DSIStmtPropertyMap;

// The outcomes of a batch, one per executed text, in order.
class IBatchResult {
public:
    enum ResultType : int32_t {
        ROWCOUNT_RESULT = 0,
        ERROR_RESULT = 1,
        NO_MORE_RESULTS = 2
    };

    virtual ~IBatchResult() {}
    virtual ResultType MoveNext() = 0;
    // False for an unknown count.
    virtual bool GetCurrentRowCount(uint64_t& out_rowCount) const = 0;
    // Empty for a row-count outcome.
    virtual const std::vector<Support::ErrorException>& GetCurrentErrors() const = 0;
};

class IStatement : public IWarningSource {
public:
    IStatement();
    ~IStatement() override;

    // Empties out_properties (deleting its values), then fills it with copies.
    virtual void ClonePropertyMap(DSIStmtPropertyMap& out_properties) = 0;
    // Owned by the caller.
    virtual IDataEngine* CreateDataEngine() = 0;
    // Runs each text directly, without parameters; each must give one row
    // count. Owned by the caller. Warnings reach the registered listener,
    // errors are handed back per text.
    virtual IBatchResult* ExecuteBatch(const std::vector<Support::talvik_wstring>& in_sqlTexts);
    virtual Support::AttributeData* GetCustomProperty(int32_t in_key) = 0;
    virtual Support::AttributeType GetCustomPropertyType(int32_t in_key) = 0;
    virtual Support::ILogger* GetLog() = 0;
    // A value the statement accepts instead of in_value, owned by the caller;
    // null when there is none.
    virtual Support::AttributeData* GetNewSimilarValue(DSIStmtPropertyKey in_key,
                                                       Support::AttributeData* in_value) = 0;
    // Borrowed.
    virtual IConnection* GetParentConnection() = 0;
    // Borrowed; a key without a value throws "DSIStmtPropNotFound".
    virtual Support::AttributeData* GetProperty(DSIStmtPropertyKey in_key) = 0;
    virtual bool IsCustomProperty(int32_t in_key) = 0;
    virtual bool IsValueSupported(DSIStmtPropertyKey in_key, Support::AttributeData* in_value) = 0;
    virtual void NotifyCursorNameChange(const Support::talvik_wstring& in_cursorName) = 0;
    // Takes ownership of the value, also when it throws.
    virtual void SetCustomProperty(int32_t in_key, Support::AttributeData* in_value) = 0;
    virtual void SetProperty(DSIStmtPropertyKey in_key, Support::AttributeData* in_value) = 0;
    // A cancel reached the statement; a pending one was cleared.
    virtual void OnCancel() = 0;
    virtual void ClearCancel() = 0;

    // The state of the handle's running call as a cancel sees it (see
    // WaitBound.h): borrowed from the ODBC statement, which outlives this
    // one; the bound of no call until it is set.
    void SetCallState(Support::WaitBound& io_call) { m_callState = &io_call; }
    Support::WaitBound& GetCallState() const { return *m_callState; }

private:
    IStatement(const IStatement&) = delete;
    IStatement& operator=(const IStatement&) = delete;

    // Made by the first batch, kept for later ones.
    InterceptingWarningListener* m_interceptingListener;
    Support::WaitBound* m_callState = &Support::WaitBound::Unbound();
};

}  // namespace DSI
}  // namespace Talvik
