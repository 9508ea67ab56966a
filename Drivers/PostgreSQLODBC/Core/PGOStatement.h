// PGOStatement: the driver's side of one ODBC statement handle. It keeps the
// cursor name that the driver's data engine hands to its query executor.
#pragma once

#include "DSIStatement.h"

namespace Talvik {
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

private:
    Support::talvik_wstring m_cursorName;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik
