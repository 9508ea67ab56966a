#include "CatalogFunctionUtilities.h"

#include <sql.h>
#include <sqlext.h>

#include <map>
#include <utility>

#include "AttributeData.h"
#include "Connection.h"
#include "DSIPropertyUtilities.h"
#include "Driver.h"
#include "Environment.h"
#include "EnvironmentAttributes.h"
#include "ErrorException.h"
#include "IConnection.h"
#include "IEnvironment.h"
#include "IStatement.h"
#include "ODBCInternalException.h"
#include "ODBCSemantics.h"
#include "Statement.h"
#include "StatementAttributes.h"
#include "TalvikAbort.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace ODBC {

using Support::ErrorException;
using Support::talvik_wstring;
using Support::Variant;

namespace {

typedef CatalogFunctionUtilities Utilities;
typedef std::vector<std::pair<Utilities::ArgumentTag, bool>> PatternFlags;

// Which argument of which function is a search pattern.
class CatalogPatternFilterMap : public std::map<CatalogFunctionId, PatternFlags> {
public:
    CatalogPatternFilterMap()
    {
        (*this)[CATALOG_COLUMNS] = {{Utilities::TAG_CATALOG, false}, {Utilities::TAG_SCHEMA, true},
                                    {Utilities::TAG_TABLE, true}, {Utilities::TAG_COLUMN, true}};
        (*this)[CATALOG_TABLES] = {{Utilities::TAG_SCHEMA, true}, {Utilities::TAG_TABLE, true}};
        (*this)[CATALOG_COLUMN_PRIVILEGES] = {{Utilities::TAG_CATALOG, false},
                                              {Utilities::TAG_SCHEMA, false},
                                              {Utilities::TAG_TABLE, false},
                                              {Utilities::TAG_COLUMN, true}};
        (*this)[CATALOG_PROCEDURES] = {{Utilities::TAG_CATALOG, false},
                                       {Utilities::TAG_SCHEMA, true},
                                       {Utilities::TAG_PROCEDURE, true}};
        (*this)[CATALOG_PROCEDURE_COLUMNS] = {
            {Utilities::TAG_CATALOG, false}, {Utilities::TAG_SCHEMA, true},
            {Utilities::TAG_PROCEDURE, true}, {Utilities::TAG_COLUMN, true}};
        (*this)[CATALOG_PRIMARY_KEYS] = {{Utilities::TAG_PK_CATALOG, false},
                                         {Utilities::TAG_PK_SCHEMA, false},
                                         {Utilities::TAG_PK_TABLE, false}};
        (*this)[CATALOG_FOREIGN_KEYS] = {
            {Utilities::TAG_PK_CATALOG, false}, {Utilities::TAG_PK_SCHEMA, false},
            {Utilities::TAG_PK_TABLE, false},   {Utilities::TAG_FK_CATALOG, false},
            {Utilities::TAG_FK_SCHEMA, false},  {Utilities::TAG_FK_TABLE, false}};
        (*this)[CATALOG_STATISTICS] = {{Utilities::TAG_CATALOG, false},
                                       {Utilities::TAG_SCHEMA, false},
                                       {Utilities::TAG_TABLE, false}};
        (*this)[CATALOG_TABLE_PRIVILEGES] = {{Utilities::TAG_CATALOG, false},
                                             {Utilities::TAG_SCHEMA, true},
                                             {Utilities::TAG_TABLE, true}};
        (*this)[CATALOG_SPECIAL_COLUMNS] = {{Utilities::TAG_CATALOG, false},
                                            {Utilities::TAG_SCHEMA, false},
                                            {Utilities::TAG_TABLE, false}};
        (*this)[CATALOG_TABLES_SCHEMAS] = {{Utilities::TAG_CATALOG, false},
                                           {Utilities::TAG_SCHEMA, true}};
    }
};

const CatalogPatternFilterMap g_catalogFilterMap;

enum NameKind { KIND_CATALOG, KIND_SCHEMA, KIND_TABLE, KIND_PROCEDURE, KIND_COLUMN };

// The connection's limit and the refusal of each kind of name.
struct NameRule {
    SQLUSMALLINT infoType;
    const char* lengthKey;
    const char* nullKey;
};

const NameRule NAME_RULES[] = {
    {SQL_MAX_CATALOG_NAME_LEN, "CatalogNameTooLong", "InvalidNullCatalogName"},
    {SQL_MAX_SCHEMA_NAME_LEN, "SchemaNameTooLong", "InvalidNullSchemaName"},
    {SQL_MAX_TABLE_NAME_LEN, "TableNameTooLong", "InvalidNullTableName"},
    {SQL_MAX_PROCEDURE_NAME_LEN, "ProcNameTooLong", "InvalidNullProcName"},
    {SQL_MAX_COLUMN_NAME_LEN, "ColumnNameTooLong", "InvalidNullColumnName"},
};

uint32_t InfoNumber(Connection& in_connection, SQLUSMALLINT in_infoType)
{
    Support::AttributeData* value = in_connection.GetInfo(in_infoType);
    if (!value)
        return 0;
    switch (value->GetType()) {
    case Support::ATTR_UINT16:
        return value->GetUInt16Value();
    case Support::ATTR_INT16:
        return static_cast<uint16_t>(value->GetInt16Value());
    case Support::ATTR_INT32:
        return static_cast<uint32_t>(value->GetInt32Value());
    case Support::ATTR_UINT_NATIVE:
        return static_cast<uint32_t>(value->GetUIntNativeValue());
    default:
        return value->GetUInt32Value();
    }
}

talvik_wstring InfoText(Connection& in_connection, SQLUSMALLINT in_infoType)
{
    Support::AttributeData* value = in_connection.GetInfo(in_infoType);
    return value && value->GetType() == Support::ATTR_WSTRING ? *value->GetWStringValue()
                                                               : talvik_wstring("");
}

bool SupportsCatalogs(Connection& in_connection)
{
    return InfoText(in_connection, SQL_CATALOG_NAME) == talvik_wstring("Y");
}

// The data-store environment's mirror of SQL_ATTR_ODBC_VERSION, reached
// through the data-store statement.
bool IsOdbc2Application(Statement& in_statement)
{
    DSI::IConnection* connection = in_statement.GetDSIStatement()->GetParentConnection();
    DSI::IEnvironment* environment = connection ? connection->GetParentEnvironment() : nullptr;
    Support::AttributeData* version =
        environment ? environment->GetProperty(DSI::DSI_ENV_ODBC_VERSION) : nullptr;
    return version && version->GetInt32Value() == SQL_OV_ODBC2;
}

bool SupportsFilterPattern(Statement& in_statement, CatalogFunctionId in_id,
                           Utilities::ArgumentTag in_tag)
{
    if (in_id == CATALOG_TABLES_CATALOGS || in_id == CATALOG_TABLES_TABLE_TYPES)
        return false;
    if (in_id == CATALOG_TABLES && in_tag == Utilities::TAG_CATALOG)
        return !IsOdbc2Application(in_statement);
    return Utilities::SupportsSearchPattern(in_id, in_tag);
}

class ArgumentChecker {
public:
    ArgumentChecker(Statement& in_statement, CatalogFunctionId in_id,
                    const std::vector<Variant>& in_args, bool in_isIdentifier)
        : m_statement(in_statement),
          m_connection(*in_statement.GetConnection()),
          m_id(in_id),
          m_args(in_args),
          m_isIdentifier(in_isIdentifier)
    {
    }

