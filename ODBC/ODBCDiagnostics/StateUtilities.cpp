/*
 * Translates SQLSTATEs to their ODBC 2.x form and tells whether ODBC or ISO defines a state's
 * class and subclass. Two constant tables feed a single shared instance, which turns them into a
 * map keyed by SQLSTATE and a flag array indexed by DiagState. The static methods for conversion
 * and subclass origin go through that instance, whereas the class origin is read from the
 * SQLSTATE's first two characters alone. The flag lookup also serves the ranking of diagnostic
 * records, so a change to the list of ODBC-specific states moves records in the sort order as well
 * as changing their reported origin.
 */
#include "StateUtilities.h"

#include <cstring>

#include "TalvikAssert.h"

namespace Talvik {
namespace ODBC {

using Support::DiagState;
using Support::SQLState;

namespace {

// The static lives inside the function, so it is built at the first call and does not depend on
// the order in which files initialize their globals. The three helpers below follow the same
// pattern.
const SQLState& GeneralWarning()
{
    static const SQLState s_state("01000");
    return s_state;
}

const SQLState& GeneralError()
{
    static const SQLState s_state("S1000");
    return s_state;
}

// Callers of GetClassOrigin and GetSubclassOrigin receive a reference to this string, which a
// static keeps valid after the call returns; a local string would leave them dangling.
const std::string& OdbcOrigin()
{
    static const std::string s_origin("ODBC 3.0");
    return s_origin;
}

const std::string& IsoOrigin()
{
    static const std::string s_origin("ISO 9075");
    return s_origin;
}

// ODBC 3.x SQLSTATE and the ODBC 2.x SQLSTATE it becomes.
const char* const s_3xTo2x[][2] = {
    // Unchanged.
    {"01000", "01000"}, {"01002", "01002"}, {"01004", "01004"}, {"01006", "01006"},
    {"01S00", "01S00"}, {"01S01", "01S01"}, {"01S02", "01S02"}, {"01S03", "01S03"},
    {"01S04", "01S04"}, {"01S05", "01S05"}, {"07001", "07001"}, {"07006", "07006"},
    {"08001", "08001"}, {"08002", "08002"}, {"08003", "08003"}, {"08004", "08004"},
    {"08007", "08007"}, {"08S01", "08S01"}, {"21000", "21000"}, {"21S01", "21S01"},
    {"21S02", "21S02"}, {"22001", "22001"}, {"22003", "22003"}, {"22005", "22005"},
    {"22008", "22008"}, {"22012", "22012"}, {"22026", "22026"}, {"23000", "23000"},
    {"24000", "24000"}, {"25000", "25000"}, {"28000", "28000"}, {"34000", "34000"},
    {"37000", "37000"}, {"3C000", "3C000"}, {"40001", "40001"}, {"70100", "70100"},
    {"S1002", "S1002"}, {"S1094", "S1094"}, {"S1108", "S1108"}, {"S1T00", "S1T00"},
    {"IM007", "IM007"}, {"IM008", "IM008"}, {"IM009", "IM009"},
    // Warnings that ODBC 2 did not have.
    {"01001", "01000"}, {"01003", "01000"}, {"01007", "01000"}, {"01S06", "01000"},
    {"01S07", "01000"}, {"01S08", "01000"}, {"01S09", "01000"},
    // Errors that ODBC 2 did not have.
    {"07002", "S1000"}, {"07S01", "S1000"}, {"22002", "S1000"}, {"22007", "S1000"},
    {"22015", "S1000"}, {"22019", "S1000"}, {"22025", "S1000"}, {"25S01", "S1000"},
    {"25S02", "S1000"}, {"25S03", "S1000"}, {"3D000", "S1000"}, {"3F000", "S1000"},
    {"40003", "S1000"}, {"44000", "S1000"}, {"HY000", "S1000"}, {"HY007", "S1000"},
    {"HY013", "S1000"}, {"HY014", "S1000"}, {"HY016", "S1000"}, {"HY017", "S1000"},
    {"HY018", "S1000"}, {"HY019", "S1000"}, {"HY020", "S1000"}, {"HY021", "S1000"},
    {"HY024", "S1000"},
    // Class HY was S1.
    {"HY001", "S1001"}, {"HY003", "S1003"}, {"HY004", "S1004"}, {"HY008", "S1008"},
    {"HY009", "S1009"}, {"HY010", "S1010"}, {"HY011", "S1011"}, {"HY012", "S1012"},
    {"HY015", "S1015"}, {"HY090", "S1090"}, {"HY091", "S1091"}, {"HY092", "S1092"},
    {"HY093", "S1093"}, {"HY095", "S1095"}, {"HY096", "S1096"}, {"HY097", "S1097"},
    {"HY098", "S1098"}, {"HY099", "S1099"}, {"HY100", "S1100"}, {"HY101", "S1101"},
    {"HY103", "S1103"}, {"HY104", "S1104"}, {"HY105", "S1105"}, {"HY106", "S1106"},
    {"HY107", "S1107"}, {"HY109", "S1109"}, {"HY110", "S1110"}, {"HY111", "S1111"},
    {"HYC00", "S1C00"}, {"HYT00", "S1T00"}, {"HYT01", "S1T01"},
    // Renamed.
    {"07005", "24000"}, {"07009", "S1002"}, {"22018", "22005"}, {"42000", "37000"},
    {"42S01", "S0001"}, {"42S02", "S0002"}, {"42S11", "S0011"}, {"42S12", "S0012"},
    {"42S21", "S0021"}, {"42S22", "S0022"},
};

// States whose subclass ODBC defines rather than ISO.
const DiagState s_odbcSpecificStates[] = {
    Support::DIAG_INVALID_CONN_STR_ATTR,            Support::DIAG_ERR_IN_ROW,
    Support::DIAG_OPT_VAL_CHANGED,                  Support::DIAG_FETCH_BEFORE_FIRST_RESULT_SET,
    Support::DIAG_FRACTIONAL_TRUNC,                 Support::DIAG_INVALID_DFLT_PARAM,
    Support::DIAG_COMM_LINK_FAILURE,                Support::DIAG_INSERT_VAL_LIST_NO_MATCH_COL_LIST,
    Support::DIAG_DEGREE_OF_DERIVED_TABLE_NO_MATCH, Support::DIAG_TRANSACTION_STATE_UNKNOWN,
    Support::DIAG_TRANSACTION_STILL_ACTIVE,         Support::DIAG_TRANSACTION_ROLLED_BACK,
    Support::DIAG_BASE_TABLE_OR_VIEW_EXISTS,        Support::DIAG_BASE_TABLE_OR_VIEW_NOT_FOUND,
    Support::DIAG_INDEX_EXISTS,                     Support::DIAG_INDEX_NOT_FOUND,
    Support::DIAG_COLUMN_EXISTS,                    Support::DIAG_COLUMN_NOT_FOUND,
    Support::DIAG_FUNC_TYPE_OUT_OF_RANGE,           Support::DIAG_COLUMN_TYPE_OUT_OF_RANGE,
    Support::DIAG_SCOPE_TYPE_OUT_OF_RANGE,          Support::DIAG_NULLABLE_TYPE_OUT_OF_RANGE,
    Support::DIAG_UNIQUENESS_OPT_TYPE_OUT_OF_RANGE, Support::DIAG_ACCURACY_OPT_TYPE_OUT_OF_RANGE,
    Support::DIAG_INVALID_PARAM_TYPE,               Support::DIAG_ROW_VAL_OUT_OF_RANGE,
    Support::DIAG_INVALID_CURSOR_POS,               Support::DIAG_INVALID_DRIVER_COMPLETION,
    Support::DIAG_INVALID_BOOKMARK_VAL,             Support::DIAG_TIMEOUT_EXPIRED,
    Support::DIAG_CONN_TIMEOUT_EXPIRED,             Support::DIAG_NO_DATA_SOURCE_OR_DRIVER_SPECIFIED,
    Support::DIAG_DIALOG_FAILED,
};

}  // namespace

// Orders the map by the five characters of the SQLSTATE, byte by byte, so "22007" comes before
// "22008" and digits come before letters. Two states that agree in all five characters are the
// same key.
bool StateUtilities::SQLStateLess::operator()(const SQLState& in_left,
                                              const SQLState& in_right) const
{
    return std::strncmp(in_left.c_str(), in_right.c_str(), 5) < 0;
}

StateUtilities::StateUtilities()
{
    // emplace keeps the first entry for a key, so a second row for the same 3.x state added to the
    // table would have no effect.
    for (const auto& pair : s_3xTo2x)
        m_3xTo2xMap.emplace(SQLState(pair[0]), SQLState(pair[1]));
    // The array's bools have no initial value of their own, so all of them are cleared before the
    // listed states are set. A state missing from the list therefore counts as defined by ISO.
    for (bool& flag : m_isODBCSpecific)
        flag = false;
    // The state's number is the index, without a range check here, so each listed state has to lie
    // between 0 and DIAG_CANT_LOAD_TRANS_DLL.
    for (DiagState state : s_odbcSpecificStates)
        m_isODBCSpecific[state] = true;
}

// Made on first use (thread-safe) rather than while the library loads:
// objects of other files built at load may ask for a state before this
// file's statics exist, and static construction across files has no fixed
// order. Read only afterwards, as the instance made at load would be.
const StateUtilities& StateUtilities::Instance()
{
    // The constructor runs inside this initialization, so it must not call Instance(), directly or
    // through IsStateODBCSpecific: re-entering the initialization of a static is undefined
    // behaviour.
    static const StateUtilities s_instance;
    return s_instance;
}

// Gives the 3.x form whatever version the application asked for; a caller serving a version 2
// application passes the result on to ConvertODBC3xTo2xState.
SQLState StateUtilities::GetODBC3xState(DiagState in_diagState)
{
    return SQLState(in_diagState);
}

SQLState StateUtilities::ConvertODBC3xTo2xState(const SQLState& in_sqlState)
{
    return Instance().GetODBC2xStateFrom3xState(in_sqlState);
}

SQLState StateUtilities::GetODBC2xStateFrom3xState(const SQLState& in_sqlState) const
{
    // The lookup and the class test below both read the state's characters, so an unset state is
    // stopped here rather than being turned into a general error.
    if (!in_sqlState.IsSet())
        TALVIK_ABORT("Assertion Failed: %s", "IsSet()");
    // The table wins over the class rule below, which is how "01004" stays "01004" instead of
    // collapsing to "01000", and how "42S02" becomes "S0002".
    const auto found = m_3xTo2xMap.find(in_sqlState);
    if (found != m_3xTo2xMap.end())
        return found->second;
    // For a state the table does not list, such as a driver's own, only the class decides: "01ABC"
    // becomes "01000" and stays a warning, while "HY117" becomes "S1000".
    if (in_sqlState[0] == '0' && in_sqlState[1] == '1')
        return GeneralWarning();
    return GeneralError();
}

const std::string& StateUtilities::GetClassOrigin(const SQLState& in_sqlState)
{
    if (!in_sqlState.IsSet())
        TALVIK_ABORT("Assertion Failed: %s", "IsSet()");
    return (in_sqlState[0] == 'I' && in_sqlState[1] == 'M') ? OdbcOrigin() : IsoOrigin();
}

// Takes the DiagState, unlike GetClassOrigin, because the answer comes from the flag array and not
// from the SQLSTATE's text. DIAG_TIMEOUT_EXPIRED is listed and gives "ODBC 3.0"; a number outside
// the array gives "ISO 9075".
const std::string& StateUtilities::GetSubclassOrigin(DiagState in_diagState)
{
    return IsStateODBCSpecific(in_diagState) ? OdbcOrigin() : IsoOrigin();
}

bool StateUtilities::IsStateODBCSpecific(DiagState in_diagState)
{
    // The array has DIAG_CANT_LOAD_TRANS_DLL + 1 entries, so that state is the last valid index. A
    // state numbered after it would be answered false here until both this bound and the array
    // size in the header were raised.
    if (in_diagState < 0 || in_diagState > Support::DIAG_CANT_LOAD_TRANS_DLL)
        return false;
    return Instance().m_isODBCSpecific[in_diagState];
}

}  // namespace ODBC
}  // namespace Talvik
