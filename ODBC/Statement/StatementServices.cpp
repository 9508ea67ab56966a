// The attribute store with the connection's defaults, installed as the maker
// the statement layer uses.
#include "StatementServices.h"

#include "Connection.h"
#include "Statement.h"
#include "StatementAttributeStore.h"
#include "StatementAttributes.h"

namespace Talvik {
namespace ODBC {

namespace {

StatementAttributeStore* MakeAttributes(Statement& in_statement, Connection& in_connection)
{
    return new StatementAttributes(in_statement, in_connection);
}

}  // namespace

void InstallStatementServices() { StatementAttributeStore::SetMaker(&MakeAttributes); }

}  // namespace ODBC
}  // namespace Talvik
