// The server session's cache of the catalog facts of table columns.
#include "CatalogQueryBuilder.h"
#include "ErrorException.h"
#include "NumberConverter.h"
#include "PGOClient.h"

namespace Talvik {
namespace PostgreSQLODBC {

using Support::talvik_wstring;

namespace {
// How long a lookup waits for the end of the asker's own command.
const int ORIGIN_WAIT_MS = 1000;
}  // namespace

bool PGOClient::HasAllColumnMetadataCached(const std::set<uint32_t>& in_tableOids) const
{
    std::lock_guard<std::mutex> lock(m_columnMetadataLock);
    if (m_columnMetadataCache.size() < in_tableOids.size())
        return false;
    for (uint32_t oid : in_tableOids)
        if (m_columnMetadataCache.find(oid) == m_columnMetadataCache.end())
            return false;
    return true;
}

talvik_wstring PGOClient::CreateColumnMetadataQuery(const std::set<uint32_t>& in_tableOids,
                                                    bool in_identityColumns)
{
    talvik_wstring query;
    for (uint32_t oid : in_tableOids) {
        if (query.IsNull())
            query = CatalogQueryBuilder::BuildColumnMetadataCatalogQuery(oid, in_identityColumns);
        else
            query += talvik_wstring("UNION ALL ") +
                     CatalogQueryBuilder::BuildColumnMetadataCatalogQuery(oid, in_identityColumns);
    }
    return query;
}

bool PGOClient::PopulateColumnMetadataMap(const std::set<uint32_t>& in_tableOids,
                                          ColumnMetadataMap& io_map)
{
    if (in_tableOids.empty())
        return true;
    // Identity columns came with PostgreSQL 10.
    const bool identity = PQserverVersion(m_pgConn) >= 100000;
    const std::string query =
        CreateColumnMetadataQuery(in_tableOids, identity).GetAsAnsiString(Support::ENC_UTF_8);
    pg_result* result = PQexec(m_pgConn, query.c_str());
    if (PQresultStatus(result) != PGRES_TUPLES_OK || PQnfields(result) < 7) {
        PQclear(result);
        return false;
    }
    const int rows = PQntuples(result);
    ColumnMetadataMap found;
    try {
        for (int row = 0; row < rows; ++row) {
            const uint32_t oid =
                Support::NumberConverter::ConvertStringToUInt32(PQgetvalue(result, row, 1), true);
            const uint32_t number =
                Support::NumberConverter::ConvertStringToUInt32(PQgetvalue(result, row, 3), true);
            // Kept at the table's own column number rather than in row order:
            // numbers stay those of the table when columns are dropped, and a
            // column after a dropped one would otherwise get its neighbour's
            // facts. A table has at most 1600 columns.
            if (number == 0 || number > 1600)
                continue;
            std::shared_ptr<DSI::DSIColumnMetadata> column(
                new DSI::DSIColumnMetadata(DSI::DSIColumnMetadata::GetDefaultCollation()));
            column->m_schemaName.SetFromUTF8(std::string(PQgetvalue(result, row, 0)));
            column->m_tableName.SetFromUTF8(std::string(PQgetvalue(result, row, 2)));
            column->m_nullable = PQgetvalue(result, row, 4)[0] != 't' ? DSI::DSI_NULLABLE
                                                                      : DSI::DSI_NO_NULLS;
            column->m_baseColumnName.SetFromUTF8(std::string(PQgetvalue(result, row, 5)));
            column->m_autoUnique = PQgetvalue(result, row, 6)[0] == 't';
            auto& columns = found[oid];
            if (columns.size() < number)
                columns.resize(number);
            columns[number - 1] = column;
        }
    } catch (...) {
        PQclear(result);
        throw;
    }
    PQclear(result);
    for (auto& table : found)
        io_map[table.first] = std::move(table.second);
    return true;
}

bool PGOClient::LookUpColumnOrigins(const std::set<uint32_t>& in_tableOids, int in_executionNumber)
{
    std::set<uint32_t> missing;
    {
        // A table cached with columns is asked for again: its column the
        // asker looks up came after it was cached (FillColumnOrigin).
        std::lock_guard<std::mutex> lock(m_columnMetadataLock);
        for (uint32_t oid : in_tableOids) {
            const auto found = m_columnMetadataCache.find(oid);
            if (oid != 0 && (found == m_columnMetadataCache.end() || !found->second.empty()))
                missing.insert(oid);
        }
    }
    if (missing.empty())
        return true;
    // Another statement's execution is never interrupted.
    const int holder = m_executionNumber.load(std::memory_order_acquire);
    if (holder != -1 && holder != in_executionNumber)
        return false;
    if (holder == -1) {
        try {
            CheckForValidExecutionNumber(in_executionNumber);
        } catch (const Support::ErrorException&) {
            return false;
        }
    }
    bool done = false;
    try {
        // The asker's last result may be read while the server's end of the
        // command is still on its way; rows still to come, or a later
        // result, keep the session busy.
        if (PQtransactionStatus(m_pgConn) == PQTRANS_ACTIVE)
            PQwaitResult(m_pgConn, ORIGIN_WAIT_MS);
        const PGTransactionStatusType status = PQtransactionStatus(m_pgConn);
        if (status == PQTRANS_IDLE || status == PQTRANS_INTRANS) {
            ColumnMetadataMap found;
            if (PopulateColumnMetadataMap(missing, found)) {
                // Tables the catalog does not show are not asked for again.
                for (uint32_t oid : missing)
                    found[oid];
                std::lock_guard<std::mutex> lock(m_columnMetadataLock);
                for (auto& table : found)
                    m_columnMetadataCache[table.first] = std::move(table.second);
                ++m_columnMetadataGeneration;
                done = true;
            }
        }
    } catch (...) {
        if (holder == -1)
            FinishExecution(in_executionNumber);
        throw;
    }
    if (holder == -1)
        FinishExecution(in_executionNumber);
    return done;
}

bool PGOClient::FillColumnOrigin(uint32_t in_tableOid, int in_column,
                                 DSI::DSIColumnMetadata& io_metadata) const
{
    std::lock_guard<std::mutex> lock(m_columnMetadataLock);
    const auto found = m_columnMetadataCache.find(in_tableOid);
    if (found == m_columnMetadataCache.end())
        return false;
    if (in_column <= 0)
        return true;
    // A column numbered after the cached ones was added to the table since
    // (numbers are never given again): the table's facts are read anew, or
    // the column would have no origin and an unknown nullability for the
    // rest of the session.
    if (found->second.size() < static_cast<size_t>(in_column))
        return found->second.empty();
    const std::shared_ptr<const DSI::DSIColumnMetadata>& cached =
        found->second[static_cast<size_t>(in_column) - 1];
    if (!cached)
        return true;
    io_metadata.m_schemaName = cached->m_schemaName;
    io_metadata.m_tableName = cached->m_tableName;
    io_metadata.m_baseColumnName = cached->m_baseColumnName;
    io_metadata.m_nullable = cached->m_nullable;
    io_metadata.m_autoUnique = cached->m_autoUnique;
    return true;
}

void PGOClient::ForgetColumnOrigins()
{
    std::lock_guard<std::mutex> lock(m_columnMetadataLock);
    if (m_columnMetadataCache.empty())
        return;
    m_columnMetadataCache.clear();
    ++m_columnMetadataGeneration;
}

void PGOClient::SetColumnMetadataMap(const ColumnMetadataMap& in_map)
{
    std::lock_guard<std::mutex> lock(m_columnMetadataLock);
    if (&in_map != &m_columnMetadataCache) {
        m_columnMetadataCache = in_map;
        ++m_columnMetadataGeneration;
    }
}

void PGOClient::UpdateColumnMetadata(uint32_t in_tableOid, int in_column,
                                     DSI::DSIColumnMetadata& io_metadata) const
{
    if (in_tableOid == 0 || in_column <= 0)
        return;
    std::lock_guard<std::mutex> lock(m_columnMetadataLock);
    const auto found = m_columnMetadataCache.find(in_tableOid);
    if (found == m_columnMetadataCache.end() ||
        found->second.size() < static_cast<size_t>(in_column))
        return;
    const std::shared_ptr<const DSI::DSIColumnMetadata>& cached =
        found->second[static_cast<size_t>(in_column) - 1];
    if (!cached)
        return;
    io_metadata.m_tableName = cached->m_tableName;
    io_metadata.m_nullable = cached->m_nullable;
}

void PGOClient::BuildColumnMetadataMap(const std::string& in_sql,
                                       const std::string& in_statementName,
                                       int in_executionNumber)
{
    CheckForValidExecutionNumber(in_executionNumber);
    ReplaceResult(PQprepare(m_pgConn, in_statementName.c_str(), in_sql.c_str(), 0, nullptr));
    if (!m_result || PQresultStatus(m_result) == PGRES_FATAL_ERROR)
        return;
    pg_result* description = PQdescribePrepared(m_pgConn, in_statementName.c_str());
    PQclear(m_describeResult);
    m_describeResult = description;
    if (PQresultStatus(description) != PGRES_COMMAND_OK)
        ThrowFromConnection("PGOPrepareError");
    std::set<uint32_t> tables;
    for (int column = 0; column < PQnfields(description); ++column)
        if (const Oid table = PQftable(description, column))
            tables.insert(table);
    if (HasAllColumnMetadataCached(tables)) {
        m_reusePreparedResults = true;
        return;
    }
    ColumnMetadataMap map;
    PopulateColumnMetadataMap(tables, map);
    SetColumnMetadataMap(map);
    ReplaceResult(nullptr);
    PQclear(m_describeResult);
    m_describeResult = nullptr;
    m_reusePreparedResults = false;
    ClosePreparedStatement(in_statementName, in_executionNumber);
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
