// Rowsets of PostgreSQL 15 character columns (behind the start-up gateway)
// fetched by the forward-only cursor in bulk, through the driver's result
// sets and bulk converter table, and row by row: the same buffers, lengths,
// indicators, statuses, return codes and diagnostics, for the whole-result
// and copied-rows modes, with and without the driver's row limit.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "CursorFixture.h"
#include "GatewayUtil.h"
#include "PGOParametericResultT.h"
#include "PGOSqlToCBulkBuilderFuncGenerator.h"
#include "ResultSetTestUtil.h"

using namespace odbctest;
using namespace Talvik::PostgreSQLODBC;
namespace S = Talvik::Support;

namespace {

// The driver's table, counting the pairs it could not serve.
class CountingFactory : public Talvik::DSI::ISqlToCBulkConverterFactory {
public:
    explicit CountingFactory(Talvik::DSI::IConnection& in_connection) : m_table(in_connection) {}
    S::AutoPtr<S::ISqlToCBulkConverter> Create(const S::SqlTypeMetadata& in_source,
                                               const S::SqlCTypeMetadata& in_target,
                                               S::IWarningListener& in_listener) const override
    {
        S::AutoPtr<S::ISqlToCBulkConverter> converter =
            m_table.Create(in_source, in_target, in_listener);
        ++(converter.IsNull() ? missing : made);
        return converter;
    }
    mutable std::atomic<int> made{0};
    mutable std::atomic<int> missing{0};

private:
    PGOSqlToCBulkConverterFactory m_table;
};

class PGOBulkCursorServerTest : public CursorTest {
protected:
    static void SetUpTestSuite()
    {
        clienttest::RecordProductInfo();
        clienttest::Gateway* gateway = clienttest::SharedGateway();
        ASSERT_TRUE(gateway);
        s_port = gateway->port;
        using S::SingletonWrapperT;
        if (!SingletonWrapperT<S::SqlDataTypeUtilities>::HasInstance())
            SingletonWrapperT<S::SqlDataTypeUtilities>::SetInstance(new S::SqlDataTypeUtilities());
        if (!SingletonWrapperT<S::SqlTypeMetadataFactory>::HasInstance())
            SingletonWrapperT<S::SqlTypeMetadataFactory>::SetInstance(
                new S::SqlTypeMetadataFactory());
    }
    void SetUp() override
    {
        CursorTest::SetUp();
        m_settings = clienttest::Settings("127.0.0.1", s_port, "scram_user", "scram_user_pw");
        m_settings.m_maxVarchar = 255;
        m_settings.m_maxLongVarchar = 8190;
        m_settings.m_odbc3 = true;
        m_settings.m_boolsAsChar = true;
    }
    // Every rowset of the query through a cursor over the driver's result.
    std::vector<Outcome> FetchAll(const std::string& in_sql, bool in_copied, uint32_t in_rowLimit)
    {
        std::vector<Outcome> outcomes;
        m_settings.m_useMultipleStatements = in_copied;
        PGOResultSetFactory resultFactory;
        PGOClient client(m_settings, nullptr, nullptr);
        client.SetResultSetFactory(&resultFactory);
        client.SetMaxRows(in_rowLimit);
        const int number = ++m_number;
        PGOResults results(number);
        PGOResultSet* set = clienttest::StartResults(client, results, in_sql, number);
        client.SetMaxRows(0);
        EXPECT_TRUE(set);
        if (!set)
            return outcomes;
        m_descriptors.reset(new TestOwner(*m_odbcConnection));
        m_cursor.reset(new ForwardOnlyCursor(*m_owner, static_cast<Talvik::DSI::IResult*>(set),
                                             m_diag.get(), false, false));
        const SQLULEN n = 10;
        const SQLLEN lengths[4] = {7, 12, 5, 2};
        const SQLLEN bindOffset = 16;
        std::vector<unsigned char> memory(4 * 32 * n + 64, 0xEE);
        unsigned char* base = memory.data() - bindOffset;
        SQLLEN offset = bindOffset;
        EXPECT_EQ(SQL_SUCCESS, Ard().SQLSetDescFieldW(0, SQL_DESC_BIND_OFFSET_PTR, &offset, 0));
        for (uint16_t c = 0; c < 4; ++c) {
            // Per column: the data, then the lengths, then the indicators.
            unsigned char* column = base + c * 32 * n;
            SQLLEN* length = reinterpret_cast<SQLLEN*>(column + 16 * n);
            SQLLEN* indicator = reinterpret_cast<SQLLEN*>(column + 24 * n);
            if (c == 1)
                indicator = length;
            if (c == 2)
                length = nullptr;
            if (c == 3)
                length = indicator = nullptr;
            Ard().SqlBindCol(static_cast<uint16_t>(c + 1), SQL_C_CHAR, lengths[c], column, length,
                             indicator);
        }
        outcomes = FetchUntilNoData(n, memory);
        m_cursor.reset();
        return outcomes;
    }

    static inline int s_port = 0;
    PGOSettings m_settings;
    int m_number = 0;
};

TEST_F(PGOBulkCursorServerTest, BulkRowsetsEqualRowByRow)
{
    // Texts with NULLs, multi-byte characters and truncations; a varchar, a
    // blank-padded char and booleans read as characters ("1"/"0").
    const std::string sql =
        "SELECT CASE WHEN x % 7 = 0 THEN NULL WHEN x % 5 = 0 THEN 'caf\u00e9 \u20ac' || x"
        " ELSE repeat('t', x % 11) END::text,"
        " ('v' || x)::varchar(12), ('c' || x % 100)::char(6),"
        " CASE WHEN x % 9 = 0 THEN NULL ELSE x % 2 = 0 END"
        " FROM generate_series(1, 43) x";
    struct Mode {
        bool copied;
        uint32_t rowLimit;
    };
    for (const Mode& mode : {Mode{false, 0}, Mode{true, 0}, Mode{false, 25}, Mode{true, 25}}) {
        SCOPED_TRACE(std::string(mode.copied ? "copied rows" : "whole result") + ", limit " +
                     std::to_string(mode.rowLimit));
        Talvik::DSI::IConnection& connection = *m_connection;
        StoreConnection& store = dynamic_cast<StoreConnection&>(connection);
        store.SetBulkConverterFactory(nullptr);
        const std::vector<Outcome> rowByRow = FetchAll(sql, mode.copied, mode.rowLimit);
        CountingFactory* factory = new CountingFactory(connection);
        store.SetBulkConverterFactory(factory);
        const std::vector<Outcome> bulk = FetchAll(sql, mode.copied, mode.rowLimit);
        // Every rowset took the bulk road.
        EXPECT_EQ(4, factory->made.load());
        EXPECT_EQ(0, factory->missing.load());

        const size_t rowsets =
            mode.rowLimit ? 4 : 6;  // 3 full (or 4) and a short one, then no data
        ASSERT_EQ(rowsets, rowByRow.size());
        ExpectSameOutcomes(rowByRow, bulk);
        // The fixture meets truncations, 22002 and the short last rowset.
        EXPECT_EQ(SQL_SUCCESS_WITH_INFO, bulk[0].rc);
        EXPECT_TRUE(HasState(bulk[0], "01004"));
        EXPECT_TRUE(HasState(bulk[0], "22002"));
        EXPECT_EQ(mode.rowLimit ? 5u : 3u, bulk[bulk.size() - 2].fetched);
        EXPECT_EQ(SQL_NO_DATA, bulk.back().rc);
    }
}

}  // namespace