    // A NULL catalog, refused only where the connection has catalogs.
    void CheckInvalidUseOfNullPointerForCatalogName(size_t in_position) const
    {
        if (IsNull(in_position) && SupportsCatalogs(m_connection))
            ThrowNull(KIND_CATALOG);
    }

    // A NULL schema, refused only where the data store has schemas.
    void CheckInvalidUseOfNullPointerForSchemaName(size_t in_position) const
    {
        if (IsNull(in_position) &&
            DSI::DSIPropertyUtilities::HasSchemaSupport(m_connection.GetDSIConnection()))
            ThrowNull(KIND_SCHEMA);
    }

    // A NULL table, procedure or column name, always refused.
    void CheckNull(size_t in_position, NameKind in_kind) const
    {
        if (IsNull(in_position))
            ThrowNull(in_kind);
    }

    // The name-length rule of each kind of name, for the argument at
    // in_position (in_tag tells whether it is a search pattern).
    void CheckInvalidCatalogNameLength(size_t in_position, Utilities::ArgumentTag in_tag) const
    {
        CheckLength(in_position, KIND_CATALOG, in_tag);
    }
    void CheckInvalidSchemaNameLength(size_t in_position, Utilities::ArgumentTag in_tag) const
    {
        CheckLength(in_position, KIND_SCHEMA, in_tag);
    }
    void CheckInvalidTableNameLength(size_t in_position, Utilities::ArgumentTag in_tag) const
    {
        CheckLength(in_position, KIND_TABLE, in_tag);
    }
    void CheckInvalidProcedureNameLength(size_t in_position, Utilities::ArgumentTag in_tag) const
    {
        CheckLength(in_position, KIND_PROCEDURE, in_tag);
    }
    void CheckInvalidColumnNameLength(size_t in_position, Utilities::ArgumentTag in_tag) const
    {
        CheckLength(in_position, KIND_COLUMN, in_tag);
    }

    bool IsNull(size_t in_position) const { return m_args[in_position].GetWStringValue().IsNull(); }
    bool IsIdentifier() const { return m_isIdentifier; }

private:
    [[noreturn]] static void ThrowNull(NameKind in_kind)
    {
        TALVIK_THROW(ErrorException(Support::DIAG_INVALID_NULL_PTR, Support::ODBC_ERROR,
                                    talvik_wstring(NAME_RULES[in_kind].nullKey), -1, -1));
    }

    // The rule shared by the five: the connection's limit for the kind (0 for
    // none) against the argument's length, a pattern's by GetActualLength.
    void CheckLength(size_t in_position, NameKind in_kind, Utilities::ArgumentTag in_tag) const
    {
        const NameRule& rule = NAME_RULES[in_kind];
        const uint32_t limit = static_cast<uint16_t>(InfoNumber(m_connection, rule.infoType));
        if (limit == 0)
            return;
        const talvik_wstring& argument = m_args[in_position].GetWStringValue();
        int32_t length;
        if (!m_isIdentifier && SupportsFilterPattern(m_statement, m_id, in_tag))
            length = Utilities::GetActualLength(argument,
                                                 InfoText(m_connection, SQL_SEARCH_PATTERN_ESCAPE));
        else
            length = argument.GetLength();
        if (length > static_cast<int32_t>(limit))
            TALVIK_THROW(ErrorException(
                Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH,
                Support::LocalizableDiagnosticBuilder(Support::ODBC_ERROR,
                                                      talvik_wstring(rule.lengthKey))
                    .AddParameter(argument.IsNull() ? talvik_wstring("") : argument)
                    .Build(),
                -1, -1));
    }

