// What kind of SQL statement produced a result: the dynamic function code and
// text of the ODBC diagnostic header.
#pragma once
#include <cstdint>
#include "talvik_wstring.h"

namespace Talvik {
namespace DSI {

class ExecutedSQLInfo {
public:
    static const ExecutedSQLInfo ALTER_DOMAIN;
    static const ExecutedSQLInfo ALTER_TABLE;
    static const ExecutedSQLInfo CREATE_ASSERTION;
    static const ExecutedSQLInfo CREATE_CHARACTER_SET;
    static const ExecutedSQLInfo CREATE_COLLATION;
    static const ExecutedSQLInfo CREATE_INDEX;
    static const ExecutedSQLInfo CREATE_TABLE;
    static const ExecutedSQLInfo CREATE_VIEW;
    static const ExecutedSQLInfo SELECT_CURSOR;
    static const ExecutedSQLInfo DYNAMIC_DELETE_CURSOR;
    static const ExecutedSQLInfo DELETE_WHERE;
    static const ExecutedSQLInfo CREATE_DOMAIN;
    static const ExecutedSQLInfo DROP_ASSERTION;
    static const ExecutedSQLInfo DROP_CHARACTER_SET;
    static const ExecutedSQLInfo DROP_COLLATION;
    static const ExecutedSQLInfo DROP_DOMAIN;
    static const ExecutedSQLInfo DROP_INDEX;
    static const ExecutedSQLInfo DROP_SCHEMA;
    static const ExecutedSQLInfo DROP_TABLE;
    static const ExecutedSQLInfo DROP_TRANSLATION;
    static const ExecutedSQLInfo DROP_VIEW;
    static const ExecutedSQLInfo GRANT;
    static const ExecutedSQLInfo INSERT;
    static const ExecutedSQLInfo CALL;
    static const ExecutedSQLInfo REVOKE;
    static const ExecutedSQLInfo CREATE_SCHEMA;
    static const ExecutedSQLInfo CREATE_TRANSLATION;
    static const ExecutedSQLInfo DYNAMIC_UPDATE_CURSOR;
    static const ExecutedSQLInfo UPDATE_WHERE;
    // Shares its code with UPDATE_WHERE: the standard has no code for it.
    static const ExecutedSQLInfo UPSERT;
    // Code 0 and the NULL string.
    static const ExecutedSQLInfo UNKNOWN_STATEMENT;

    ExecutedSQLInfo() : m_code(0) {}
    ExecutedSQLInfo(int16_t in_code, Support::talvik_wstring in_description)
        : m_code(in_code), m_description(std::move(in_description))
    {
    }

    int16_t GetCode() const { return m_code; }
    const Support::talvik_wstring& GetDescription() const { return m_description; }

private:
    int16_t m_code;
    Support::talvik_wstring m_description;
};

}  // namespace DSI
}  // namespace Talvik
