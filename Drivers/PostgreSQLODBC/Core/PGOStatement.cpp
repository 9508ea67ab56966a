/*
 * Makes a new data engine on each request and stores the cursor name that GetCursorName hands out
 * by reference.
 */
#include "PGOStatement.h"

#include "ILogger.h"
#include "PGOClient.h"
#include "PGOConnection.h"
#include "PGODataEngine.h"

namespace Talvik {
namespace PostgreSQLODBC {

namespace {

const char FILE_NAME[] = "Core/PGOStatement.cpp";
const char NAMESPACE[] = "Talvik::PostgreSQLODBC";
const char CLASS_NAME[] = "PGOStatement";

}  // namespace

PGOStatement::PGOStatement(DSI::IConnection* in_connection) : DSIStatement(in_connection, true)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "PGOStatement");
}

// Members go after this body, m_executorBlocks last; pointers left in m_spareSources are not
// deleted.
PGOStatement::~PGOStatement()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "~PGOStatement");
}

DSI::IDataEngine* PGOStatement::CreateDataEngine()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(GetLog(), FILE_NAME, NAMESPACE, CLASS_NAME, "CreateDataEngine");
    // No pointer is kept here, so the statement cannot free the engine itself.
    return new PGODataEngine(this);
}

void PGOStatement::NotifyCursorNameChange(const Support::talvik_wstring& in_cursorName)
{
    // Overwrites in place: references from GetCursorName see the new name.
    m_cursorName = in_cursorName;
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