    Statement& m_statement;
    Connection& m_connection;
    CatalogFunctionId m_id;
    const std::vector<Variant>& m_args;
    bool m_isIdentifier;
};

void RequireArguments(const std::vector<Variant>& in_args, size_t in_count, const char* in_text)
{
    if (in_args.size() < in_count)
        TALVIK_ABORT("Assertion Failed: %s", in_text);
}

[[noreturn]] void ThrowFeatureNotSupported(const char* in_key)
{
    TALVIK_THROW(ErrorException(Support::DIAG_OPTL_FEAT_NOT_IMPLD, Support::ODBC_ERROR,
                                talvik_wstring(in_key), -1, -1));
}

bool IsEmptyOrAll(const talvik_wstring& in_name)
{
    return in_name.GetLength() == 0 || in_name == talvik_wstring("%");
}

void CheckCatalogSpecifiedButNotSupported(Connection& in_connection, const Variant& in_catalog)
{
    if (!IsEmptyOrAll(in_catalog.GetWStringValue()) &&
        InfoText(in_connection, SQL_CATALOG_NAME) == talvik_wstring("N"))
        ThrowFeatureNotSupported("CatalogNameNotSupported");
}

void CheckSchemaSpecifiedButNotSupported(Connection& in_connection, const Variant& in_schema)
{
    if (!IsEmptyOrAll(in_schema.GetWStringValue()) && InfoNumber(in_connection, SQL_SCHEMA_USAGE) == 0)
        ThrowFeatureNotSupported("SchemaNotSupported");
}

void CheckBookmarksNotSupportedForCursorType(Statement& in_statement)
{
    StatementAttributes& attributes = *in_statement.GetAttributes();
    if (attributes.GetUIntNative(SQL_ATTR_USE_BOOKMARKS) == SQL_UB_VARIABLE &&
        attributes.GetUIntNative(SQL_ATTR_CURSOR_TYPE) == SQL_CURSOR_FORWARD_ONLY)
        ThrowFeatureNotSupported("BookmarkNotSupportedForCursorType");
}

}  // namespace

bool CatalogFunctionUtilities::SupportsSearchPattern(CatalogFunctionId in_id, ArgumentTag in_tag)
{
    CatalogPatternFilterMap::const_iterator found = g_catalogFilterMap.find(in_id);
    if (found == g_catalogFilterMap.end())
        return false;
    for (const std::pair<ArgumentTag, bool>& entry : found->second)
        if (entry.first == in_tag)
            return entry.second;
    return false;
}

int CatalogFunctionUtilities::GetActualLength(const talvik_wstring& in_pattern,
                                               const talvik_wstring& in_escape)
{
    if (in_escape.GetLength() != 1)
        TALVIK_THROW(ErrorException(Support::DIAG_INVALID_ESC_CHAR, Support::ODBC_ERROR,
                                    talvik_wstring("InvalidArgumentValue"), -1, -1));
    const int32_t escape = in_escape.CharAt(0);
    const int32_t length = in_pattern.GetLength();
    int count = 0;
    for (int32_t i = 0; i < length;) {
        const int32_t c = in_pattern.CharAt(i);
        if (c == escape) {
            if (i + 1 < length) {
                const int32_t next = in_pattern.CharAt(i + 1);
                i += (next == escape || next == '%' || next == '_') ? 2 : 1;
            } else {
                ++i;
            }
            ++count;
        } else {
            if (c != '%')
                ++count;
            ++i;
        }
    }
    return count;
}

