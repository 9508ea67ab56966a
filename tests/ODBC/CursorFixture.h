// The forward-only cursor over an in-memory result, with the ARD of a test
// descriptor owner, for the cursor's tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "AttributeData.h"
#include "DSIStatement.h"
#include "DSIStmtPropertyKey.h"
#include "DescriptorFixture.h"
#include "ForwardOnlyCursor.h"
#include "ICursorStatement.h"
#include "ODBCInternalException.h"
#include "OutputDataFixture.h"

namespace odbctest {

using Talvik::ODBC::ForwardOnlyCursor;
using Talvik::ODBC::NoDataException;

// Supplies the minimum a ForwardOnlyCursor needs to run without a driver: a statement with no data
// engine, an owner that hands out that statement and its connection, and application descriptors
// to bind buffers in. A test fills m_result, calls Open, binds columns through Ard, then calls
// Fetch or GetData, which both go through the one m_cursor and so need Open or another assignment
// to it first. Both clear m_diag before the call, so the diagnostics read afterwards belong to the
// latest call alone. FetchUntilNoData and ExpectSameOutcomes build on Fetch to compare two whole
// runs.
class CursorStatement : public Talvik::DSI::DSIStatement {
public:
    explicit CursorStatement(Talvik::DSI::IConnection* in_connection)
        : DSIStatement(in_connection, true)
    {
    }
    // Null is enough here because the cursor is given its result directly by the fixture.
    Talvik::DSI::IDataEngine* CreateDataEngine() override { return nullptr; }
};

struct Owner : Talvik::ODBC::ICursorStatement {
    explicit Owner(Talvik::DSI::IConnection& in_connection)
        : connection(in_connection), statement(&in_connection)
    {
    }
    Talvik::DSI::IStatement* GetDSIStatement() override { return &statement; }
    Talvik::DSI::IConnection& GetDSIConnection() override { return connection; }
    Talvik::Support::ILogger* GetLog() override { return connection.GetLog(); }
    Talvik::DSI::IConnection& connection;
    // Held by value, so a property set on it is seen by the cursor through GetDSIStatement.
    CursorStatement statement;
};

class CursorTest : public OutputDataTest {
protected:
    void SetUp() override
    {
        OutputDataTest::SetUp();
        m_owner.reset(new Owner(*m_connection));
        m_descriptors.reset(new TestOwner(*m_odbcConnection));
    }
    void TearDown() override
    {
        // The cursor goes first: it was built on m_owner and raw pointers to m_result and m_diag,
        // and closing it can still post a record to m_diag.
        m_cursor.reset();
        m_descriptors.reset();
        m_owner.reset();
        OutputDataTest::TearDown();
    }
    ForwardOnlyCursor& Open()
    {
        // On a second Open the new cursor is constructed before reset destroys the old one, so the
        // old one closes after that, over the same result.
        m_cursor.reset(new ForwardOnlyCursor(*m_owner, m_result.get(), m_diag.get(), false, false));
        return *m_cursor;
    }
    AppDescriptor& Ard() { return *m_descriptors->GetARD(); }
    SQLRETURN Fetch(SQLULEN in_rowsetSize, SQLUSMALLINT* out_statuses = nullptr,
                    SQLULEN* out_fetched = nullptr, int16_t in_orientation = SQL_FETCH_NEXT,
                    int32_t in_offset = 0)
    {
        m_diag->Clear();
        return m_cursor->FetchRowset(in_orientation, in_offset, in_rowsetSize, Ard(),
                                     out_statuses, out_fetched);
    }
    // SQLGetData's outcome: "" for success, "posted" for a value's refusal
    // posted (not thrown), else the thrown error's key.
    std::string GetData(uint16_t in_column, int16_t in_cType, void* out_target, SQLLEN in_length,
                        SQLLEN* out_indicator)
    {
        m_diag->Clear();
        try {
            if (!m_cursor->GetData(Ard(), in_column, in_cType, out_target, in_length, out_indicator))
                return "posted";
        } catch (const NoDataException&) {
            return "NO_DATA";
        } catch (const Talvik::Support::ErrorException& e) {
            return e.GetMessageKeyOrText().GetAsAnsiString(Talvik::Support::ENC_UTF_8);
        }
        return "";
    }
    std::vector<Record> Diags() { return Records(*m_diag); }
    // Limits the rows by way of the owner's statement: with 20 rows, a limit of 5 and rowsets of
    // 3, the fetches give 3 rows, 2 rows, then SQL_NO_DATA.
    void SetMaxRows(uintptr_t in_rows)
    {
        m_owner->statement.SetProperty(
            Talvik::DSI::DSI_STMT_MAX_ROWS,
            Talvik::Support::AttributeData::MakeNewUIntNativeAttributeData(in_rows));
    }
    // n rows of (INTEGER i, VARCHAR "row i").
    void IntegerAndText(int in_rows)
    {
        m_result->AddColumn(SQL_INTEGER);
        m_result->AddColumn(SQL_VARCHAR, Talvik::Support::ENC_UTF_8);
        for (int i = 1; i <= in_rows; ++i)
            m_result->rows.push_back({Fixed<int32_t>(i), Cell("row " + std::to_string(i))});
    }

