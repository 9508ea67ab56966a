// One round of the catalog argument checks on arbitrary input: the function,
// the identifier flag, the connection's name limits, escape, catalog and
// schema support, the bookmark attribute and six arguments (NULL or short
// texts of pattern characters) all come from the data. The checks may refuse
// with an ODBC diagnostic; anything else escaping them is a fault.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AttributeData.h"
#include "CatalogFunctionUtilities.h"
#include "Connection.h"
#include "DSIConnPropertyKey.h"
#include "ErrorException.h"
#include "IConnection.h"
#include "Statement.h"

namespace plenth_test {

// Turns a byte string into one repeatable run of the catalog checks. CatalogFuzzInput hands out
// the bytes in order, FuzzText builds short texts from them, and CatalogCheckRound first writes
// the connection's settings and then calls the checks. The order of the reads fixes what a given
// input means, so moving one read changes every later value. The settings stay on the statement's
// connection after a round, which is why a round writes them again before it checks anything.
class CatalogFuzzInput {
public:
    CatalogFuzzInput(const uint8_t* in_data, size_t in_size) : m_data(in_data), m_size(in_size) {}
    // Past the end this yields 0 instead of failing, so an input of any size, even an empty one,
    // makes a complete round.
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

inline Talvik::Support::talvik_wstring FuzzText(CatalogFuzzInput& io_in, size_t in_maxLength)
{
    static const char CHARACTERS[] = "ab%_\\!x";
    std::string text;
    // The length runs from 0 to in_maxLength inclusive: with a maximum of 12, a byte of 25 gives
    // 25 % 13 = 12 characters.
    const size_t length = io_in.Byte() % (in_maxLength + 1);
    for (size_t i = 0; i < length; ++i)
        text += CHARACTERS[io_in.Byte() % (sizeof(CHARACTERS) - 1)];
    return Talvik::Support::talvik_wstring(text);
}

// False when something other than an ODBC diagnostic escaped the checks.
inline bool CatalogCheckRound(Talvik::ODBC::Statement& io_statement, const uint8_t* in_data,
                              size_t in_size)
{
    using Talvik::Support::AttributeData;
    using Talvik::Support::talvik_wstring;
    CatalogFuzzInput in(in_data, in_size);
    Talvik::DSI::IConnection& connection = *io_statement.GetConnection()->GetDSIConnection();
    const Talvik::DSI::DSIConnPropertyKey limits[] = {
        Talvik::DSI::DSI_CONN_MAX_CATALOG_NAME_LEN, Talvik::DSI::DSI_CONN_MAX_SCHEMA_NAME_LEN,
        Talvik::DSI::DSI_CONN_MAX_TABLE_NAME_LEN, Talvik::DSI::DSI_CONN_MAX_PROCEDURE_NAME_LEN,
        Talvik::DSI::DSI_CONN_MAX_COLUMN_NAME_LEN};
    // Limits fall between 0 and 7 while the arguments reach 12 characters, so names land on both
    // sides of a limit; 0 means no limit.
    for (Talvik::DSI::DSIConnPropertyKey key : limits)
        connection.SetProperty(key, AttributeData::MakeNewUInt16AttributeData(in.Byte() % 8));
    // Zero, one or two characters, so that escape settings of the wrong length occur too.
    const talvik_wstring escape = FuzzText(in, 2);
    connection.SetProperty(Talvik::DSI::DSI_CONN_SEARCH_PATTERN_ESCAPE,
                           AttributeData::MakeNewWStringAttributeData(escape));
    connection.SetProperty(Talvik::DSI::DSI_CONN_CATALOG_NAME,
                           AttributeData::MakeNewWStringAttributeData(
                               talvik_wstring(in.Byte() & 1 ? "Y" : "N")));
    connection.SetProperty(Talvik::DSI::DSI_CONN_SCHEMA_USAGE,
                           AttributeData::MakeNewUInt32AttributeData(in.Byte() & 1));
    const SQLULEN bookmarks = in.Byte() & 1 ? SQL_UB_VARIABLE : SQL_UB_OFF;
    io_statement.SQLSetStmtAttrW(SQL_ATTR_USE_BOOKMARKS, reinterpret_cast<SQLPOINTER>(bookmarks), 0);
    // Gives 0 to 14; 13 is the last id with a metadata table, so 14 tries an unknown function.
    const auto id = static_cast<Talvik::ODBC::CatalogFunctionId>(in.Byte() % 15);
    const bool isIdentifier = in.Byte() & 1;
    std::vector<Talvik::Support::Variant> arguments;
    // Once the data has run out, Byte gives 0 and the remaining arguments are NULL.
    for (int i = 0; i < 6; ++i)
        arguments.push_back(in.Byte() % 5 == 0 ? Talvik::Support::Variant()
                                               : Talvik::Support::Variant(FuzzText(in, 12)));
    // A separate try block, so that a diagnostic from the measuring does not skip the checks
    // below.
    try {
        Talvik::ODBC::CatalogFunctionUtilities::GetActualLength(arguments[2].GetWStringValue(),
                                                                 escape);
    } catch (const Talvik::Support::ErrorException&) {
    } catch (...) {
        return false;
    }
    try {
        Talvik::ODBC::CatalogFunctionUtilities::ValidateParametersForCatalogFunction(
            io_statement, id, arguments, isIdentifier);
        Talvik::ODBC::CatalogFunctionUtilities::CheckOptionalFeaturesSupportedForCatalogFunction(
            io_statement, id, arguments);
    } catch (const Talvik::Support::ErrorException&) {
    } catch (...) {
        return false;
    }
    return true;
}

}  // namespace plenth_test
