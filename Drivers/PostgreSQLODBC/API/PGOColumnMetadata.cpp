// The server session's cache of the catalog facts of table columns.
#include "CatalogQueryBuilder.h"
#include "ErrorException.h"
#include "NumberConverter.h"
#include "PGOClient.h"

namespace Talvik {
namespace PostgreSQLODBC {

using Support::talvik_wstring;

bool PGOClient::HasAllColumnMetadataCached(const std::set<uint32_t>& in_tableOids) const
{
    if (m_columnMetadataCache.size() < in_tableOids.size())
        return false;
    for (uint32_t oid : in_tableOids)
        if (m_columnMetadataCache.find(oid) == m_columnMetadataCache.end())
            return false;
    return true;
}

talvik_wstring PGOClient::CreateColumnMetadataQuery(const std::set<uint32_t>& in_tableOids)
{
    talvik_wstring query;
    for (uint32_t oid : in_tableOids) {
        if (query.IsNull())
            query = CatalogQueryBuilder::BuildColumnMetadataCatalogQuery(oid);
        else
            query += talvik_wstring("UNION ALL ") +
                     CatalogQueryBuilder::BuildColumnMetadataCatalogQuery(oid);
    }
    return query;
}

void PGOClient::PopulateColumnMetadataMap(const std::set<uint32_t>& in_tableOids,
                                          ColumnMetadataMap& io_map)
{
    if (in_tableOids.empty())
        return;
    const std::string query =
        CreateColumnMetadataQuery(in_tableOids).GetAsAnsiString(Support::ENC_UTF_8);
    pg_result* result = PQexec(m_pgConn, query.c_str());
    const int rows = PQresultStatus(result) == PGRES_TUPLES_OK ? PQntuples(result) : 0;
    try {
        for (int row = 0; row < rows; ++row) {
            const uint32_t oid =
                Support::NumberConverter::ConvertStringToUInt32(PQgetvalue(result, row, 1), true);
            std::shared_ptr<DSI::DSIColumnMetadata> column(
                new DSI::DSIColumnMetadata(DSI::DSIColumnMetadata::GetDefaultCollation()));
            column->m_tableName.SetFromUTF8(std::string(PQgetvalue(result, row, 2)));
            column->m_nullable = PQgetvalue(result, row, 4)[0] != 't' ? DSI::DSI_NULLABLE
                                                                      : DSI::DSI_NO_NULLS;
            io_map[oid].push_back(column);
        }
    } catch (...) {
        PQclear(result);
        throw;
    }
    PQclear(result);
}

void PGOClient::SetColumnMetadataMap(const ColumnMetadataMap& in_map)
{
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
    const auto found = m_columnMetadataCache.find(in_tableOid);
    if (found == m_columnMetadataCache.end() ||
        found->second.size() < static_cast<size_t>(in_column))
        return;
    const DSI::DSIColumnMetadata& cached = *found->second[static_cast<size_t>(in_column) - 1];
    io_metadata.m_tableName = cached.m_tableName;
    io_metadata.m_nullable = cached.m_nullable;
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