    // (SQLSTATE, row, column) of every record, sorted.
    using Diag = std::tuple<std::string, SQLLEN, SQLINTEGER>;
    std::vector<Diag> Diagnostics()
    {
        std::vector<Diag> out;
        const std::vector<Record> records = Records(*m_diag);
        // Diagnostic records are numbered from 1, the vector from 0, hence the i - 1 below.
        for (SQLSMALLINT i = 1; i <= static_cast<SQLSMALLINT>(records.size()); ++i) {
            SQLLEN row = 0;
            SQLINTEGER column = 0;
            m_diag->SQLGetDiagFieldW(i, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr);
            m_diag->SQLGetDiagFieldW(i, SQL_DIAG_COLUMN_NUMBER, &column, 0, nullptr);
            out.emplace_back(records[static_cast<size_t>(i - 1)].state, row, column);
        }
        // Sorting makes two lists comparable whatever order the records were posted in.
        std::sort(out.begin(), out.end());
        return out;
    }
    // One fetch's outcome: return code, rows fetched, statuses, every byte of
    // the bound memory, the diagnostics.
    struct Outcome {
        SQLRETURN rc;
        SQLULEN fetched;
        std::vector<SQLUSMALLINT> statuses;
        std::vector<unsigned char> memory;
        std::vector<Diag> diags;
    };
    // Fetches rowsets of in_size until SQL_NO_DATA, keeping each outcome with
    // a copy of in_memory (the bound buffers).
    std::vector<Outcome> FetchUntilNoData(SQLULEN in_size, const std::vector<unsigned char>& in_memory)
    {
        std::vector<Outcome> outcomes;
        // The cap ends the loop for a cursor that never reports the end; an error does not stop
        // it.
        for (int guard = 0; guard < 1000; ++guard) {
            Outcome outcome;
            // 99 and 12345 are fillers, so a status or count the fetch leaves unwritten shows up
            // in the comparison.
            outcome.statuses.assign(in_size, 99);
            outcome.fetched = 12345;
            outcome.rc = Fetch(in_size, outcome.statuses.data(), &outcome.fetched);
            // Copied after the fetch. The caller must not resize the vector while its addresses
            // are bound.
            outcome.memory = in_memory;
            outcome.diags = Diagnostics();
            // The closing SQL_NO_DATA is kept too: 5 rows in rowsets of 2 give four outcomes.
            outcomes.push_back(outcome);
            if (outcome.rc == SQL_NO_DATA)
                break;
        }
        return outcomes;
    }
    static void ExpectSameOutcomes(const std::vector<Outcome>& in_expected,
                                   const std::vector<Outcome>& in_got)
    {
        // A fatal assertion, since the loop indexes both vectors by the same i.
        ASSERT_EQ(in_expected.size(), in_got.size());
        for (size_t i = 0; i < in_got.size(); ++i) {
            SCOPED_TRACE("rowset " + std::to_string(i + 1));
            EXPECT_EQ(in_expected[i].rc, in_got[i].rc);
            EXPECT_EQ(in_expected[i].fetched, in_got[i].fetched);
            EXPECT_EQ(in_expected[i].statuses, in_got[i].statuses);
            // Walks the expected length only, so both runs must use buffers of equal size; the
            // first differing offset is reported instead of a dump of both.
            const auto parted = std::mismatch(in_expected[i].memory.begin(),
                                              in_expected[i].memory.end(), in_got[i].memory.begin());
            EXPECT_TRUE(parted.first == in_expected[i].memory.end())
                << "memory differs at byte " << (parted.first - in_expected[i].memory.begin());
            EXPECT_EQ(in_expected[i].diags, in_got[i].diags);
        }
    }
    static bool HasState(const Outcome& in_outcome, const std::string& in_state)
    {
        return std::any_of(in_outcome.diags.begin(), in_outcome.diags.end(),
                           [&](const Diag& d) { return std::get<0>(d) == in_state; });
    }

    std::unique_ptr<Owner> m_owner;
    std::unique_ptr<TestOwner> m_descriptors;
    std::unique_ptr<ForwardOnlyCursor> m_cursor;
};

}  // namespace odbctest
