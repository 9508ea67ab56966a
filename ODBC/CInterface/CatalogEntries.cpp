// The ten catalog functions in both forms. Each is one instance of a family
// template over a per-function traits record: the export copies its
// arguments, the dispatcher converts the text once into owned strings on the
// caller's thread (so a task never reads the application's buffers and a bad
// length fails the first call), and the body lays the strings and options out
// in the function's argument order and hands them to the connection's catalog
// runner. The statement layer checks the list and chooses the metadata source.
// The ten task classes SQL<Name>Task stand here together, not in a header
// each: they are one generated family made from the one list of traits
// below, which is the single place a function is added.
#include <sql.h>
#include <sqlext.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "AsyncConfig.h"
#include "AttributeData.h"
#include "CInterfaceUtilities.h"
#include "CatalogFunctionId.h"
#include "Connection.h"
#include "Environment.h"
#include "EnvironmentAttributes.h"
#include "ODBCStringConverter.h"
#include "Platform.h"
#include "Statement.h"
#include "StatementEntryTask.h"
#include "TalvikAbort.h"
#include "Variant.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace ODBC {

namespace {

using Support::talvik_wstring;
using Support::Variant;

// Where one entry of a catalog call's argument list comes from: the text of
// that index (the catalog through AddCatalogParameter, or as it is) or the
// option of that index.
struct ArgumentSource {
    enum Kind { CATALOG, TEXT, OPTION } kind;
    uint8_t index;
};
constexpr ArgumentSource Catalog(uint8_t in_text) { return {ArgumentSource::CATALOG, in_text}; }
constexpr ArgumentSource Text(uint8_t in_text) { return {ArgumentSource::TEXT, in_text}; }
constexpr ArgumentSource Option(uint8_t in_option) { return {ArgumentSource::OPTION, in_option}; }

template <bool WIDE>
using CatalogChar = typename std::conditional<WIDE, SQLWCHAR, SQLCHAR>::type;

// Where one text argument of a record lies: its pointer and its length.
template <class P, bool WIDE>
struct TextField {
    CatalogChar<WIDE>* P::*text;
    SQLSMALLINT P::*length;
};

// The records: each export's arguments after the statement handle, named and
// ordered as the export's own, unconverted (a text's length counts bytes in
// the plain form, characters in the wide form, or is SQL_NTS). Texts() lists
// the text arguments and Options() the others, each in argument order: the
// conversion loop and the body reach them by index through these lists, so
// that one of each serves all ten functions.
#define TALVIK_CATALOG_TEXT(Name, Length) {&Self::Name, &Self::Length}

// The records of three and of four names, with no other arguments.
#define TALVIK_THREE_NAME_RECORD(Record, Name1, Name2, Name3)                                                  \
    template <bool WIDE>                                                                                     \
    struct Record {                                                                                          \
        using Self = Record;                                                                                 \
        CatalogChar<WIDE>* Name1;                                                                            \
        SQLSMALLINT NameLength1;                                                                             \
        CatalogChar<WIDE>* Name2;                                                                            \
        SQLSMALLINT NameLength2;                                                                             \
        CatalogChar<WIDE>* Name3;                                                                            \
        SQLSMALLINT NameLength3;                                                                             \
        static constexpr std::array<TextField<Self, WIDE>, 3> Texts()                                        \
        {                                                                                                    \
            return {{TALVIK_CATALOG_TEXT(Name1, NameLength1), TALVIK_CATALOG_TEXT(Name2, NameLength2),       \
                     TALVIK_CATALOG_TEXT(Name3, NameLength3)}};                                              \
        }                                                                                                    \
        static constexpr std::array<SQLUSMALLINT Self::*, 0> Options() { return {}; }                        \
    };
#define TALVIK_FOUR_NAME_RECORD(Record, Name1, Name2, Name3, Name4)                                            \
    template <bool WIDE>                                                                                     \
    struct Record {                                                                                          \
        using Self = Record;                                                                                 \
        CatalogChar<WIDE>* Name1;                                                                            \
        SQLSMALLINT NameLength1;                                                                             \
        CatalogChar<WIDE>* Name2;                                                                            \
        SQLSMALLINT NameLength2;                                                                             \
        CatalogChar<WIDE>* Name3;                                                                            \
        SQLSMALLINT NameLength3;                                                                             \
        CatalogChar<WIDE>* Name4;                                                                            \
        SQLSMALLINT NameLength4;                                                                             \
        static constexpr std::array<TextField<Self, WIDE>, 4> Texts()                                        \
        {                                                                                                    \
            return {{TALVIK_CATALOG_TEXT(Name1, NameLength1), TALVIK_CATALOG_TEXT(Name2, NameLength2),       \
                     TALVIK_CATALOG_TEXT(Name3, NameLength3), TALVIK_CATALOG_TEXT(Name4, NameLength4)}};     \
        }                                                                                                    \
        static constexpr std::array<SQLUSMALLINT Self::*, 0> Options() { return {}; }                        \
    };

// SQLTablePrivileges and SQLPrimaryKeys; SQLProcedures.
TALVIK_THREE_NAME_RECORD(TableNameParameters, CatalogName, SchemaName, TableName)
TALVIK_THREE_NAME_RECORD(ProceduresParameters, CatalogName, SchemaName, ProcName)
// SQLTables; SQLColumns and SQLColumnPrivileges; SQLProcedureColumns.
TALVIK_FOUR_NAME_RECORD(TablesParameters, CatalogName, SchemaName, TableName, TableType)
TALVIK_FOUR_NAME_RECORD(ColumnNameParameters, CatalogName, SchemaName, TableName, ColumnName)
TALVIK_FOUR_NAME_RECORD(ProcedureColumnsParameters, CatalogName, SchemaName, ProcName, ColumnName)

#undef TALVIK_THREE_NAME_RECORD
#undef TALVIK_FOUR_NAME_RECORD

template <bool WIDE>
struct ForeignKeysParameters {
    using Self = ForeignKeysParameters;
    CatalogChar<WIDE>* PKCatalogName;
    SQLSMALLINT NameLength1;
    CatalogChar<WIDE>* PKSchemaName;
    SQLSMALLINT NameLength2;
    CatalogChar<WIDE>* PKTableName;
    SQLSMALLINT NameLength3;
    CatalogChar<WIDE>* FKCatalogName;
    SQLSMALLINT NameLength4;
    CatalogChar<WIDE>* FKSchemaName;
    SQLSMALLINT NameLength5;
    CatalogChar<WIDE>* FKTableName;
    SQLSMALLINT NameLength6;
    static constexpr std::array<TextField<Self, WIDE>, 6> Texts()
    {
        return {{TALVIK_CATALOG_TEXT(PKCatalogName, NameLength1), TALVIK_CATALOG_TEXT(PKSchemaName, NameLength2),
                 TALVIK_CATALOG_TEXT(PKTableName, NameLength3), TALVIK_CATALOG_TEXT(FKCatalogName, NameLength4),
                 TALVIK_CATALOG_TEXT(FKSchemaName, NameLength5), TALVIK_CATALOG_TEXT(FKTableName, NameLength6)}};
    }
    static constexpr std::array<SQLUSMALLINT Self::*, 0> Options() { return {}; }
};

template <bool WIDE>
struct StatisticsParameters {
    using Self = StatisticsParameters;
    CatalogChar<WIDE>* CatalogName;
    SQLSMALLINT NameLength1;
    CatalogChar<WIDE>* SchemaName;
    SQLSMALLINT NameLength2;
    CatalogChar<WIDE>* TableName;
    SQLSMALLINT NameLength3;
    SQLUSMALLINT Unique;
    SQLUSMALLINT Reserved;
    static constexpr std::array<TextField<Self, WIDE>, 3> Texts()
    {
        return {{TALVIK_CATALOG_TEXT(CatalogName, NameLength1), TALVIK_CATALOG_TEXT(SchemaName, NameLength2),
                 TALVIK_CATALOG_TEXT(TableName, NameLength3)}};
    }
    static constexpr std::array<SQLUSMALLINT Self::*, 2> Options()
    {
        return {{&Self::Unique, &Self::Reserved}};
    }
};

template <bool WIDE>
struct SpecialColumnsParameters {
    using Self = SpecialColumnsParameters;
    SQLUSMALLINT IdentifierType;
    CatalogChar<WIDE>* CatalogName;
    SQLSMALLINT NameLength1;
    CatalogChar<WIDE>* SchemaName;
    SQLSMALLINT NameLength2;
    CatalogChar<WIDE>* TableName;
    SQLSMALLINT NameLength3;
    SQLUSMALLINT Scope;
    SQLUSMALLINT Nullable;
    static constexpr std::array<TextField<Self, WIDE>, 3> Texts()
    {
        return {{TALVIK_CATALOG_TEXT(CatalogName, NameLength1), TALVIK_CATALOG_TEXT(SchemaName, NameLength2),
                 TALVIK_CATALOG_TEXT(TableName, NameLength3)}};
    }
    static constexpr std::array<SQLUSMALLINT Self::*, 3> Options()
    {
        return {{&Self::IdentifierType, &Self::Scope, &Self::Nullable}};
    }
};

#undef TALVIK_CATALOG_TEXT

// The traits of one function: the SQL_API number both forms report, the
// catalog function the body asks for (whose metadata table has the same
// number), the pool slot, the class name of task log lines, the record of
// the export's arguments, the argument list (texts and options by their
// index in the record's lists), and whether a missing catalog is read as a
// search pattern under ODBC 3 (SQLTables only).
#define TALVIK_CATALOG_TRAITS(Name, Api, Id, Slot, Record, PatternByVersion, ...) \
    struct Name##Traits {                                                          \
        static constexpr uint16_t FUNCTION_ID = Api;                               \
        static constexpr CatalogFunctionId CATALOG_ID = Id;                        \
        static constexpr int ASYNC_SLOT = AsyncConfig::Slot;                       \
        static constexpr const char* TASK_NAME = "SQL" #Name "Task";               \
        template <bool WIDE>                                                       \
        using Parameters = Record<WIDE>;                                           \
        static constexpr bool CATALOG_PATTERN_BY_ODBC_VERSION = PatternByVersion;  \
        static constexpr ArgumentSource ARGUMENTS[] = {__VA_ARGS__};               \
    };

TALVIK_CATALOG_TRAITS(Tables, SQL_API_SQLTABLES, CATALOG_TABLES, SLOT_TABLES, TablesParameters, true,
                      Catalog(0), Text(1), Text(2), Text(3))
TALVIK_CATALOG_TRAITS(TablePrivileges, SQL_API_SQLTABLEPRIVILEGES, CATALOG_TABLE_PRIVILEGES,
                      SLOT_TABLE_PRIVILEGES, TableNameParameters, false, Catalog(0), Text(1), Text(2))
TALVIK_CATALOG_TRAITS(PrimaryKeys, SQL_API_SQLPRIMARYKEYS, CATALOG_PRIMARY_KEYS, SLOT_PRIMARY_KEYS,
                      TableNameParameters, false, Catalog(0), Text(1), Text(2))
TALVIK_CATALOG_TRAITS(Procedures, SQL_API_SQLPROCEDURES, CATALOG_PROCEDURES, SLOT_PROCEDURES,
                      ProceduresParameters, false, Catalog(0), Text(1), Text(2))
TALVIK_CATALOG_TRAITS(Columns, SQL_API_SQLCOLUMNS, CATALOG_COLUMNS, SLOT_COLUMNS, ColumnNameParameters, false,
                      Catalog(0), Text(1), Text(2), Text(3))
