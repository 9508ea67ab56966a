// StateUtilities: the SQLSTATE of a diagnostic state, its ODBC 2.x form for
// applications that asked for ODBC 2 behaviour, and the documents that define
// its class and subclass.
#pragma once

#include <map>
#include <string>

#include "DiagState.h"
#include "SQLState.h"

namespace Talvik {
namespace ODBC {

class StateUtilities {
public:
    // The state's entry in the shared SQLSTATE table.
    static Support::SQLState GetODBC3xState(Support::DiagState in_diagState);

    // The 2.x form of a set 3.x SQLSTATE: from the map, else "01000" for a
    // warning and "S1000" for anything else. 2.x states map to themselves.
    static Support::SQLState ConvertODBC3xTo2xState(const Support::SQLState& in_sqlState);

    // "ODBC 3.0" for class "IM", else "ISO 9075".
    static const std::string& GetClassOrigin(const Support::SQLState& in_sqlState);
    // "ODBC 3.0" for an ODBC-specific state, else "ISO 9075".
    static const std::string& GetSubclassOrigin(Support::DiagState in_diagState);

    // False for a number that is no state.
    static bool IsStateODBCSpecific(Support::DiagState in_diagState);

    Support::SQLState GetODBC2xStateFrom3xState(const Support::SQLState& in_sqlState) const;

private:
    struct SQLStateLess {
        bool operator()(const Support::SQLState& in_left, const Support::SQLState& in_right) const;
    };

    StateUtilities();

    static const StateUtilities& Instance();

    std::map<Support::SQLState, Support::SQLState, SQLStateLess> m_3xTo2xMap;
    bool m_isODBCSpecific[Support::DIAG_CANT_LOAD_TRANS_DLL + 1];
};

}  // namespace ODBC
}  // namespace Talvik
