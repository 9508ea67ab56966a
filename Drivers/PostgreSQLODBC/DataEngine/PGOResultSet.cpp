// Result set construction, column typing and row counts.
#include "PGOResultSet.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdlib>

#include "DSIDriverSingleton.h"
#include "DSIResultSetColumn.h"
#include "DSIResults.h"
#include "ErrorException.h"
#include "IDriver.h"
#include "IMessageSource.h"
#include "ILogger.h"
#include "PGOClient.h"
#include "PGOColumnCache.h"
#include "PGOResultColumn.h"
#include "PGOResults.h"
#include "PGOSettings.h"
#include "SingletonWrapperT.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "TalvikThrow.h"

using Talvik::DSI::DSIColumnMetadata;
using Talvik::Support::AutoPtr;
using Talvik::Support::SqlTypeMetadata;
using Talvik::Support::SqlTypeMetadataFactory;
using Talvik::Support::TDW_BUFFER_ATTACHED;
using Talvik::Support::TDW_BUFFER_OWNED;
using Talvik::Support::talvik_wstring;

namespace Talvik {
namespace PostgreSQLODBC {

namespace {

const char* const FILE_NAME = "PGOResultSet.cpp";
const char* const NAMESPACE = "Talvik::PostgreSQLODBC";
const char* const CLASS_NAME = "PGOResultSet";
// Row counts are held in a signed 32-bit field and stop at this value instead of wrapping;
// AddRowCount also takes it as the sign that the count is already full.
const int32_t MAX_ROW_COUNT = 2147483647;

// A null pointer gives an empty string; building a std::string straight from null would be
// undefined behaviour.
talvik_wstring FromUtf8(const char* in_text)
{
    talvik_wstring text;
    text.SetFromUTF8(in_text ? std::string(in_text) : std::string());
    return text;
}

SqlTypeMetadataFactory& MetadataFactory()
{
    return *Support::SingletonWrapperT<SqlTypeMetadataFactory>::GetInstance();
}

// The OIDs typed as character data with the type modifier as length
// (MaxVarchar when there is none), with their type names.
struct NamedOid {
    uint32_t oid;
    const char* name;
};
// For these types the modifier is used as the length unchanged, unlike bpchar and varchar, where 4
// is taken off first. The lookup scans from the front, so the order of the entries does not
// matter.
const NamedOid MODIFIER_CHARACTER_TYPES[] = {
    {22, "int2vector"},  {24, "regproc"},        {27, "tid"},          {29, "cid"},
    {30, "oidvector"},   {32, "pgddlcommand"},   {114, "json"},        {142, "xml"},
    {194, "pg_node_tree"}, {600, "point"},       {601, "lseg"},        {602, "path"},
    {603, "box"},        {604, "polygon"},       {628, "line"},        {703, "reltime"},
    {704, "tinterval"},  {718, "circle"},        {774, "macaddr8"},    {1002, "_char"},
    {1005, "_int2"},     {1007, "_int4"},        {1009, "_text"},      {1021, "_float4"},
    {1028, "_oid"},      {1033, "aclitem"},      {1034, "_aclitem"},   {1263, "cstringarray"},
    {1560, "bit"},       {1562, "varbit"},       {1790, "refcursor"},  {2202, "regprocedure"},
    {2203, "regoper"},   {2204, "regoperator"},  {2205, "regclass"},   {2206, "regtype"},
    {2211, "regtypearray"}, {2275, "cstring"},   {2277, "anyarray"},   {2970, "txid_snapshot"},
    {3220, "pg_lsn"},    {3361, "pgndistinct"},  {3402, "pgdependencies"}, {3614, "tsvector"},
    {3615, "tsquery"},   {3642, "gtsvector"},    {3734, "regconfig"},  {3769, "regdictionary"},
    {3802, "jsonb"},     {3831, "anyrange"},     {3904, "int4range"},  {3906, "numrange"},
    {3908, "tsrange"},   {3910, "tstzrange"},    {3912, "daterange"},  {3926, "int8range"},
    {4089, "regnamespace"}, {4096, "regrole"},
};

const char* ModifierCharacterTypeName(uint32_t in_oid)
{
    for (const NamedOid& n : MODIFIER_CHARACTER_TYPES)
        if (n.oid == in_oid)
            return n.name;
    // Null sends TypeColumns to its last resort: type name "unknown" with the MaxVarchar length.
    return nullptr;
}

// A failure met while reading a later result: the results before it read
// normally; reaching it raises the stored error.
class PGOErrorResult : public DSI::DSISimpleRowCountResult {
public:
    // The server's SQLSTATE, when the error has one, travels with the state key.
    PGOErrorResult(Support::DiagState in_state, const Support::SQLState& in_sqlState,
                   int in_nativeError, const talvik_wstring& in_text)
        : DSI::DSISimpleRowCountResult(~0ull, false),
          m_state(in_state),
          m_sqlState(in_sqlState),
          m_nativeError(in_nativeError),
          m_text(in_text)
    {
    }
    using DSI::DSISimpleRowCountResult::RetrieveData;
    // The overrides need no return value because Raise is noreturn. The using declarations keep
    // the base class's other overloads visible, which an override of the same name would otherwise
    // hide.
    bool RetrieveData(uint16_t, Support::SqlData*, int32_t, int32_t) override { Raise(); }
    DSI::DSIResultType GetResultType() override { Raise(); }
    using DSI::DSISimpleRowCountResult::GetRowCount;
    bool GetRowCount(uint64_t&) override { Raise(); }
    DSI::IColumns* GetSelectColumns() override { Raise(); }

private:
    [[noreturn]] void Raise() const
    {
        // A SQLSTATE sent by the server is passed on with the error; without one the state key
        // alone decides what the application sees.
        if (m_sqlState.IsSet())
            TALVIK_THROW(Support::ErrorException(m_state, m_sqlState, m_nativeError, m_text, -1, -1));
        TALVIK_THROW(Support::ErrorException(true, m_state, m_nativeError, m_text, -1, -1));
    }
    Support::DiagState m_state;
    Support::SQLState m_sqlState;
    int m_nativeError;
    talvik_wstring m_text;
};

}  // namespace

// Sorts the libpq result into rows or a row count and types its columns. m_rowCount starts at -1,
// meaning unknown, and m_resultType starts as RESULT_SET, so the branches below set just what
// differs from that.
PGOResultSet::PGOResultSet(PGOClient& in_client, pg_result* in_result,
                           Support::ILogger* in_logger, bool in_isDescribeResult,
                           bool in_isODBC3, int in_executionNumber, uint32_t in_maxRows)
    // The columns' room comes with them from the cache, or grows as they are typed.
    : m_columns(true, 0),
      m_log(in_logger),
      m_result(in_result),
      m_rowIter(nullptr),
      m_currentRow(nullptr),
      m_owningResults(nullptr),
      m_client(&in_client),
      m_rowCount(-1),
      m_currentRowIndex(0),
      m_movedCount(0),
      m_nextRowIndex(0),
      m_bulkRows(0),
      m_resultType(DSI::RESULT_SET),
      m_maxRows(in_maxRows),
      m_statementHandle(0),
      m_hasLongBinaryColumn(false),
      m_isDescribeResult(in_isDescribeResult),
      m_hasRows(false),
      m_isMoved(false),
      m_isStreaming(false),
      m_resultsFinished(false),
      m_hasPendingResultSet(false),
      m_isClosed(false),
      m_isCursorBlocks(false),
      // A description is handed over with its result set.
      m_ownsResult(in_isDescribeResult),
      m_isODBC3(in_isODBC3),
      m_nullExtends(false),
      m_executionNumber(in_executionNumber)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "PGOResultSet");
    if (m_isDescribeResult) {
        // The error check comes before the fields are counted, since an error result has none and
        // would otherwise pass for a statement that returns no rows.
        m_client->CheckForErrorResult();
        if (PQnfields(m_result) > 0)
            InitializeColumns();
        else
            m_resultType = DSI::ROW_COUNT;
        return;
    }
    switch (PQresultStatus(m_result)) {
    case PGRES_TUPLES_OK:
        // In single-row mode libpq ends the rows with an empty PGRES_TUPLES_OK result. Its tuple
        // count of 0 says nothing about the rows already delivered, so the count stays -1 and
        // m_hasRows stays false.
        if (m_client->GetSettings().m_singleRowMode) {
            // The terminating result of a single-row query.
            InitializeColumns();
            return;
        }
        m_rowCount = PQntuples(m_result);
        m_hasRows = m_rowCount > 0;
        InitializeColumns();
        return;
    // One row has arrived and more may follow, so there are rows but the count stays unknown.
    case PGRES_SINGLE_TUPLE:
        m_hasRows = true;
        InitializeColumns();
        return;
    case PGRES_BAD_RESPONSE:
    case PGRES_NONFATAL_ERROR:
    case PGRES_FATAL_ERROR:
        InitializeColumns();
        return;
    default: {
        m_resultType = DSI::ROW_COUNT;
        // PQcmdTuples gives an empty string for commands that affect no rows by nature, such as
        // CREATE TABLE, and the count then stays -1. An UPDATE that matched nothing gives "0",
        // which is a real count of 0. A text of "3000000000" is stored as 2147483647.
        const char* tuples = PQcmdTuples(m_result);
        if (tuples && *tuples) {
            const unsigned long long count = std::strtoull(tuples, nullptr, 10);
            m_rowCount = count > static_cast<unsigned long long>(MAX_ROW_COUNT)
                             ? MAX_ROW_COUNT
                             : static_cast<int32_t>(count);
        }
        return;
    }
    }
}