TALVIK_CATALOG_TRAITS(ColumnPrivileges, SQL_API_SQLCOLUMNPRIVILEGES, CATALOG_COLUMN_PRIVILEGES,
                      SLOT_COLUMN_PRIVILEGES, ColumnNameParameters, false, Catalog(0), Text(1), Text(2), Text(3))
TALVIK_CATALOG_TRAITS(ProcedureColumns, SQL_API_SQLPROCEDURECOLUMNS, CATALOG_PROCEDURE_COLUMNS,
                      SLOT_PROCEDURE_COLUMNS, ProcedureColumnsParameters, false, Catalog(0), Text(1), Text(2),
                      Text(3))
// Both catalogs go in as given: no filter stands in for a missing one.
TALVIK_CATALOG_TRAITS(ForeignKeys, SQL_API_SQLFOREIGNKEYS, CATALOG_FOREIGN_KEYS, SLOT_FOREIGN_KEYS,
                      ForeignKeysParameters, false, Text(0), Text(1), Text(2), Text(3), Text(4), Text(5))
// Options: Unique, Reserved.
TALVIK_CATALOG_TRAITS(Statistics, SQL_API_SQLSTATISTICS, CATALOG_STATISTICS, SLOT_STATISTICS,
                      StatisticsParameters, false, Catalog(0), Text(1), Text(2), Option(0), Option(1))
// Options: IdentifierType, Scope, Nullable.
TALVIK_CATALOG_TRAITS(SpecialColumns, SQL_API_SQLSPECIALCOLUMNS, CATALOG_SPECIAL_COLUMNS,
                      SLOT_SPECIAL_COLUMNS, SpecialColumnsParameters, false, Option(0), Catalog(0), Text(1),
                      Text(2), Option(1), Option(2))

#undef TALVIK_CATALOG_TRAITS

// For SQLTables: a missing catalog is a search pattern for ODBC 3
// applications, an ordinary argument for ODBC 2 ones.
bool MissingCatalogIsPattern(Statement& in_statement)
{
    Environment* environment = in_statement.GetConnection()->GetParentEnvironment();
    if (!environment)
        TALVIK_ABORT("Assertion Failed: %s", "environment");
    Support::AttributeData* attrData = environment->GetAttributes()->GetAttribute(SQL_ATTR_ODBC_VERSION);
    if (!attrData)
        TALVIK_ABORT("Assertion Failed: %s", "attrData");
    return attrData->GetInt32Value() != SQL_OV_ODBC2;
}

// Whether a function's argument list takes any of its record's options.
template <class Traits>
constexpr bool TakesOptions()
{
    for (const ArgumentSource& source : Traits::ARGUMENTS)
        if (ArgumentSource::OPTION == source.kind)
            return true;
    return false;
}

// What the ten task classes share. Task is the function's own class
// SQL<Name>Task<WIDE> (below), which adds the function's body Do<Name>; the
// dispatcher's synchronous road and the task's run on the pool both reach it
// through RunCatalogBody.
template <class Traits, bool WIDE, class Task>
class CatalogTask : public StatementTask<Task> {
public:
    typedef Statement HandleType;
    typedef typename Traits::template Parameters<WIDE> TaskParameters;
    static constexpr uint16_t FUNCTION_ID = Traits::FUNCTION_ID;
    static constexpr int ASYNC_SLOT = Traits::ASYNC_SLOT;
    CatalogTask(Statement* in_statement, const TaskParameters& in_parameters)
        : StatementTask<Task>(in_statement), m_parameters(in_parameters)
    {
    }
    TaskParameters m_parameters;

    static constexpr size_t TEXTS = TaskParameters::Texts().size();
    // The bodies of the functions with options (SQLStatistics,
    // SQLSpecialColumns) read the record beside the cached texts.
    static constexpr bool HAS_OPTIONS = 0 != TaskParameters::Options().size();
    static_assert(HAS_OPTIONS == TakesOptions<Traits>(), "a record's options are its argument list's");
    static constexpr bool HAS_CACHED_PARAMETERS = true;
    static constexpr const char* TASK_NAME = Traits::TASK_NAME;

    // The texts converted, in the order of the export's texts; each starts as
    // the NULL string.
    struct CachedParameters {
        talvik_wstring m_texts[TEXTS];
    };

    static Support::EncodingType GetCacheEncoding(Statement& in_statement)
    {
        return in_statement.GetConnection()->GetAppCharEncoding();
    }

    // A null text stays NULL whatever its length; a length of 0 gives the
    // empty string; the wide form ends a text at its first NUL. A negative
    // length other than SQL_NTS throws HY090 "InvalidStrOrBuffLen", a text
    // not valid in its encoding 22018 "InvalidTextInEncoding" (the server
    // would be asked for a name with U+FFFD in its place); the texts after
    // it are not read.
    static void CacheParameters(const TaskParameters& in_parameters, Support::EncodingType in_encoding,
                                CachedParameters& out_cached)
    {
        Support::IODBCStringConverter* converter = Support::Platform::s_platform->GetODBCStringConverter();
        constexpr auto fields = TaskParameters::Texts();
        for (size_t i = 0; i < TEXTS; ++i) {
            CatalogChar<WIDE>* const text = in_parameters.*(fields[i].text);
            const SQLSMALLINT length = in_parameters.*(fields[i].length);
            if constexpr (WIDE) {
                CInterfaceUtilities::CheckSQLWCHARText(text, length, true);
                converter->ConvertSQLWCHARCharsToWString(text, length, false, out_cached.m_texts[i], false);
            } else {
                CInterfaceUtilities::CheckSQLCHARText(text, length, in_encoding);
                converter->ConvertSQLCHARCharsToWString(text, in_encoding, length, false, out_cached.m_texts[i]);
            }
        }
    }

    // The function's body, on both roads: Do<Name> given the statement, the
    // record when the function has options, and the cached texts.
    static SQLRETURN RunCatalogBody(Statement& io_statement, const TaskParameters& in_parameters,
                                    const CachedParameters& in_cached)
    {
        if constexpr (HAS_OPTIONS)
            return Task::BODY(io_statement, in_parameters, in_cached);
        else
            return Task::BODY(io_statement, in_cached);
    }

    // On the pool: the task's own strings, and the options of its own copy.
    SQLRETURN RunBody() { return RunCatalogBody(*this->m_handle, m_parameters, m_cachedParameters); }

    CachedParameters m_cachedParameters;

protected:
    // What every body does, laid out by the function's traits: the argument
    // list in the function's order, then the connection's catalog runner. The
    // catalog filter, the metadata-id attribute and the ODBC version are read
    // here, when the call runs. in_parameters is null for a function without
    // options.
    static SQLRETURN CallCatalogFunction(Statement& io_statement, const TaskParameters* in_parameters,
                                         const CachedParameters& in_cached)
    {
        (void)in_parameters;
        std::vector<Variant> arguments;
        arguments.reserve(sizeof(Traits::ARGUMENTS) / sizeof(Traits::ARGUMENTS[0]));
        for (const ArgumentSource& source : Traits::ARGUMENTS) {
            switch (source.kind) {
            case ArgumentSource::CATALOG: {
                const talvik_wstring& catalog = in_cached.m_texts[source.index];
                const bool catalogIsPattern = Traits::CATALOG_PATTERN_BY_ODBC_VERSION &&
                                              catalog.IsNull() && MissingCatalogIsPattern(io_statement);
                CInterfaceUtilities::AddCatalogParameter(static_cast<DSI::DSIMetadataTableID>(Traits::CATALOG_ID),
                                                         io_statement, catalog, catalogIsPattern, arguments);
                break;
            }
            case ArgumentSource::TEXT:
                arguments.push_back(Variant(in_cached.m_texts[source.index]));
                break;
            case ArgumentSource::OPTION:
                if constexpr (HAS_OPTIONS)
                    arguments.push_back(Variant(
                        static_cast<unsigned short>(in_parameters->*(TaskParameters::Options()[source.index]))));
                break;
            }
        }
        Connection* connection = io_statement.GetConnection();
        if (!connection)
            TALVIK_ABORT("Assertion Failed: %s", "connection");
        return connection->ExecuteCatalogFunction(&io_statement, Traits::CATALOG_ID, arguments);
    }
};

// The task class SQL<Name>Task<WIDE> of one function and its body Do<Name>.
#define TALVIK_CATALOG_TASK(Name)                                                                          \
    template <bool WIDE>                                                                                   \
    class SQL##Name##Task final : public CatalogTask<Name##Traits, WIDE, SQL##Name##Task<WIDE>> {          \
        typedef CatalogTask<Name##Traits, WIDE, SQL##Name##Task<WIDE>> Base;                               \
                                                                                                           \
    public:                                                                                                \
        using Base::Base;                                                                                  \
        static SQLRETURN Do##Name(Statement& io_statement, const typename Base::CachedParameters& in_cached) \
        {                                                                                                  \
            return Base::CallCatalogFunction(io_statement, nullptr, in_cached);                            \
        }                                                                                                  \
        static constexpr auto BODY = &Do##Name;                                                            \
    };
