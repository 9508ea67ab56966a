// SQLGetTypeInfo in both forms (no text, so one task class): the
// connection's catalog runner with one argument, the data type asked for
// (SQL_ALL_TYPES for every one); may run on the pool.
// Included by FetchEntries.cpp alone, whose exports dispatch it.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <vector>

#include "AsyncConfig.h"
#include "CatalogFunctionId.h"
#include "Connection.h"
#include "Statement.h"
#include "StatementEntryTask.h"
#include "Variant.h"

namespace Talvik {
namespace ODBC {

namespace {

struct SQLGetTypeInfoParameters {
    SQLSMALLINT m_dataType;
};

class SQLGetTypeInfoTask : public StatementTask<SQLGetTypeInfoTask> {
public:
    TALVIK_STATEMENT_TASK_RECORD(SQLGetTypeInfoTask, SQL_API_SQLGETTYPEINFO, AsyncConfig::SLOT_GET_TYPE_INFO, SQLGetTypeInfoParameters)
    static constexpr const char* TASK_NAME = "SQLGetTypeInfoTask";
    static SQLRETURN DoSynchronously(Statement& io_statement, const TaskParameters& in_p)
    {
        const std::vector<Support::Variant> arguments{Support::Variant(static_cast<short>(in_p.m_dataType))};
        return io_statement.GetConnection()->ExecuteCatalogFunction(&io_statement, CATALOG_TYPE_INFO, arguments);
    }
};

}  // namespace

}  // namespace ODBC
}  // namespace Talvik
