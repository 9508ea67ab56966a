// CatalogQueryManager: the query manager of a catalog function's one result.
// It has no query executor, no parameters and no further results.
#pragma once

#include "QueryManager.h"

namespace Talvik {
namespace ODBC {

class CatalogQueryManager : public QueryManager {
public:
    // Takes the result over.
    CatalogQueryManager(DSI::IResult* in_result, Statement& in_statement);
    ~CatalogQueryManager() override;

    // ODBCInternalException "NoQueryExecutor".
    QueryExecutor* GetQueryExecutor() override;
    DSI::IResult* GetCurrentResult() override { return m_result; }
    // Never asked: the states know a catalog result is a result set.
    DSI::IColumns* GetPrepareMetadata() override;

protected:
    void DoCancelOperation(bool) override {}

private:
    DSI::IResult* m_result;  // owned
};

}  // namespace ODBC
}  // namespace Talvik