// Hands the typed columns and the room of the lists back to the session's column cache, so that a
// later result with the same description need not type them again. Without a shape (no fields, or
// names changed to upper case) the columns go with the result instead.
PGOResultSet::~PGOResultSet()
{
    // Freed last, after the columns are given back.
    struct OwnedResult {
        // Declared first so that it is destroyed last among the locals, on the early return too.
        // PQclear ignores null, so a result that is not owned is left alone.
        pg_result* m_result;
        ~OwnedResult() { PQclear(m_result); }
    } owned{m_ownsResult ? m_result : nullptr};
    if (!m_shape || !m_columnCache) {
        m_bulk.reset();
        return;
    }
    KeepBulkStateWithShape();
    m_bulk.reset();
    // The columns outlive this result in the cache. A pointer left here would make a later
    // ResolveOrigin call into a destroyed object.
    for (PGOResultColumn* column : m_resultColumns)
        column->SetOriginSource(nullptr);
    // A destructor is noexcept by default, so an exception leaving it would end the process.
    // Losing a cache entry is the smaller cost.
    try {
        // The shape takes the columns and the room of the result's lists.
        for (DSI::IColumn* column : m_shape->m_columns)
            delete column;
        m_shape->m_columns.clear();
        m_columns.SwapColumns(m_shape->m_columns);
        // Cleared before the swap, so the shape gets the vector's capacity but no pointers;
        // AdoptShape fills the list again from the columns themselves.
        m_resultColumns.clear();
        m_shape->m_resultColumns.swap(m_resultColumns);
        // The holder types found stay: the next result of the shape fills
        // the same kinds of holders, and a lookup checks the type it knows.
        m_shape->m_charHolders.swap(m_charHolders);
        m_dataNeededColumns.clear();
        m_shape->m_dataNeeded.swap(m_dataNeededColumns);
        m_shape->m_columnMetadata.swap(m_columnMetadata);
        m_shape->m_columnTypes.swap(m_columnTypes);
        m_shape->m_columnFormats.swap(m_columnFormats);
        m_shape->m_columnOids.swap(m_columnOids);
        m_shape->m_hasLongBinaryColumn = m_hasLongBinaryColumn;
        m_columnCache->Give(std::move(m_shape));
    } catch (...) {
        // The columns not yet taken out go with the result.
    }
}

// Reads on through the execution's later results and appends them to the owning results. Row
// counts are passed over until a result with rows is found, the results end, or an error comes.
// For "INSERT; SELECT" still to be read, the loop adds the INSERT's count, then adds the SELECT's
// result and stops there.
void PGOResultSet::NextResultSet()
{
    try {
        // Each later result keeps the server's notices that came before it,
        // for the SQLMoreResults that reaches it.
        std::vector<std::string> notices;
        IPGOResultSet* next = m_client->GetLaterResult(m_executionNumber, notices);
        while (next) {
            PGOResultSet* set = static_cast<PGOResultSet*>(next);
            // Read before the branch below, which deletes the set when there is no owner.
            const bool rows = set->GetResultType() == DSI::RESULT_SET;
            if (m_owningResults) {
                m_owningResults->AddResultSet(set);
                set->SetOwningResults(m_owningResults);
                m_owningResults->KeepNotices(set, notices);
            } else {
                // With no owner there is no list to keep the set in, so it is freed here, but its
                // notices are still posted.
                delete set;
                m_client->PostNotices(notices);
            }
            // The vector is reused for the next call; without this, one result's notices would be
            // reported again with the next.
            notices.clear();
            if (rows) {
                // Waits in the list for the next SQLMoreResults; the execution goes on.
                m_hasPendingResultSet = true;
                m_resultsFinished = true;
                // Returns without EndExecution, because the waiting result still belongs to a
                // running execution.
                return;
            }
            next = m_client->GetLaterResult(m_executionNumber, notices);
        }
    } catch (Support::ErrorException& e) {
        // The error is queued behind the results already added, so the application can read those
        // first and meets the error when it gets that far.
        if (m_owningResults)
            AddDeferredError(*m_owningResults, e, m_log);
    }
    // Reached when the results have run out or failed. The execution is ended here unless a result
    // set found earlier is still pending.
    m_resultsFinished = true;
    if (!m_hasPendingResultSet)
        EndExecution();
}

