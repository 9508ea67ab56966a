// PGOStatement: the driver's side of one ODBC statement handle. It keeps the
// cursor name that the driver's data engine hands to its query executor, and
// the room of the executors themselves, their query texts and parameter
// source lists.
#pragma once

#include <string>
#include <vector>

#include "DSIStatement.h"
#include "SpareBlocks.h"

namespace Talvik {
namespace DSI {
class IParameterSource;
}  // namespace DSI

namespace PostgreSQLODBC {

class PGOStatement : public DSI::DSIStatement {
public:
    // The connection is borrowed and outlives the statement.
    explicit PGOStatement(DSI::IConnection* in_connection);
    ~PGOStatement() override;

    // A new data engine (owned by the caller); needs an open session.
    DSI::IDataEngine* CreateDataEngine() override;
    void NotifyCursorNameChange(const Support::talvik_wstring& in_cursorName) override;

    // The NULL string until the ODBC layer names the cursor.
    const Support::talvik_wstring& GetCursorName() const { return m_cursorName; }

    // The room of an executor's parameter source list, kept between the
    // statement's executors; used under the statement's lock only.
    std::vector<DSI::IParameterSource*>& SpareParameterSources() { return m_spareSources; }
    // The room of an executor's query text, likewise; its contents mean nothing.
    std::string& SpareQueryText() { return m_spareText; }
    // The room the statement's executors are made in, one after another;
    // every executor goes before the statement does.
    Support::SpareBlocks& ExecutorBlocks() { return m_executorBlocks; }

private:
    Support::SpareBlocks m_executorBlocks;
    Support::talvik_wstring m_cursorName;
    std::vector<DSI::IParameterSource*> m_spareSources;
    std::string m_spareText;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik
