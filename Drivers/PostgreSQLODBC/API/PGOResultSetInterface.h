// What the server session needs of the driver's result sets: a result set
// over one wire result, its row count and the description of a prepared
// statement's parameters. The driver's execution layer implements both
// interfaces; the session owns neither the result sets it hands out nor the
// descriptions they read.
#pragma once

#include <cstdint>

#include "WireClient.h"

namespace Talvik {
namespace Support {
class ILogger;
}

namespace PostgreSQLODBC {

class PGOClient;

class IPGOResultSet {
public:
    virtual ~IPGOResultSet() {}
    // Adds a batch member's row count to this result's.
    virtual void AddRowCount(uint64_t in_rowCount) = 0;
    // False when the result has no count.
    virtual bool GetRowCount(uint64_t& io_rowCount) = 0;
    // A described statement's parameters.
    virtual int GetInputParamNum() = 0;
    virtual Oid GetParamOid(int in_index) = 0;
};

class IPGOResultSetFactory {
public:
    virtual ~IPGOResultSetFactory() {}
    // A new result set (owned by the caller) over a result the session keeps;
    // in_describe marks the description of a prepared statement, whose
    // result the new set owns once made (a throw leaves it with the caller).
    virtual IPGOResultSet* CreatePGOResultSet(PGOClient& in_client, pg_result* in_result,
                                              Support::ILogger* in_logger, bool in_describe,
                                              bool in_odbc3, int in_executionNumber,
                                              uint32_t in_maxRows) = 0;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik
