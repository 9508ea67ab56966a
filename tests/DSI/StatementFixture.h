// A statement over the connection fixture, and the failure text helper of the
// execution tests.
#pragma once

#include <functional>
#include <string>

#include "ConnectionFixture.h"
#include "DSIStatement.h"
#include "ErrorException.h"
#include "IQueryExecutor.h"
#include "SQLState.h"

namespace stmttest {

using conntest::U8;
using Talvik::Support::ErrorException;
using Talvik::Support::talvik_wstring;

// "key [param]..." of the ErrorException the call throws; "no exception" when none.
inline std::string Failure(const std::function<void()>& in_call, std::string* out_state = nullptr)
{
    try {
        in_call();
    } catch (ErrorException& e) {
        if (out_state)
            *out_state = Talvik::Support::SQLState(e.GetStateKey()).c_str();
        std::string text = U8(e.GetMessageKeyOrText());
        for (const talvik_wstring& p : e.GetMessageParams())
            text += " [" + U8(p) + "]";
        return text;
    }
    return "no exception";
}

// The data engine comes from a factory the test sets.
class TestStatement : public Talvik::DSI::DSIStatement {
public:
    explicit TestStatement(Talvik::DSI::IConnection* in_connection, bool in_defaults = true)
        : DSIStatement(in_connection, in_defaults)
    {
    }
    Talvik::DSI::IDataEngine* CreateDataEngine() override { return makeEngine(); }

    std::function<Talvik::DSI::IDataEngine*()> makeEngine;
};

// An executor that does nothing; tests override what they look at.
struct NullExecutor : Talvik::DSI::IQueryExecutor {
    void CancelExecute() override {}
    void ClearCancel() override {}
    void PopulateParameters(Talvik::DSI::IParameterManager*) override {}
    void PushParamData(uint32_t, Talvik::DSI::IParameterSource*) override {}
    void FinalizePushedParamData() override {}
    void Execute(Talvik::Support::IWarningListener*, Talvik::DSI::IParameterSetIter*,
                 Talvik::DSI::IParameterSetIter*, Talvik::DSI::IParameterSetStatusSet*) override
    {
    }
    uint16_t GetNumParams() override { return 0; }
};

}  // namespace stmttest