void PGOResultSet::EndExecution()
{
    // With an owner the end goes through it, so that its own state changes as well; otherwise the
    // client is told directly, by execution number.
    if (m_owningResults)
        m_owningResults->EndExecution(*m_client);
    else
        m_client->FinishExecution(m_executionNumber);
}

// Turns a caught exception into a PGOErrorResult at the end of the list. The native code and the
// message text are worked out now and stored as plain values, so that raising the error later
// needs neither the exception nor the message source.
void PGOResultSet::AddDeferredError(PGOResults& io_results, Support::ErrorException& in_error,
                                    Support::ILogger* in_log)
{
    DSI::IDriver* driver = DSI::DSIDriverSingleton::GetDSIDriver();
    Support::SharedPtr<Support::IMessageSource> source;
    if (driver)
        source = driver->GetMessageSource();
    // Without a logger there is no locale to ask for, so "en-US" is used. The message source
    // likewise stays empty when there is no driver.
    const std::string locale = in_log ? in_log->GetLocale() : std::string("en-US");
    const int native = in_error.GetNativeErrorCode(source, locale);
    const talvik_wstring text = in_error.GetMessageText(source, locale);
    io_results.AddOtherResult(
        new PGOErrorResult(in_error.GetStateKey(), in_error.GetCustomState(), native, text));
    // Nothing follows a failed statement.
    io_results.SetExecutionFinished();
}

DSI::IColumns* PGOResultSet::GetSelectColumns() { return &m_columns; }

DSI::DSIResultType PGOResultSet::GetResultType()
{
    return static_cast<DSI::DSIResultType>(m_resultType);
}

// A description has no count even though it may have columns, and -1 marks a count not known, as
// for rows read one at a time.
bool PGOResultSet::HasRowCount() { return !m_isDescribeResult && m_rowCount != -1; }

bool PGOResultSet::GetRowCount(uint64_t& out_count)
{
    // Widened through int64_t, so the unknown count -1 becomes the highest 64-bit value, the same
    // ~0 that PGOErrorResult starts with. The return value tells whether the number may be used.
    out_count = static_cast<uint64_t>(static_cast<int64_t>(m_rowCount));
    return HasRowCount();
}

void PGOResultSet::AddRowCount(uint64_t in_rowCount)
{
    // A full count stays full, whatever is added.
    if (m_rowCount == MAX_ROW_COUNT)
        return;
    const int32_t added = in_rowCount > static_cast<uint64_t>(MAX_ROW_COUNT)
                              ? MAX_ROW_COUNT
                              : static_cast<int32_t>(in_rowCount);
    // An unknown count is replaced rather than added to, since -1 + 5 would give 4. A capped
    // addition fills the count at once.
    if (m_rowCount == -1 || added == MAX_ROW_COUNT) {
        m_rowCount = added;
        return;
    }
    // Summed in 64 bits because two 32-bit counts can overflow: 2147483000 + 1000 is 2147484000,
    // which is stored as 2147483647.
    const int64_t sum = static_cast<int64_t>(m_rowCount) + added;
    m_rowCount = sum > MAX_ROW_COUNT ? MAX_ROW_COUNT : static_cast<int32_t>(sum);
}

// libpq fills in the parameter count and types for the description of a prepared statement; for
// other results it reports none. PQparamtype counts from 0.
int PGOResultSet::GetInputParamNum() { return PQnparams(m_result); }

Oid PGOResultSet::GetParamOid(int in_index) { return PQparamtype(m_result, in_index); }

void PGOResultSet::ConvertColumnNamesToUpperCase()
{
    // Columns changed after typing are no longer those of their row description.
    m_shape.reset();
    // The pointers are borrowed from the columns in m_columns, so the change is seen through the
    // columns themselves.
    for (DSIColumnMetadata* metadata : m_columnMetadata) {
        metadata->m_name.ToUpper(talvik_wstring::LOCALE_DEFAULT);
        metadata->m_label.ToUpper(talvik_wstring::LOCALE_DEFAULT);
    }
}

void PGOResultSet::SetStatementHandle(uint32_t in_handle)
{
    m_statementHandle = in_handle;
    TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "SetStatementHandle", "%d",
                     static_cast<int>(in_handle));
}

