/*
 * Answers which ODBC functions the driver supports, in the three shapes SQLGetFunctions can ask
 * for. Two constant lists of function numbers are the source: the two bulk forms copy arrays built
 * from them on first use, while the single-function form searches the lists directly and also
 * weighs the application's ODBC version. To add a function, put its number in the right list;
 * arrays and searches both follow from it.
 */
#include "ODBCFunctionsHelper.h"

#include <sqlext.h>

#include <cstring>

#include "ErrorException.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace ODBC {

namespace {

// SQLCancelHandle as the driver managers' headers here number it (1022),
// which is what their applications test with SQL_FUNC_EXISTS.
const SQLUSMALLINT API_SQLCANCELHANDLE = 1022;

// Every function the driver implements, by its ODBC number.
const SQLUSMALLINT s_supported[] = {
    SQL_API_SQLALLOCHANDLE,      SQL_API_SQLBINDCOL,          SQL_API_SQLBINDPARAMETER,
    SQL_API_SQLBROWSECONNECT,    SQL_API_SQLCANCEL,           API_SQLCANCELHANDLE,
    SQL_API_SQLCLOSECURSOR,      SQL_API_SQLCOLATTRIBUTE,     SQL_API_SQLCOLUMNPRIVILEGES,
    SQL_API_SQLCOLUMNS,          SQL_API_SQLCONNECT,          SQL_API_SQLCOPYDESC,
    SQL_API_SQLDATASOURCES,      SQL_API_SQLDESCRIBECOL,      SQL_API_SQLDESCRIBEPARAM,
    SQL_API_SQLDISCONNECT,       SQL_API_SQLDRIVERCONNECT,    SQL_API_SQLDRIVERS,
    SQL_API_SQLENDTRAN,          SQL_API_SQLEXECDIRECT,       SQL_API_SQLEXECUTE,
    SQL_API_SQLEXTENDEDFETCH,    SQL_API_SQLFETCH,            SQL_API_SQLFETCHSCROLL,
    SQL_API_SQLFOREIGNKEYS,      SQL_API_SQLFREEHANDLE,       SQL_API_SQLFREESTMT,
    SQL_API_SQLGETCONNECTATTR,   SQL_API_SQLGETCURSORNAME,    SQL_API_SQLGETDATA,
    SQL_API_SQLGETDESCFIELD,     SQL_API_SQLGETDESCREC,       SQL_API_SQLGETDIAGFIELD,
    SQL_API_SQLGETDIAGREC,       SQL_API_SQLGETENVATTR,       SQL_API_SQLGETFUNCTIONS,
    SQL_API_SQLGETINFO,          SQL_API_SQLGETSTMTATTR,      SQL_API_SQLGETTYPEINFO,
    SQL_API_SQLMORERESULTS,      SQL_API_SQLNATIVESQL,        SQL_API_SQLNUMPARAMS,
    SQL_API_SQLNUMRESULTCOLS,    SQL_API_SQLPARAMDATA,        SQL_API_SQLPREPARE,
    SQL_API_SQLPRIMARYKEYS,      SQL_API_SQLPROCEDURECOLUMNS, SQL_API_SQLPROCEDURES,
    SQL_API_SQLPUTDATA,          SQL_API_SQLROWCOUNT,         SQL_API_SQLSETCONNECTATTR,
    SQL_API_SQLSETCURSORNAME,    SQL_API_SQLSETDESCFIELD,     SQL_API_SQLSETDESCREC,
    SQL_API_SQLSETENVATTR,       SQL_API_SQLSETSTMTATTR,      SQL_API_SQLSPECIALCOLUMNS,
    SQL_API_SQLSTATISTICS,       SQL_API_SQLTABLEPRIVILEGES,  SQL_API_SQLTABLES,
};

// The ODBC 2 functions, which the driver manager maps onto the ODBC 3 ones.
const SQLUSMALLINT s_odbc2[] = {
    SQL_API_SQLALLOCCONNECT,     SQL_API_SQLALLOCENV,         SQL_API_SQLALLOCSTMT,
    SQL_API_SQLBINDPARAMETER,    SQL_API_SQLCOLATTRIBUTES,    SQL_API_SQLERROR,
    SQL_API_SQLFREECONNECT,      SQL_API_SQLFREEENV,          SQL_API_SQLFREESTMT,
    SQL_API_SQLSETPARAM,         SQL_API_SQLTRANSACT,         SQL_API_SQLGETCONNECTOPTION,
    SQL_API_SQLGETSTMTOPTION,    SQL_API_SQLSETCONNECTOPTION, SQL_API_SQLSETSTMTOPTION,
    SQL_API_SQLPARAMOPTIONS,
};

// (ODBC 2 function, the ODBC 3 function that replaces it).
const SQLUSMALLINT s_replacements[][2] = {
    {SQL_API_SQLALLOCCONNECT, SQL_API_SQLALLOCHANDLE},
    {SQL_API_SQLALLOCENV, SQL_API_SQLALLOCHANDLE},
    {SQL_API_SQLALLOCSTMT, SQL_API_SQLALLOCHANDLE},
    {SQL_API_SQLCOLATTRIBUTES, SQL_API_SQLCOLATTRIBUTE},
    {SQL_API_SQLERROR, SQL_API_SQLGETDIAGREC},
    {SQL_API_SQLFREECONNECT, SQL_API_SQLFREEHANDLE},
    {SQL_API_SQLFREEENV, SQL_API_SQLFREEHANDLE},
    {SQL_API_SQLFREESTMT, SQL_API_SQLFREEHANDLE},
    {SQL_API_SQLSETPARAM, SQL_API_SQLBINDPARAMETER},
    {SQL_API_SQLTRANSACT, SQL_API_SQLENDTRAN},
    {SQL_API_SQLGETCONNECTOPTION, SQL_API_SQLGETCONNECTATTR},
    {SQL_API_SQLGETSTMTOPTION, SQL_API_SQLGETSTMTATTR},
    {SQL_API_SQLSETCONNECTOPTION, SQL_API_SQLSETCONNECTATTR},
    {SQL_API_SQLSETSTMTOPTION, SQL_API_SQLSETSTMTATTR},
    {SQL_API_SQLPARAMOPTIONS, SQL_API_SQLSETSTMTATTR},
};

// Sizes the ODBC 2 array and bounds the numbers stored in it, so both must keep using this one
// constant.
const int ODBC2_TABLE_SIZE = 100;

// Takes the array by reference, so the compiler supplies its length and a list can grow without a
// separate count to update.
template <size_t N>
bool Contains(const SQLUSMALLINT (&in_list)[N], SQLUSMALLINT in_functionId)
{
    for (SQLUSMALLINT id : in_list) {
        if (id == in_functionId)
            return true;
    }
    return false;
}

// Both answers, made once from the lists.
struct Tables {
    Tables()
    {
        // The arrays have no initialisers, and the bitmap is built with |=, which reads each word
        // before it writes it.
        std::memset(m_odbc2, 0, sizeof(m_odbc2));
        std::memset(m_odbc3, 0, sizeof(m_odbc3));
        for (SQLUSMALLINT id : s_supported) {
            // Numbers from 100 up have no slot in the ODBC 2 array: SQLCancelHandle, 1022, would
            // land far past its end, so it shows in the bitmap alone.
            if (id < ODBC2_TABLE_SIZE)
                m_odbc2[id] = SQL_TRUE;
            // Sixteen functions share a word: the number divided by 16 picks the word, the
            // remainder the bit. For 1022 that is word 63 (63 * 16 = 1008) and bit 14, the same
            // sum that SQL_FUNC_EXISTS does.
            m_odbc3[id >> 4] |= static_cast<SQLUSMALLINT>(1u << (id & 0xF));
        }
        // The ODBC 2 functions go into this array but not into the bitmap, unless s_supported
        // names them too, as it does SQLFreeStmt.
        for (SQLUSMALLINT id : s_odbc2) {
            if (id < ODBC2_TABLE_SIZE)
                m_odbc2[id] = SQL_TRUE;
        }
    }