#define TALVIK_CATALOG_TASK_WITH_OPTIONS(Name)                                                             \
    template <bool WIDE>                                                                                   \
    class SQL##Name##Task final : public CatalogTask<Name##Traits, WIDE, SQL##Name##Task<WIDE>> {          \
        typedef CatalogTask<Name##Traits, WIDE, SQL##Name##Task<WIDE>> Base;                               \
                                                                                                           \
    public:                                                                                                \
        using Base::Base;                                                                                  \
        static SQLRETURN Do##Name(Statement& io_statement, const typename Base::TaskParameters& in_parameters, \
                                  const typename Base::CachedParameters& in_cached)                         \
        {                                                                                                  \
            return Base::CallCatalogFunction(io_statement, &in_parameters, in_cached);                     \
        }                                                                                                  \
        static constexpr auto BODY = &Do##Name;                                                            \
    };

TALVIK_CATALOG_TASK(Tables)
TALVIK_CATALOG_TASK(TablePrivileges)
TALVIK_CATALOG_TASK(PrimaryKeys)
TALVIK_CATALOG_TASK(Procedures)
TALVIK_CATALOG_TASK(Columns)
TALVIK_CATALOG_TASK(ColumnPrivileges)
TALVIK_CATALOG_TASK(ProcedureColumns)
TALVIK_CATALOG_TASK(ForeignKeys)
TALVIK_CATALOG_TASK_WITH_OPTIONS(Statistics)
TALVIK_CATALOG_TASK_WITH_OPTIONS(SpecialColumns)

#undef TALVIK_CATALOG_TASK
#undef TALVIK_CATALOG_TASK_WITH_OPTIONS

}  // namespace

}  // namespace ODBC
}  // namespace Talvik

using namespace Talvik::ODBC;