// Chooses the SQL type from the length first and the OID second. With MaxVarchar at 255, char(300)
// becomes a long type although it is bpchar, char(10) a fixed CHAR and varchar(255) a VARCHAR, as
// the limit itself is not exceeded. UseUnicode picks the wide form of each.
SqlTypeMetadata* PGOResultSet::CreateCharacterMetaData(uint32_t in_oid, int in_length)
{
    const PGOSettings& settings = m_client->GetSettings();
    int16_t type;
    if (settings.m_maxVarchar < in_length)
        type = settings.m_useUnicode ? SQL_WLONGVARCHAR : SQL_LONGVARCHAR;
    else if (in_oid == 18 || in_oid == 1042)
        type = settings.m_useUnicode ? SQL_WCHAR : SQL_CHAR;
    else
        type = settings.m_useUnicode ? SQL_WVARCHAR : SQL_VARCHAR;
    return MetadataFactory().CreateNewSqlTypeMetadata(type, true, TDW_BUFFER_ATTACHED);
}

// Gets the columns from the session's cache when a result with the same description was typed
// before, and types them otherwise.
void PGOResultSet::InitializeColumns()
{
    const bool extended = m_client->GetExtendedProtocolVersion() >= 1;
    // A result without fields bypasses the cache. m_shape stays null, which the destructor takes
    // as nothing to give back.
    if (PQnfields(m_result) <= 0) {
        TypeColumns(extended);
        return;
    }
    // Typing reads the row description, the session's settings and catalog
    // facts and the ODBC version; the settings stay for the session.
    const uint64_t generation = m_client->GetColumnMetadataGeneration();
    // Must be set before the columns are typed, because FillColumnOrigin uses it to decide
    // nullability. It is also part of what a cached shape is matched on, so columns typed for one
    // case are not reused for the other.
    m_nullExtends = !extended && m_client->MayNullExtend(m_executionNumber);
    m_columnCache = m_client->GetColumnCache();
    // Everything passed here changes how columns are typed. A new input to TypeColumns that can
    // vary within a session has to join this match, or stale columns would be reused.
    m_shape = m_columnCache->Take(m_result, extended, m_isODBC3, generation, m_nullExtends);
    if (m_shape) {
        AdoptShape();
        return;
    }
    TypeColumns(extended);
    // The new shape records just the description for now. The columns stay in this result and move
    // into the shape in the destructor.
    std::unique_ptr<PGOColumnShape> shape(new PGOColumnShape());
    shape->Describe(m_result, extended, m_isODBC3, generation, m_nullExtends);
    m_shape = std::move(shape);
}

// Undoes what the destructor did for an earlier result: columns, metadata pointers and per-column
// lists move from the shape into this result, so nothing is typed or allocated again for them.
void PGOResultSet::AdoptShape()
{
    // The list owns the columns from here; the shape keeps the list's room.
    m_columns.SwapColumns(m_shape->m_columns);
    m_resultColumns.swap(m_shape->m_resultColumns);
    m_charHolders.swap(m_shape->m_charHolders);
    m_dataNeededColumns.swap(m_shape->m_dataNeeded);
    const uint16_t count = m_columns.GetColumnCount();
    m_resultColumns.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        // Every column of a shape was typed here.
        PGOResultColumn* made = static_cast<PGOResultColumn*>(m_columns.GetColumn(i));
        // The columns came from the cache without a source. Unless it is set, ResolveOrigin would
        // do nothing and a pending origin would stay unknown.
        made->SetOriginSource(this);
        m_resultColumns.push_back(made);
    }
    m_columnMetadata.swap(m_shape->m_columnMetadata);
    m_columnTypes.swap(m_shape->m_columnTypes);
    m_columnFormats.swap(m_shape->m_columnFormats);
    m_columnOids.swap(m_shape->m_columnOids);
    m_hasLongBinaryColumn = m_shape->m_hasLongBinaryColumn;
    // The bulk code may have left the list at another size, so it is brought back to one holder
    // per column.
    m_charHolders.resize(m_columnOids.size());
}