    // Indexed by function number; each entry is SQL_TRUE or zero.
    SQLUSMALLINT m_odbc2[ODBC2_TABLE_SIZE];
    // One bit for each function, so the numbers in s_supported must stay below 16 times the word
    // count.
    SQLUSMALLINT m_odbc3[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE];
};

// A null result pointer is the application's error (HY009), not a crash.
void CheckResultPointer(const SQLUSMALLINT* in_pointer)
{
    // Called before a result is written, so a null pointer ends the call with nothing changed.
    if (!in_pointer) {
        TALVIK_THROW(Support::ErrorException(Support::DIAG_INVALID_NULL_PTR, Support::ODBC_ERROR,
                                             Support::talvik_wstring("InvalidArgumentValue")));
    }
}

// The local static is built on the first call, and C++ makes other threads wait for it. The tables
// are constant from then on, so reading them needs no lock.
const Tables& GetTables()
{
    static const Tables s_tables;
    return s_tables;
}

}  // namespace

void ODBCFunctionsHelper::GetFunctionsODBC2(SQLUSMALLINT* out_supported)
{
    CheckResultPointer(out_supported);
    // Writes 100 words whatever the caller has allotted, so the buffer must hold that many. The
    // sizeof covers the whole array, as the member has not decayed to a pointer.
    std::memcpy(out_supported, GetTables().m_odbc2, sizeof(GetTables().m_odbc2));
}

void ODBCFunctionsHelper::GetFunctionsODBC3(SQLUSMALLINT* out_supported)
{
    CheckResultPointer(out_supported);
    // The caller's buffer must hold the full bitmap, SQL_API_ODBC3_ALL_FUNCTIONS_SIZE words.
    std::memcpy(out_supported, GetTables().m_odbc3, sizeof(GetTables().m_odbc3));
}

void ODBCFunctionsHelper::FunctionIsSupported(SQLUSMALLINT in_functionId,
                                              SQLUSMALLINT* out_supported,
                                              uint32_t in_odbcVersion)
{
    CheckResultPointer(out_supported);
    // Stands for a number found in neither list. The two identifiers that ask for all functions
    // are in neither, so they belong to the bulk methods.
    SQLUSMALLINT answer = SQL_FALSE;
    // Comes first, so a function in both lists, such as SQLFreeStmt, is supported whatever the
    // version.
    if (Contains(s_supported, in_functionId)) {
        answer = SQL_TRUE;
    } else if (Contains(s_odbc2, in_functionId)) {
        if (in_odbcVersion == SQL_OV_ODBC2) {
            answer = SQL_TRUE;
        } else {
            // For an ODBC 3 application SQLTransact leads to SQLEndTran, which s_supported has, so
            // the answer is SQL_TRUE. A function without a row here would stay SQL_FALSE.
            for (const auto& pair : s_replacements) {
                if (pair[0] == in_functionId) {
                    answer = Contains(s_supported, pair[1]) ? SQL_TRUE : SQL_FALSE;
                    break;
                }
            }
        }
    }
    *out_supported = answer;
}

}  // namespace ODBC
}  // namespace Talvik