void CatalogFunctionUtilities::ValidateParametersForCatalogFunction(
    Statement& in_statement, CatalogFunctionId in_id, const std::vector<Variant>& in_args,
    bool in_isIdentifier)
{
    if (in_id < CATALOG_TABLES || in_id > CATALOG_TYPE_INFO)
        TALVIK_THROW(ODBCInternalException(talvik_wstring("InvalidCatalogFuncID")));
    const ArgumentChecker check(in_statement, in_id, in_args, in_isIdentifier);
    switch (in_id) {
    case CATALOG_TABLES:
    case CATALOG_TABLES_CATALOGS:
    case CATALOG_TABLES_SCHEMAS:
    case CATALOG_TABLES_TABLE_TYPES:
    case CATALOG_TABLE_PRIVILEGES:
        RequireArguments(in_args, 3, "3 <= in_parameters.size()");
        if (in_isIdentifier) {
            check.CheckInvalidUseOfNullPointerForCatalogName(0);
            check.CheckInvalidUseOfNullPointerForSchemaName(1);
            check.CheckNull(2, KIND_TABLE);
        }
        check.CheckInvalidCatalogNameLength(0, TAG_CATALOG);
        check.CheckInvalidSchemaNameLength(1, TAG_SCHEMA);
        check.CheckInvalidTableNameLength(2, TAG_TABLE);
        break;
    case CATALOG_COLUMNS:
    case CATALOG_COLUMN_PRIVILEGES:
        RequireArguments(in_args, 4, "4 <= in_parameters.size()");
        if (in_isIdentifier) {
            check.CheckInvalidUseOfNullPointerForCatalogName(0);
            check.CheckInvalidUseOfNullPointerForSchemaName(1);
            check.CheckNull(2, KIND_TABLE);
            check.CheckNull(3, KIND_COLUMN);
        } else if (in_id == CATALOG_COLUMN_PRIVILEGES) {
            check.CheckNull(2, KIND_TABLE);
        }
        check.CheckInvalidCatalogNameLength(0, TAG_CATALOG);
        check.CheckInvalidSchemaNameLength(1, TAG_SCHEMA);
        check.CheckInvalidTableNameLength(2, TAG_TABLE);
        check.CheckInvalidColumnNameLength(3, TAG_COLUMN);
        break;
    case CATALOG_FOREIGN_KEYS:
        RequireArguments(in_args, 6, "6 <= in_parameters.size()");
        if (in_isIdentifier) {
            check.CheckInvalidUseOfNullPointerForCatalogName(0);
            check.CheckInvalidUseOfNullPointerForSchemaName(1);
            check.CheckNull(2, KIND_TABLE);
            check.CheckNull(5, KIND_TABLE);
        } else if (check.IsNull(2) && check.IsNull(5)) {
            TALVIK_THROW(ErrorException(Support::DIAG_INVALID_NULL_PTR, Support::ODBC_ERROR,
                                        talvik_wstring("InvalidNullTableName"), -1, -1));
        }
        check.CheckInvalidCatalogNameLength(0, TAG_PK_CATALOG);
        check.CheckInvalidSchemaNameLength(1, TAG_PK_SCHEMA);
        check.CheckInvalidTableNameLength(2, TAG_PK_TABLE);
        if (in_isIdentifier) {
            check.CheckInvalidUseOfNullPointerForCatalogName(3);
            check.CheckInvalidUseOfNullPointerForSchemaName(4);
        }
        check.CheckInvalidCatalogNameLength(3, TAG_FK_CATALOG);
        check.CheckInvalidSchemaNameLength(4, TAG_FK_SCHEMA);
        check.CheckInvalidTableNameLength(5, TAG_FK_TABLE);
        break;
    case CATALOG_PRIMARY_KEYS:
    case CATALOG_STATISTICS:
    case CATALOG_SPECIAL_COLUMNS: {
        const size_t first = in_id == CATALOG_SPECIAL_COLUMNS ? 1 : 0;
        if (first == 1)
            RequireArguments(in_args, 4, "4 <= in_parameters.size()");
        else
            RequireArguments(in_args, 3, "3 <= in_parameters.size()");
        if (in_isIdentifier) {
            check.CheckInvalidUseOfNullPointerForCatalogName(first);
            check.CheckInvalidUseOfNullPointerForSchemaName(first + 1);
        }
        check.CheckNull(first + 2, KIND_TABLE);
        const bool keys = in_id == CATALOG_PRIMARY_KEYS;
        check.CheckInvalidCatalogNameLength(first, keys ? TAG_PK_CATALOG : TAG_CATALOG);
        check.CheckInvalidSchemaNameLength(first + 1, keys ? TAG_PK_SCHEMA : TAG_SCHEMA);
        check.CheckInvalidTableNameLength(first + 2, keys ? TAG_PK_TABLE : TAG_TABLE);
        break;
    }
    case CATALOG_PROCEDURES:
    case CATALOG_PROCEDURE_COLUMNS: {
        const bool columns = in_id == CATALOG_PROCEDURE_COLUMNS;
        if (columns)
            RequireArguments(in_args, 4, "4 <= in_parameters.size()");
        else
            RequireArguments(in_args, 3, "3 <= in_parameters.size()");
        if (in_isIdentifier) {
            check.CheckInvalidUseOfNullPointerForCatalogName(0);
            check.CheckInvalidUseOfNullPointerForSchemaName(1);
            check.CheckNull(2, KIND_PROCEDURE);
            if (columns)
                check.CheckNull(3, KIND_COLUMN);
        }
        check.CheckInvalidCatalogNameLength(0, TAG_CATALOG);
        check.CheckInvalidSchemaNameLength(1, TAG_SCHEMA);
        check.CheckInvalidProcedureNameLength(2, TAG_PROCEDURE);
        if (columns)
            check.CheckInvalidColumnNameLength(3, TAG_COLUMN);
        break;
    }
    case CATALOG_TYPE_INFO:
        break;
    }
}