// Builds one PGOResultColumn per field. The OID and modifier choose the SQL type, a second switch
// sets the length of character columns, and the origin comes from the description or the catalog.
// The parallel lists grow together, so index i means the same column in all of them.
void PGOResultSet::TypeColumns(bool in_extended)
{
    const PGOSettings& settings = m_client->GetSettings();
    SqlTypeMetadataFactory& factory = MetadataFactory();
    const int fields = PQnfields(m_result);
    const bool extended = in_extended;
    // ODBC 3 gave the date, time and timestamp types new codes (91, 92 and 93 instead of 9, 10 and
    // 11), so the application's version decides which it is told.
    const int16_t dateType = m_isODBC3 ? SQL_TYPE_DATE : SQL_DATE;
    const int16_t timeType = m_isODBC3 ? SQL_TYPE_TIME : SQL_TIME;
    const int16_t timestampType = m_isODBC3 ? SQL_TYPE_TIMESTAMP : SQL_TIMESTAMP;
    const int16_t longChar = settings.m_useUnicode ? SQL_WLONGVARCHAR : SQL_LONGVARCHAR;
    const int16_t varChar = settings.m_useUnicode ? SQL_WVARCHAR : SQL_VARCHAR;
    // Without the extended description every column's catalog is the session's database.
    const talvik_wstring database = extended ? talvik_wstring() : m_client->GetDatabase();
    // A negative field count would turn into a huge size_t in the reserve calls.
    const size_t count = fields > 0 ? static_cast<size_t>(fields) : 0;
    m_columnTypes.reserve(count);
    m_columnFormats.reserve(count);
    m_columnOids.reserve(count);
    m_charHolders.reserve(count);
    m_columnMetadata.reserve(count);

    for (int i = 0; i < fields; ++i) {
        AutoPtr<DSIColumnMetadata> column(new DSIColumnMetadata());
        const uint32_t oid = PQftype(m_result, i);
        const int modifier = PQfmod(m_result, i);
        // Starts as the modifier, often -1, but is stored for character types alone. A case that
        // makes one has to set it, either through the character helper or directly.
        int length = modifier;
        talvik_wstring typeName;
        AutoPtr<SqlTypeMetadata> type;
        auto make = [&](int16_t in_sqlType, bool in_unsigned, bool in_attached) {
            type = AutoPtr<SqlTypeMetadata>(factory.CreateNewSqlTypeMetadata(
                in_sqlType, in_unsigned, in_attached ? TDW_BUFFER_ATTACHED : TDW_BUFFER_OWNED));
        };
        auto character = [&](int in_length) {
            // Set before the metadata is made, since the length decides between the plain and the
            // long type.
            length = in_length;
            type = AutoPtr<SqlTypeMetadata>(CreateCharacterMetaData(oid, length));
        };
        // Display size 0 or as given, column length 0, and the flag that tells the result it holds
        // long binary data; the flag is kept with the shape when the columns are cached.
        auto longBinary = [&](bool in_unsigned, uint32_t in_displaySize) {
            make(SQL_LONGVARBINARY, in_unsigned, false);
            type->SetDisplaySize(in_displaySize);
            column->m_columnLength = 0;
            m_hasLongBinaryColumn = true;
        };
        // The fractional digits of time(p) are its modifier; 6 without one.
        // The factory's default of no fractional digits would tell the
        // application that a time has none, and the fraction would be lost.
        auto makeTime = [&]() {
            make(timeType, false, false);
            // time(3) has modifier 3 and gets 3 digits; a plain time has modifier -1 and gets 6,
            // as does a value above 6.
            const int16_t digits = static_cast<int16_t>(modifier < 0 || modifier > 6 ? 6 : modifier);
            type->SetPrecision(digits);
            type->SetScale(digits);
        };
        switch (oid) {
        case 16:
            typeName = "bool";
            if (settings.m_boolsAsChar) {
                make(SQL_VARCHAR, true, true);
                length = 5;
            } else {
                make(SQL_BIT, false, false);
                length = 1;
            }
            break;
        case 17:
            typeName = "bytea";
            if (settings.m_byteaAsLongVarBinary) {
                make(SQL_LONGVARBINARY, false, false);
                type->SetDisplaySize(0);
                column->m_columnLength = 0;
            } else {
                make(SQL_VARBINARY, false, false);
                column->m_columnLength = static_cast<uint32_t>(settings.m_maxBytea);
            }
            // Set for both forms of bytea, the SQL_VARBINARY one included.
            m_hasLongBinaryColumn = true;
            break;
        case 18: typeName = "bpchar"; character(1); break;
        case 19: typeName = "name"; character(63); break;
        case 20: typeName = "int8"; make(SQL_BIGINT, false, false); break;
        case 21: typeName = "int2"; make(SQL_SMALLINT, false, false); break;
        case 23: typeName = "int4"; make(SQL_INTEGER, false, false); break;
        case 25:
            typeName = "text";
            // Made without the character helper, because the TextAsLongVarchar setting and not the
            // length decides between long and plain here.
            make(settings.m_textAsLongVarchar ? longChar : varChar, true, true);
            length = settings.m_textAsLongVarchar ? settings.m_maxLongVarchar
                                                  : settings.m_maxVarchar;
            break;
        case 26: typeName = "oid"; make(SQL_INTEGER, true, false); break;
        case 28: typeName = "xid"; make(SQL_INTEGER, false, false); break;
        case 650: typeName = "cidr"; character(50); break;
        case 869: typeName = "inet"; character(50); break;
        case 700:
        case 701: {
            const bool single = oid == 700;
            typeName = single ? "float4" : "float8";
            make(single ? SQL_REAL : SQL_FLOAT, false, false);
            // 9 and 17 are the decimal digits a float4 and a float8 need to be read back as
            // exactly the same value.
            type->SetColumnSize(single ? 9 : 17);
            type->SetPrecision(single ? 9 : 17);
            type->SetRadix(10);
            type->SetScale(0);
            break;
        }
        case 702:
        case 1114:
        case 1184:
            typeName = oid == 702 ? "abstime" : oid == 1114 ? "timestamp" : "timestamptz";
            make(timestampType, false, false);
            type->SetScale(oid == 702 ? 0 : 6);
            type->SetPrecision(oid == 702 ? 0 : 6);
            break;
        case 705: typeName = "unknown"; character(settings.m_maxLongVarchar); break;
        case 790:
            // Cells read as the plain decimal text of the amount (cell
            // retrieval rewrites the currency text): 17 digits before the
            // point and the 2 of the cents.
            typeName = "money";
            make(SQL_DECIMAL, false, false);
            type->SetIsFixedPrecScale(true);
            type->SetPrecision(19);
            type->SetScale(2);
            break;
        case 829: typeName = "macaddr"; character(17); break;
        // The server sends the modifier of char(n) as n + 4, so char(10) arrives as 14 and gets
        // length 10.
        case 1042:
            typeName = "bpchar";
            // No declared length: the longest varchar rather than a negative one.
            character(modifier == -1 ? settings.m_maxVarchar : modifier - 4);
            break;
        case 1043:
            typeName = "varchar";
            // As for bpchar, varchar(20) arrives as modifier 24.
            character(modifier == -1 ? settings.m_maxVarchar : modifier - 4);
            type->SetRadix(0);
            break;
        case 1082: typeName = "date"; make(dateType, false, false); break;
        case 1083: typeName = "time"; makeTime(); break;
        case 1186: typeName = "interval"; character(32); break;
        case 1266:
            typeName = "timetz";
            if (settings.m_timetzAsVarchar)
                character(modifier == -1 ? settings.m_maxVarchar : modifier);
            else
                makeTime();
            break;
        case 1700:
            typeName = "numeric";
            make(SQL_NUMERIC, false, false);
            // The modifier packs the precision in the high 16 bits and the scale in the low 16,
            // plus 4. For numeric(10,2) it is 655366; less 4 that is 655362, whose high half is 10
            // and low half is 2. A numeric declared without either has -1 and gets the fallback of
            // 28 and 6.
            if (modifier < 1) {
                type->SetPrecision(28);
                type->SetScale(6);
            } else {
                const uint32_t packed = static_cast<uint32_t>(modifier - 4);
                type->SetPrecision(static_cast<int16_t>(packed >> 16));
                type->SetScale(static_cast<int16_t>(packed & 0xFFFF));
            }
            break;
        case 2950: typeName = "uuid"; make(SQL_GUID, false, false); break;
        case 3000:
        case 3999: typeName = "geometry"; longBinary(false, 0); break;
        case 3001: typeName = "geography"; longBinary(true, 16384000); break;
        case 4000:
            typeName = "super";
            make(longChar, true, true);
            length = 4194304;
            break;
        case 6551: typeName = "varbyte"; longBinary(true, 0); break;
        default:
            // Known names come first; an OID in neither this switch nor the table, such as that of
            // a user-defined type, is still returned as text.
            if (const char* name = ModifierCharacterTypeName(oid)) {
                typeName = name;
                character(modifier == -1 ? settings.m_maxVarchar : modifier);
                if (oid == 142 || oid == 1009)
                    type->SetRadix(0);
            } else {
                typeName = "unknown";
                character(settings.m_maxVarchar);
            }
            break;
        }
        type->SetTypeName(typeName);
        type->SetLocalTypeName(typeName);
        type->SetDataSourceType(static_cast<int16_t>(oid));
        // Switches on the SQL type chosen, not the OID, because a setting can turn a bool or a
        // timetz into character data. Binary columns have set their own column length above and
        // must not get the modifier.
        switch (type->GetSqlType()) {
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_LONGVARCHAR:
        case SQL_WCHAR:
        case SQL_WVARCHAR:
        case SQL_WLONGVARCHAR:
            type->SetLengthOrIntervalPrecision(static_cast<uint32_t>(length));
            column->m_columnLength = static_cast<uint32_t>(length);
            break;
        default:
            break;
        }

        column->m_name = FromUtf8(PQfname(m_result, i));
        column->m_label = column->m_name;
        column->m_unnamed = false;
        column->m_updatable = DSI::DSI_READWRITE_UNKNOWN;
        // Stays 0 unless a catalog read is still owed. An expression has no table, and a table the
        // session already knows is filled in on the spot, so neither leads to a lookup later.
        uint32_t originTable = 0;
        if (!extended) {
            // The description names the table and column at most: their
            // facts come from the catalog, unknown until then, and an
            // expression's are never known.
            column->m_catalogName = database;
            column->m_nullable = DSI::DSI_NULLABLE_UNKNOWN;
            column->m_baseColumnName = talvik_wstring(L"");
            const uint32_t table = PQftable(m_result, i);
            if (table != 0 && PQftablecol(m_result, i) > 0 &&
                !FillColumnOrigin(table, PQftablecol(m_result, i), *column))
                originTable = table;
        } else {
            // The extended description carries these facts with the result, so no catalog read is
            // needed and originTable stays 0.
            column->m_nullable = PQfnullable(m_result, i) ? DSI::DSI_NULLABLE : DSI::DSI_NO_NULLS;
            column->m_autoUnique = PQfincrementable(m_result, i) != 0;
            column->m_schemaName = FromUtf8(PQfschemaname(m_result, i));
            column->m_tableName = FromUtf8(PQftablename(m_result, i));
            column->m_baseColumnName = FromUtf8(PQfcolumnname(m_result, i));
            column->m_catalogName = FromUtf8(PQfcatalogname(m_result, i));
        }
        if (extended)
            m_client->UpdateColumnMetadata(PQftable(m_result, i), PQftablecol(m_result, i), *column);

        // What is needed from type and column is taken here, before both are moved into the new
        // column and can no longer be used. The metadata pointer stays valid because the column
        // keeps the object.
        m_columnTypes.push_back(static_cast<uint32_t>(type->GetTDWType()));
        m_columnFormats.push_back(PQfformat(m_result, i));
        m_columnOids.push_back(oid);
        m_charHolders.emplace_back();
        m_columnMetadata.push_back(column.Get());
        PGOResultColumn* made =
            new PGOResultColumn(std::move(type), std::move(column), originTable, PQftablecol(m_result, i));
        // The list takes ownership first, so the column is not leaked if the push_back below
        // throws.
        m_columns.AddColumn(made);
        made->SetOriginSource(this);
        m_resultColumns.push_back(made);
    }
}

// Called by a column the first time its origin is asked for, and settles the pending columns of
// the whole result in one go. With columns from tables 16384, 16384 and 16390, the set holds two
// OIDs and one lookup call serves the three columns.
void PGOResultSet::ResolveColumnOrigins()
{
    // Another result of the session may have read a table's columns since
    // this one was made: its columns take them from there, and only the
    // tables still unknown, or known without a column asked for (added
    // since), are read from the catalog.
    std::set<uint32_t> tables;
    for (PGOResultColumn* column : m_resultColumns) {
        if (!column->IsOriginPending())
            continue;
        if (FillColumnOrigin(column->GetTableOid(), column->GetTableColumn(), *column->GetColumnMetadata()))
            column->SetOriginKnown();
        else
            tables.insert(column->GetTableOid());
    }
    // The session already knew the tables, so no query is sent.
    if (tables.empty())
        return;
    try {
        // On false, as on an error, the columns stay pending and the next question about an origin
        // tries again.
        if (!m_client->LookUpColumnOrigins(tables, m_executionNumber))
            return;
    } catch (const Support::ErrorException& e) {
        // A description field never fails: the origin stays unknown.
        TALVIK_LOG_WARNING(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "ResolveColumnOrigins",
                           "Column origins not read: %s",
                           e.GetMessageKeyOrText().GetAsAnsiString(Support::ENC_UTF_8).c_str());
        return;
    }
    for (size_t i = 0; i < m_resultColumns.size(); ++i) {
        PGOResultColumn* column = m_resultColumns[i];
        if (!column->IsOriginPending())
            continue;
        FillColumnOrigin(column->GetTableOid(), column->GetTableColumn(), *column->GetColumnMetadata());
        // Marked known even if the fill found nothing, as for a table dropped meanwhile; otherwise
        // every further question would query the catalog again.
        column->SetOriginKnown();
    }
}

bool PGOResultSet::FillColumnOrigin(uint32_t in_tableOid, int in_column, DSIColumnMetadata& io_metadata)
{
    // On false the caller decides what follows: TypeColumns leaves the origin pending, and
    // ResolveColumnOrigins adds the table to its lookup.
    if (!m_client->FillColumnOrigin(in_tableOid, in_column, io_metadata))
        return false;
    // An outer join can return nulls for a column declared NOT NULL, so the catalog's "no nulls"
    // cannot be promised for this result and becomes unknown. A column known to be nullable keeps
    // its value.
    if (m_nullExtends && io_metadata.m_nullable == DSI::DSI_NO_NULLS)
        io_metadata.m_nullable = DSI::DSI_NULLABLE_UNKNOWN;
    return true;
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
