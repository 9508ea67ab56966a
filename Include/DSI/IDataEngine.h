// A statement's data engine: turns SQL text into query executors and makes
// the results of the catalog functions. The slot order is fixed.
#pragma once
#include <vector>
#include "AutoPtr.h"
#include "DSIExecutionTypes.h"
#include "Variant.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace DSI {

class IQueryExecutor;
class IResult;

class IDataEngine {
public:
    virtual ~IDataEngine() {}
    virtual IResult* MakeNewMetadataResult(DSIMetadataTableID in_tableId,
                                           const std::vector<Support::Variant>& in_restrictions,
                                           const Support::talvik_wstring& in_escapeChar,
                                           const Support::talvik_wstring& in_identifierQuoteChar,
                                           bool in_filterAsIdentifier) = 0;
    // Owned by the caller. The default ends the process.
    virtual IQueryExecutor* Prepare(const Support::talvik_wstring& in_sql);
    // The flag (auto IPD on a prepare) is for drivers that describe parameters.
    virtual Support::AutoPtr<IQueryExecutor> Prepare(const Support::talvik_wstring& in_sql,
                                                     bool in_isAutoIPD);
    virtual void SetDirectExecute() = 0;
    // The three below come after the fixed operations, which keep their
    // order: a new engine per execution would set the data store's session
    // up again each time, so the statement keeps its engine.
    // Kept between executions: Retire when the statement's cursor is closed
    // and its executors are gone does what the destructor would (false, the
    // default: it cannot, and the statement deletes it); Renew before the
    // next execution does what a new engine's constructor would.
    virtual bool Retire() { return false; }
    virtual void Renew() {}
    // Whether the data store's session stays this engine's execution's
    // across calls (its rows stream); asked under the statement's lock. The
    // base has no such session.
    virtual bool HoldsSession() { return false; }
};

}  // namespace DSI
}  // namespace Talvik