// The four functions whose arguments are three names.
#define TALVIK_THREE_NAME_EXPORT(Export, Dispatch, Task, Char)                                              \
    TALVIK_EXPORT SQLRETURN SQL_API Export(SQLHSTMT StatementHandle, Char* Name1, SQLSMALLINT NameLength1,    \
                                           Char* Name2, SQLSMALLINT NameLength2, Char* Name3,                \
                                           SQLSMALLINT NameLength3)                                          \
    {                                                                                                       \
        Task::TaskParameters p{Name1, NameLength1, Name2, NameLength2, Name3, NameLength3};                 \
        return DispatchStatementTask<Task>(#Export, StatementHandle, p, Dispatch);                             \
    }
// The four whose arguments are four names.
#define TALVIK_FOUR_NAME_EXPORT(Export, Dispatch, Task, Char)                                               \
    TALVIK_EXPORT SQLRETURN SQL_API Export(SQLHSTMT StatementHandle, Char* Name1, SQLSMALLINT NameLength1,    \
                                           Char* Name2, SQLSMALLINT NameLength2, Char* Name3,                \
                                           SQLSMALLINT NameLength3, Char* Name4, SQLSMALLINT NameLength4)    \
    {                                                                                                       \
        Task::TaskParameters p{Name1, NameLength1, Name2, NameLength2,                                      \
                               Name3, NameLength3, Name4, NameLength4};                                     \
        return DispatchStatementTask<Task>(#Export, StatementHandle, p, Dispatch);                             \
    }

TALVIK_FOUR_NAME_EXPORT(SQLTables, "SQLTables", SQLTablesTask<false>, SQLCHAR)
TALVIK_FOUR_NAME_EXPORT(SQLTablesW, "SQLTablesW", SQLTablesTask<true>, SQLWCHAR)
TALVIK_THREE_NAME_EXPORT(SQLTablePrivileges, "SQLTablePrivileges", SQLTablePrivilegesTask<false>, SQLCHAR)
TALVIK_THREE_NAME_EXPORT(SQLTablePrivilegesW, "SQLTablePrivilegesW", SQLTablePrivilegesTask<true>, SQLWCHAR)
TALVIK_THREE_NAME_EXPORT(SQLPrimaryKeys, "SQLPrimaryKeys", SQLPrimaryKeysTask<false>, SQLCHAR)
TALVIK_THREE_NAME_EXPORT(SQLPrimaryKeysW, "SQLPrimaryKeysW", SQLPrimaryKeysTask<true>, SQLWCHAR)
TALVIK_THREE_NAME_EXPORT(SQLProcedures, "SQLProcedures", SQLProceduresTask<false>, SQLCHAR)
TALVIK_THREE_NAME_EXPORT(SQLProceduresW, "SQLProceduresW", SQLProceduresTask<true>, SQLWCHAR)
TALVIK_FOUR_NAME_EXPORT(SQLColumns, "SQLColumns", SQLColumnsTask<false>, SQLCHAR)
TALVIK_FOUR_NAME_EXPORT(SQLColumnsW, "SQLColumns", SQLColumnsTask<true>, SQLWCHAR)
TALVIK_FOUR_NAME_EXPORT(SQLColumnPrivileges, "SQLColumnPrivileges", SQLColumnPrivilegesTask<false>, SQLCHAR)
TALVIK_FOUR_NAME_EXPORT(SQLColumnPrivilegesW, "SQLColumnPrivilegesW", SQLColumnPrivilegesTask<true>, SQLWCHAR)
TALVIK_FOUR_NAME_EXPORT(SQLProcedureColumns, "SQLProcedureColumns", SQLProcedureColumnsTask<false>, SQLCHAR)
TALVIK_FOUR_NAME_EXPORT(SQLProcedureColumnsW, "SQLProcedureColumnsW", SQLProcedureColumnsTask<true>, SQLWCHAR)

#undef TALVIK_THREE_NAME_EXPORT
#undef TALVIK_FOUR_NAME_EXPORT

namespace {

template <class Char>
SQLRETURN ForeignKeys(const char* in_exportName, SQLHSTMT in_handle, Char* in_pkCatalog, SQLSMALLINT in_length1,
                      Char* in_pkSchema, SQLSMALLINT in_length2, Char* in_pkTable, SQLSMALLINT in_length3,
                      Char* in_fkCatalog, SQLSMALLINT in_length4, Char* in_fkSchema, SQLSMALLINT in_length5,
                      Char* in_fkTable, SQLSMALLINT in_length6)
{
    typedef SQLForeignKeysTask<std::is_same<Char, SQLWCHAR>::value> Task;
    typename Task::TaskParameters p{in_pkCatalog, in_length1, in_pkSchema, in_length2, in_pkTable, in_length3,
                                    in_fkCatalog, in_length4, in_fkSchema, in_length5, in_fkTable, in_length6};
    return DispatchStatementTask<Task>(in_exportName, in_handle, p);
}

template <class Char>
SQLRETURN Statistics(const char* in_exportName, SQLHSTMT in_handle, Char* in_catalog, SQLSMALLINT in_length1,
                     Char* in_schema, SQLSMALLINT in_length2, Char* in_table, SQLSMALLINT in_length3,
                     SQLUSMALLINT in_unique, SQLUSMALLINT in_reserved)
{
    typedef SQLStatisticsTask<std::is_same<Char, SQLWCHAR>::value> Task;
    typename Task::TaskParameters p{in_catalog, in_length1, in_schema, in_length2, in_table, in_length3,
                                    in_unique, in_reserved};
    return DispatchStatementTask<Task>(in_exportName, in_handle, p);
}

template <class Char>
SQLRETURN SpecialColumns(const char* in_exportName, SQLHSTMT in_handle, SQLUSMALLINT in_identifierType,
                         Char* in_catalog, SQLSMALLINT in_length1, Char* in_schema, SQLSMALLINT in_length2,
                         Char* in_table, SQLSMALLINT in_length3, SQLUSMALLINT in_scope, SQLUSMALLINT in_nullable)
{
    typedef SQLSpecialColumnsTask<std::is_same<Char, SQLWCHAR>::value> Task;
    typename Task::TaskParameters p{in_identifierType, in_catalog, in_length1, in_schema, in_length2,
                                    in_table, in_length3, in_scope, in_nullable};
    return DispatchStatementTask<Task>(in_exportName, in_handle, p, "SQLSpecialColumns");
}

}  // namespace

TALVIK_EXPORT SQLRETURN SQL_API SQLForeignKeys(SQLHSTMT StatementHandle, SQLCHAR* PKCatalogName,
                                               SQLSMALLINT NameLength1, SQLCHAR* PKSchemaName,
                                               SQLSMALLINT NameLength2, SQLCHAR* PKTableName,
                                               SQLSMALLINT NameLength3, SQLCHAR* FKCatalogName,
                                               SQLSMALLINT NameLength4, SQLCHAR* FKSchemaName,
                                               SQLSMALLINT NameLength5, SQLCHAR* FKTableName, SQLSMALLINT NameLength6)
{
    return ForeignKeys("SQLForeignKeys", StatementHandle, PKCatalogName, NameLength1, PKSchemaName, NameLength2,
                       PKTableName, NameLength3, FKCatalogName, NameLength4, FKSchemaName, NameLength5, FKTableName,
                       NameLength6);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLForeignKeysW(SQLHSTMT StatementHandle, SQLWCHAR* PKCatalogName,
                                                SQLSMALLINT NameLength1, SQLWCHAR* PKSchemaName,
                                                SQLSMALLINT NameLength2, SQLWCHAR* PKTableName,
                                                SQLSMALLINT NameLength3, SQLWCHAR* FKCatalogName,
                                                SQLSMALLINT NameLength4, SQLWCHAR* FKSchemaName,
                                                SQLSMALLINT NameLength5, SQLWCHAR* FKTableName,
                                                SQLSMALLINT NameLength6)
{
    return ForeignKeys("SQLForeignKeysW", StatementHandle, PKCatalogName, NameLength1, PKSchemaName, NameLength2,
                       PKTableName, NameLength3, FKCatalogName, NameLength4, FKSchemaName, NameLength5, FKTableName,
                       NameLength6);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLStatistics(SQLHSTMT StatementHandle, SQLCHAR* CatalogName,
                                              SQLSMALLINT NameLength1, SQLCHAR* SchemaName, SQLSMALLINT NameLength2,
                                              SQLCHAR* TableName, SQLSMALLINT NameLength3, SQLUSMALLINT Unique,
                                              SQLUSMALLINT Reserved)
{
    return Statistics("SQLStatistics", StatementHandle, CatalogName, NameLength1, SchemaName, NameLength2,
                      TableName, NameLength3, Unique, Reserved);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLStatisticsW(SQLHSTMT StatementHandle, SQLWCHAR* CatalogName,
                                               SQLSMALLINT NameLength1, SQLWCHAR* SchemaName,
                                               SQLSMALLINT NameLength2, SQLWCHAR* TableName,
                                               SQLSMALLINT NameLength3, SQLUSMALLINT Unique, SQLUSMALLINT Reserved)
{
    return Statistics("SQLStatisticsW", StatementHandle, CatalogName, NameLength1, SchemaName, NameLength2,
                      TableName, NameLength3, Unique, Reserved);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLSpecialColumns(SQLHSTMT StatementHandle, SQLUSMALLINT IdentifierType,
                                                  SQLCHAR* CatalogName, SQLSMALLINT NameLength1,
                                                  SQLCHAR* SchemaName, SQLSMALLINT NameLength2, SQLCHAR* TableName,
                                                  SQLSMALLINT NameLength3, SQLUSMALLINT Scope,
                                                  SQLUSMALLINT Nullable)
{
    return SpecialColumns("SQLSpecialColumns", StatementHandle, IdentifierType, CatalogName, NameLength1,
                          SchemaName, NameLength2, TableName, NameLength3, Scope, Nullable);
}

TALVIK_EXPORT SQLRETURN SQL_API SQLSpecialColumnsW(SQLHSTMT StatementHandle, SQLUSMALLINT IdentifierType,
                                                   SQLWCHAR* CatalogName, SQLSMALLINT NameLength1,
                                                   SQLWCHAR* SchemaName, SQLSMALLINT NameLength2,
                                                   SQLWCHAR* TableName, SQLSMALLINT NameLength3, SQLUSMALLINT Scope,
                                                   SQLUSMALLINT Nullable)
{
    return SpecialColumns("SQLSpecialColumnsW", StatementHandle, IdentifierType, CatalogName, NameLength1,
                          SchemaName, NameLength2, TableName, NameLength3, Scope, Nullable);
}