void CatalogFunctionUtilities::CheckOptionalFeaturesSupportedForCatalogFunction(
    Statement& in_statement, CatalogFunctionId in_id, const std::vector<Variant>& in_args)
{
    if (in_id < CATALOG_TABLES || in_id > CATALOG_TYPE_INFO)
        TALVIK_THROW(ODBCInternalException(talvik_wstring("InvalidCatalogFuncID")));
    Connection& connection = *in_statement.GetConnection();
    if (in_id == CATALOG_FOREIGN_KEYS) {
        RequireArguments(in_args, 5, "5 <= in_parameters.size()");
        CheckCatalogSpecifiedButNotSupported(connection, in_args[0]);
        CheckSchemaSpecifiedButNotSupported(connection, in_args[1]);
        CheckCatalogSpecifiedButNotSupported(connection, in_args[3]);
        CheckSchemaSpecifiedButNotSupported(connection, in_args[4]);
    } else if (in_id == CATALOG_SPECIAL_COLUMNS) {
        RequireArguments(in_args, 3, "3 <= in_parameters.size()");
        CheckCatalogSpecifiedButNotSupported(connection, in_args[1]);
        CheckSchemaSpecifiedButNotSupported(connection, in_args[2]);
    } else if (in_id != CATALOG_TYPE_INFO) {
        RequireArguments(in_args, 2, "2 <= in_parameters.size()");
        CheckCatalogSpecifiedButNotSupported(connection, in_args[0]);
        CheckSchemaSpecifiedButNotSupported(connection, in_args[1]);
    }
    CheckBookmarksNotSupportedForCursorType(in_statement);
}

talvik_wstring CatalogFunctionUtilities::GetFilterForNullCatalog(DSI::DSIMetadataTableID in_tableId,
                                                                 Statement& in_statement,
                                                                 bool in_escape)
{
    const talvik_wstring filter = Driver::GetDriverUnchecked()->GetSemantics().GetFilterForNullCatalog(
        in_tableId, *in_statement.GetDSIStatement());
    if (filter.GetLength() == 0 || !in_escape)
        return filter;
    const talvik_wstring escape = InfoText(*in_statement.GetConnection(), SQL_SEARCH_PATTERN_ESCAPE);
    talvik_wstring escaped(filter);
    if (escape.GetLength() != 0)
        escaped.Replace(escape, escape + escape);
    escaped.Replace(talvik_wstring("%"), escape + talvik_wstring("%"));
    escaped.Replace(talvik_wstring("_"), escape + talvik_wstring("_"));
    return escaped;
}

}  // namespace ODBC
}  // namespace Talvik
