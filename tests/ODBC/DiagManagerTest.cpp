#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sqlext.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DMCharacteristics.h"
#include "DataWarningOrError.h"
#include "DiagManager.h"
#include "ErrorException.h"
#include "IResult.h"
#include "IParameterSetMapper.h"
#include "OdbcTestUtil.h"
#include "SingletonWrapperT.h"
#include "TestMessageSource.h"

using namespace Talvik::Support;
using Talvik::ODBC::DataWarningOrError;
using Talvik::ODBC::DiagManager;
using plenth_test::Narrow;

namespace {

struct Record {
    std::string m_state;
    int m_native;
    std::string m_text;
    SQLLEN m_row;
    SQLINTEGER m_column;
};

class DiagManagerTest : public ::testing::Test {
protected:
    void SetUp() override { plenth_test::InitUtf16Platform(); }

    // Joins two calls into one record: SQLGetDiagRecW gives state, native code and text, while row
    // and column exist as fields alone. The checks do not stop the test, so a failed read returns
    // empty or zero values.
    Record Read(DiagManager& io_diag, SQLSMALLINT in_rec)
    {
        Record r{};
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        // The buffer is large enough for the texts read through it, so a cut text, which returns
        // SQL_SUCCESS_WITH_INFO, counts as a failure here.
        std::vector<SQLWCHAR> text(2000);
        SQLSMALLINT length = 0;
        EXPECT_EQ(io_diag.SQLGetDiagRecW(in_rec, state, &native, text.data(),
                                         static_cast<SQLSMALLINT>(text.size()), &length),
                  SQL_SUCCESS);
        r.m_state = Narrow(state);
        r.m_native = native;
        r.m_text = Narrow(text.data());
        EXPECT_EQ(io_diag.SQLGetDiagFieldW(in_rec, SQL_DIAG_ROW_NUMBER, &r.m_row, 0, nullptr),
                  SQL_SUCCESS);
        EXPECT_EQ(
            io_diag.SQLGetDiagFieldW(in_rec, SQL_DIAG_COLUMN_NUMBER, &r.m_column, 0, nullptr),
            SQL_SUCCESS);
        return r;
    }

    // Lists the states in the order an application would see them, so tests can compare ranking
    // with one vector.
    std::vector<std::string> States(DiagManager& io_diag)
    {
        std::vector<std::string> out;
        for (SQLSMALLINT i = 1; i <= io_diag.GetNumberOfRecords(); ++i)
            out.push_back(Read(io_diag, i).m_state);
        return out;
    }

    std::string ReadString(DiagManager& io_diag, SQLSMALLINT in_rec, SQLSMALLINT in_field)
    {
        SQLWCHAR buffer[256] = {};
        // SQLGetDiagFieldW takes and returns string lengths in bytes, without the terminator:
        // "HY000" gives 10. Starting at -1 catches a call that leaves the length unwritten.
        SQLSMALLINT length = -1;
        EXPECT_EQ(io_diag.SQLGetDiagFieldW(in_rec, in_field, buffer, sizeof(buffer), &length),
                  SQL_SUCCESS);
        EXPECT_EQ(static_cast<size_t>(length), Narrow(buffer).size() * sizeof(SQLWCHAR));
        return Narrow(buffer);
    }

    // Managers work on this source, and as a fixture member it outlives those local to a test
    // body. Each test gets its own, so added messages and load counts do not carry over.
    plenth_test::TestMessageSource m_source;
};

}  // namespace

TEST_F(DiagManagerTest, FreshManagerHasDefaultHeaderAndNoRecords)
{
    DiagManager diag(m_source);
    // The -1 start values prove that the zeros below were really written.
    SQLINTEGER number = -1;
    SQLLEN rowCount = -1;
    SQLLEN cursorRowCount = -1;
    SQLINTEGER code = -1;
    EXPECT_EQ(diag.SQLGetDiagFieldW(0, SQL_DIAG_NUMBER, &number, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(diag.SQLGetDiagFieldW(0, SQL_DIAG_ROW_COUNT, &rowCount, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(diag.SQLGetDiagFieldW(0, SQL_DIAG_CURSOR_ROW_COUNT, &cursorRowCount, 0, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(diag.SQLGetDiagFieldW(0, SQL_DIAG_DYNAMIC_FUNCTION_CODE, &code, 0, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(rowCount, 0);
    EXPECT_EQ(cursorRowCount, 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadString(diag, 0, SQL_DIAG_DYNAMIC_FUNCTION), "");
    SQLWCHAR state[6];
    // Record 1 is a valid number with nothing behind it, while 0 is not a record number at all,
    // hence the different return codes.
    EXPECT_EQ(diag.SQLGetDiagRecW(1, state, nullptr, nullptr, 0, nullptr), SQL_NO_DATA);
    EXPECT_EQ(diag.SQLGetDiagRecW(0, state, nullptr, nullptr, 0, nullptr), SQL_ERROR);
    EXPECT_FALSE(diag.HasError());
    EXPECT_FALSE(diag.HasWarning());
    EXPECT_EQ(diag.GetODBCVersion(), static_cast<uint32_t>(SQL_OV_ODBC3_80));
}

// Within a row: transaction failures, other errors (ODBC-specific ones last),
// class 02, then warnings (ODBC-specific ones last); rows -2, -1, 1, 2, ...
TEST_F(DiagManagerTest, RecordsComeBackInRankOrder)
{
    typedef std::function<void(DiagManager&)> Post;
    // Nothing in the message source answers to the key "K". The missing text does not matter here,
    // since the order depends on state, row and column.
    auto warning = [](DiagState s, int row) {
        return Post([=](DiagManager& d) { d.PostWarning(s, ODBC_ERROR, talvik_wstring("K"), row, -1); });
    };
    auto error = [](DiagState s, int row) {
        return Post([=](DiagManager& d) { d.PostError(s, ODBC_ERROR, talvik_wstring("K"), row, -1); });
    };
    // Takes the state as five characters in place of a DiagState key.
    auto errorState = [](const char* s, int row) {
        return Post([=](DiagManager& d) {
            d.PostError(SQLState(s), ODBC_ERROR, talvik_wstring("K"), row, -1);
        });
    };
    struct Case {
        const char* m_name;
        std::vector<Post> m_posts;
        std::vector<std::string> m_expected;
    };
    // The second case shows that the row outranks the state: 40001 would lead within a row, but it
    // belongs to row 3 and so follows the warnings of rows -2 and -1.
    const std::vector<Case> cases = {
        {"transaction failure first",
         {warning(DIAG_OPT_VAL_CHANGED, -1), error(DIAG_GENERAL_ERROR, -1),
          error(DIAG_SERIALIZATION_FAILURE, -1)},
         {"40001", "HY000", "01S02"}},
        {"rows before states",
         {error(DIAG_SERIALIZATION_FAILURE, 3), warning(DIAG_GENERAL_WARNING, -1),
          warning(DIAG_OPT_VAL_CHANGED, -2)},
         {"01S02", "01000", "40001"}},
        {"class 02 between errors and warnings",
         {warning(DIAG_GENERAL_WARNING, -1), error(DIAG_GENERAL_ERROR, -1),
          errorState("02000", -1)},
         {"HY000", "02000", "01000"}},
        {"ODBC-specific states last in their group",
         {warning(DIAG_FRACTIONAL_TRUNC, -1), error(DIAG_BASE_TABLE_OR_VIEW_NOT_FOUND, -1),
          warning(DIAG_STR_RIGHT_TRUNC_WARNING, -1), error(DIAG_SYNTAX_ERR_OR_ACCESS_VIOLATION, -1)},
         {"42000", "42S02", "01004", "01S07"}},
    };
    for (const Case& c : cases) {
        // A new manager for each case keeps records of the case before out of the list.
        DiagManager diag(m_source);
        for (const Post& post : c.m_posts)
            post(diag);
        EXPECT_EQ(States(diag), c.m_expected) << c.m_name;
    }
    DiagManager diag(m_source);
    // The order of posting is the reverse of the expected one. In ODBC -2 stands for an unknown
    // row and -1 for no row, and both sort before real rows.
    for (int row : {3, -1, -2})
        diag.PostError(DIAG_GENERAL_ERROR, ODBC_ERROR, talvik_wstring("K"), row, 7);
    std::vector<SQLLEN> rows;
    for (SQLSMALLINT i = 1; i <= 3; ++i) {
        const Record r = Read(diag, i);
        rows.push_back(r.m_row);
        EXPECT_EQ(r.m_column, 7);
    }
    EXPECT_EQ(rows, (std::vector<SQLLEN>{-2, -1, 3}));
}

// A bound rowset posts column by column: within a row and rank the records
// come in column order, and records of one cell keep their posting order,
// also past the size where a sort stops being stable by accident.
TEST_F(DiagManagerTest, RecordsOfARowComeInColumnOrder)
{
    DiagManager diag(m_source);
    // Columns run downwards and row 2 comes before row 1, so neither order is right by accident.
    // The two alternating states share a rank, which leaves the column to decide between them.
    for (int column = 30; column >= 1; --column)
        for (int row : {2, 1})
            diag.PostError(column % 2 ? DIAG_GENERAL_ERROR : DIAG_INVALID_CHAR_VAL_FOR_CAST,
                           ODBC_ERROR, talvik_wstring("K"), row, column);
    // Column 1 does not bring this warning forward: rank is compared before column, so it follows
    // all errors of row 1.
    diag.PostWarning(DIAG_FRACTIONAL_TRUNC, ODBC_ERROR, talvik_wstring("K"), 1, 1);
    // A second error for the cell in row 1, column 5, with the same rank as the first. It must
    // stay behind the HY000 posted earlier for that cell.
    diag.PostError(DIAG_NUMERIC_VAL_OUT_OF_RANGE, ODBC_ERROR, talvik_wstring("K"), 1, 5);
    std::vector<std::string> got;
    // Thirty columns in two rows make 60 records, and the two extra posts make 62.
    for (SQLSMALLINT i = 1; i <= 62; ++i) {
        const Record r = Read(diag, i);
        got.push_back(std::to_string(r.m_row) + ":" + std::to_string(r.m_column) + ":" + r.m_state);
    }
    std::vector<std::string> want;
    for (int row : {1, 2}) {
        for (int column = 1; column <= 30; ++column) {
            want.push_back(std::to_string(row) + ":" + std::to_string(column) + ":" +
                           (column % 2 ? "HY000" : "22018"));
            if (row == 1 && column == 5)
                want.push_back("1:5:22003");
        }
        if (row == 1)
            want.push_back("1:1:01S07");
    }
    EXPECT_EQ(got, want);
}

TEST_F(DiagManagerTest, VersionTwoStoresTwoXStatesButExplicitStatesAsGiven)
{
    DiagManager diag(m_source);
    diag.SetODBCVersion(SQL_OV_ODBC2);
    // A state given by key is stored in its 2.x form, here S1000; the same state given as an
    // SQLState on the next line is kept as HY000.
    diag.PostError(DIAG_GENERAL_ERROR, ODBC_ERROR, talvik_wstring("K"), -1, -1);
    diag.PostError(SQLState("HY000"), ODBC_ERROR, talvik_wstring("K"), -1, -1);
    diag.PostPreformattedError(DIAG_MEM_ALLOC_ERR, 7, talvik_wstring("out of memory"), -1, -1);
    diag.PostWarning(DIAG_FRACTIONAL_TRUNC, ODBC_ERROR, talvik_wstring("K"), -1, -1);
    // The three errors share rank, row and column and so keep their posting order; the warning
    // comes last, with 01S07 turned into 01000.
    EXPECT_EQ(States(diag), (std::vector<std::string>{"S1000", "HY000", "S1001", "01000"}));
    EXPECT_EQ(ReadString(diag, 1, SQL_DIAG_CLASS_ORIGIN), "ISO 9075");
    EXPECT_EQ(ReadString(diag, 4, SQL_DIAG_SUBCLASS_ORIGIN), "ODBC 3.0");
    // Asked with the 3.x state, matched against the stored 2.x form.
    EXPECT_TRUE(diag.HasRecordWithODBC3xState(SQLState("HY001")));
    // No record was posted for this state, so the search must not match merely because other 2.x
    // states are stored.
    EXPECT_FALSE(diag.HasRecordWithODBC3xState(SQLState("HY010")));

    // Without a version set, the manager works with 3.x states.
    DiagManager v3(m_source);
    v3.PostError(DIAG_GENERAL_ERROR, ODBC_ERROR, talvik_wstring("K"), -1, -1);
    EXPECT_EQ(States(v3), (std::vector<std::string>{"HY000"}));
    EXPECT_TRUE(v3.HasRecordWithODBC3xState(SQLState("HY000")));
}

TEST_F(DiagManagerTest, OdbcVersions)
{
    DiagManager diag(m_source);
    // The values lie below, between and just above the accepted versions 2, 3 and 380, so a plain
    // range check would not pass.
    for (uint32_t bad : {0u, 1u, 4u, 381u}) {
        try {
            diag.SetODBCVersion(bad);
            // Reached when no exception came, which is the failure being looked for.
            ADD_FAILURE() << bad;
        } catch (const ErrorException& e) {
            EXPECT_EQ(e.GetStateKey(), DIAG_INVALID_ATTR_VAL);
            EXPECT_EQ(plenth_test::Utf8(e.GetMessageKeyOrText()), "InvalidAttrVal");
        }
    }
    struct Case {
        uint32_t m_version;
        bool m_atLeast2, m_atLeast3, m_atLeast380;
    };
    for (const Case& c : {Case{2, true, false, false}, Case{3, true, true, false},
                          Case{380, true, true, true}}) {
        diag.SetODBCVersion(c.m_version);
        EXPECT_EQ(diag.IsAtLeastODBCVersion(2), c.m_atLeast2) << c.m_version;
        EXPECT_EQ(diag.IsAtLeastODBCVersion(3), c.m_atLeast3) << c.m_version;
        EXPECT_EQ(diag.IsAtLeastODBCVersion(380), c.m_atLeast380) << c.m_version;
        // The answer is no even for version 2, although 2 is greater than 1: 1 is not a known
        // version, so this is more than a comparison of numbers.
        EXPECT_FALSE(diag.IsAtLeastODBCVersion(1));
    }
}

TEST_F(DiagManagerTest, FieldsAndTheirFailures)
{
    DiagManager diag(m_source, talvik_wstring("srv"), talvik_wstring("conn"));
    diag.PostError(DIAG_GENERAL_ERROR, 1, talvik_wstring("TooManyHandles"), -1, -1);
    ASSERT_EQ(diag.GetNumberOfRecords(), 1);

    // Header fields ignore the record number; record fields need one.
    SQLLEN rowCount;
    // The pattern fills the whole SQLLEN. If the driver wrote just four of its bytes, the
    // remaining ones would keep 0x5a and the value would not be 0.
    std::memset(&rowCount, 0x5a, sizeof(rowCount));
    EXPECT_EQ(diag.SQLGetDiagFieldW(0, SQL_DIAG_ROW_COUNT, &rowCount, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(rowCount, 0);  // written pointer-sized: no byte of the pattern left
    SQLINTEGER number = 0;
    EXPECT_EQ(diag.SQLGetDiagFieldW(9, SQL_DIAG_NUMBER, &number, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(number, 1);
    SQLWCHAR buffer[64];
    SQLSMALLINT length = 0;
    // For a record field, number 0 is an error, and a number past the last record is merely no
    // data.
    EXPECT_EQ(diag.SQLGetDiagFieldW(0, SQL_DIAG_SQLSTATE, buffer, sizeof(buffer), &length),
              SQL_ERROR);
    EXPECT_EQ(diag.SQLGetDiagFieldW(2, SQL_DIAG_SQLSTATE, buffer, sizeof(buffer), &length),
              SQL_NO_DATA);
    // The driver manager answers SQL_DIAG_RETURNCODE; here it is unknown.
    SQLRETURN rc = 0;
    EXPECT_EQ(diag.SQLGetDiagFieldW(1, SQL_DIAG_RETURNCODE, &rc, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(diag.SQLGetDiagFieldW(1, 999, buffer, sizeof(buffer), &length), SQL_ERROR);
    // A negative buffer length is refused before any text is copied.
    EXPECT_EQ(diag.SQLGetDiagFieldW(1, SQL_DIAG_MESSAGE_TEXT, buffer, -2, &length), SQL_ERROR);
    EXPECT_EQ(diag.GetNumberOfRecords(), 1);  // reading never posts

    EXPECT_EQ(ReadString(diag, 1, SQL_DIAG_SQLSTATE), "HY000");
    EXPECT_EQ(ReadString(diag, 1, SQL_DIAG_MESSAGE_TEXT), "Too many handles.");
    EXPECT_EQ(ReadString(diag, 1, SQL_DIAG_SERVER_NAME), "srv");
    EXPECT_EQ(ReadString(diag, 1, SQL_DIAG_CONNECTION_NAME), "conn");
    SQLINTEGER native = 0;
    EXPECT_EQ(diag.SQLGetDiagFieldW(1, SQL_DIAG_NATIVE, &native, 0, nullptr), SQL_SUCCESS);
    // The native code comes from the message source together with the text; the test did not pass
    // it in.
    EXPECT_EQ(native, 1014);

    // Byte lengths: 6 bytes hold two characters and the terminator.
    length = 0;
    EXPECT_EQ(diag.SQLGetDiagFieldW(1, SQL_DIAG_SQLSTATE, buffer, 6, &length),
              SQL_SUCCESS_WITH_INFO);
    // Two characters and the terminator take 2 x 3 = 6 bytes. The length still reports the full
    // five characters, 10 bytes, so a caller knows what to allocate.
    EXPECT_EQ(Narrow(buffer), "HY");
    EXPECT_EQ(length, 10);
    EXPECT_EQ(diag.GetNumberOfRecords(), 1);

    // A short message buffer counts characters and says the text was cut.
    SQLWCHAR state[6];
    SQLWCHAR text[6];
    length = 0;
    // Unlike the field call, this one counts in characters: six hold "Too m" and the terminator,
    // and the length of 17 is that of the whole "Too many handles."
    EXPECT_EQ(diag.SQLGetDiagRecW(1, state, &native, text, 6, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(Narrow(text), "Too m");
    EXPECT_EQ(length, 17);
    // With no text buffer the call just reports the length, and that is a plain success, not a
    // truncation.
    EXPECT_EQ(diag.SQLGetDiagRecW(1, nullptr, nullptr, nullptr, 0, &length), SQL_SUCCESS);
    EXPECT_EQ(length, 17);
    EXPECT_EQ(diag.SQLGetDiagRecW(1, state, &native, text, -1, &length), SQL_ERROR);
}

TEST_F(DiagManagerTest, ClearReusesRecordsOnlyAfterAPost)
{
    DiagManager diag(m_source);
    // Clearing a manager that has no records yet must do no harm.
    diag.Clear();
    diag.PostError(DIAG_GENERAL_ERROR, 1, talvik_wstring("K"), -1, -1);
    diag.PostWarning(DIAG_GENERAL_WARNING, 1, talvik_wstring("K"), -1, -1);
    EXPECT_TRUE(diag.HasError());
    EXPECT_TRUE(diag.HasWarning());
    diag.Clear();
    EXPECT_EQ(diag.GetNumberOfRecords(), 0);
    EXPECT_FALSE(diag.HasError());
    EXPECT_FALSE(diag.HasWarning());
    // The first post after a clear must not show anything of the earlier records. Each value
    // therefore differs from before: state, text, native code 5, row 2 and column 3. Preformatted
    // text is taken as it is, without a key lookup.
    diag.PostPreformattedWarning(SQLState("01S99"), 5, talvik_wstring("mine"), 2, 3);
    EXPECT_FALSE(diag.HasError());
    ASSERT_EQ(diag.GetNumberOfRecords(), 1);
    const Record r = Read(diag, 1);
    EXPECT_EQ(r.m_state, "01S99");
    EXPECT_EQ(r.m_text, "mine");
    EXPECT_EQ(r.m_native, 5);
    EXPECT_EQ(r.m_row, 2);
    EXPECT_EQ(r.m_column, 3);
    // A statement without a result leaves a row count of 0, not the -1 that stands for an unknown
    // count.
    diag.OnNoResult();
    EXPECT_EQ(diag.GetHeader().m_rowCount, 0);
}

TEST_F(DiagManagerTest, ExceptionsAndDataProblems)
{
    DiagManager diag(m_source);
    // The markers %1% and %2% take the parameters in order, so "x" and "4" give "value x in column
    // 4".
    m_source.Add("en-US", 2, "WithParams", "value %1% in column %2%", 2001);
    // The state passed beside the exception wins over the one inside it: the record is stored as
    // 01S02, not 01000. Row 6 and column 4 come from the exception.
    diag.PostWarning(ErrorException(DIAG_GENERAL_WARNING, 2, talvik_wstring("WithParams"),
                                    std::vector<talvik_wstring>{talvik_wstring("x"), talvik_wstring("4")}, 6, 4),
                     DIAG_OPT_VAL_CHANGED);
    // This exception carries finished text, so the text and the native code 77 go into the record
    // unchanged.
    diag.PostWarning(ErrorException(true, DIAG_GENERAL_ERROR, 77, talvik_wstring("finished")),
                     SQLState("01XYZ"));
    // The kind of data problem decides between warning and error: a lost fraction is a warning,
    // 01S07, and a number out of range is an error, 22003. HasError therefore changes between the
    // two posts.
    diag.PostDataWarningOrError(DataWarningOrError(TDW_CONV_FRACTIONAL_TRUNC,
                                                   talvik_wstring("K"), 9, 1));
    EXPECT_TRUE(diag.HasWarning());
    EXPECT_FALSE(diag.HasError());
    diag.PostDataWarningOrError(DataWarningOrError(TDW_CONV_NUMERIC_OUT_OF_RANGE,
                                                   talvik_wstring("K"), 9, 2));
    EXPECT_TRUE(diag.HasError());
    ASSERT_EQ(diag.GetNumberOfRecords(), 4);
    // 01XYZ has no row and comes first, then row 6. In row 9 the error precedes the warning,
    // although it was posted after it and has the higher column.
    Record r = Read(diag, 1);
    EXPECT_EQ(r.m_state, "01XYZ");
    EXPECT_EQ(r.m_text, "finished");
    EXPECT_EQ(r.m_native, 77);
    r = Read(diag, 2);
    EXPECT_EQ(r.m_state, "01S02");
    EXPECT_EQ(r.m_text, "value x in column 4");
    EXPECT_EQ(r.m_native, 2001);
    EXPECT_EQ(r.m_row, 6);
    r = Read(diag, 3);
    EXPECT_EQ(r.m_state, "22003");
    EXPECT_EQ(r.m_column, 2);
    r = Read(diag, 4);
    EXPECT_EQ(r.m_state, "01S07");
    EXPECT_EQ(r.m_text, "Message not found: K");
    // A key without a message still makes a record; its text names the key and its native code is
    // -1.
    EXPECT_EQ(r.m_native, -1);
}

namespace {

// Application parameter sets 2 and 5 were the two sent to the data store.
class TwoSetsMapper : public Talvik::ODBC::IParameterSetMapper {
public:
    int MapDSIIParameterSetToApplicationParameterSet(int in_set) const override
    {
        // Numbers below 1 are markers such as -1 for no row, not parameter sets, so they pass
        // through unchanged.
        if (in_set < 1)
            return in_set;
        // Set 1 becomes 2 and set 2 becomes 5. Any higher set was not sent, so its row is unknown,
        // -2.
        return in_set == 1 ? 2 : in_set == 2 ? 5 : -2;
    }
};

}  // namespace

TEST_F(DiagManagerTest, RowsOfParameterSetsAreMappedWhileAMapperIsRegistered)
{
    DiagManager diag(m_source);
    TwoSetsMapper mapper;
    diag.RegisterParameterSetMapper(mapper);
    // Mapped while posting: 2 becomes 5, -1 stays, and 3 becomes -2.
    for (int row : {2, -1, 3})
        diag.PostError(DIAG_GENERAL_ERROR, 1, talvik_wstring("K"), row, -1);
    diag.UnregisterParameterSetMapper(mapper);
    // With the mapper gone, row 1 stays 1; mapped, it would have been 2. Rows already stored keep
    // their mapped values.
    diag.PostError(DIAG_GENERAL_ERROR, 1, talvik_wstring("K"), 1, -1);
    std::vector<SQLLEN> rows;
    for (SQLSMALLINT i = 1; i <= 4; ++i)
        rows.push_back(Read(diag, i).m_row);
    EXPECT_EQ(rows, (std::vector<SQLLEN>{-2, -1, 1, 5}));
    // The block runs in a child process, so its registrations and the abort do not touch the
    // manager of this test.
    EXPECT_DEATH(
        {
            diag.RegisterParameterSetMapper(mapper);
            diag.RegisterParameterSetMapper(mapper);
        },
        "already registered");
}

TEST_F(DiagManagerTest, TruncationTextIsLoadedOncePerLocale)
{
    DiagManager diag(m_source);
    const std::vector<talvik_wstring> none;
    diag.PostWarning(DIAG_STR_RIGHT_TRUNC_WARNING, 1, talvik_wstring("StrRightTruncWarn"), none,
                     1, 1);
    // The first post may load the text. Counting from here on shows that the second one needs no
    // further load.
    const int loads = m_source.Loads();
    diag.PostWarning(DIAG_STR_RIGHT_TRUNC_WARNING, 1, talvik_wstring("StrRightTruncWarn"), none,
                     2, 1);
    EXPECT_EQ(m_source.Loads(), loads);
    // A change of locale has to make the cached text unusable, or the third record would still be
    // in English.
    diag.SetLocale("de-DE");
    EXPECT_EQ(diag.GetLocale(), "de-DE");
    diag.PostWarning(DIAG_STR_RIGHT_TRUNC_WARNING, 1, talvik_wstring("StrRightTruncWarn"), none,
                     3, 1);
    // Earlier records keep the text of the locale they were posted in.
    EXPECT_EQ(Read(diag, 1).m_text, "String data, right truncated.");
    EXPECT_EQ(Read(diag, 2).m_text, "String data, right truncated.");
    EXPECT_EQ(Read(diag, 3).m_text, "Zeichenkette rechts abgeschnitten.");
    EXPECT_EQ(Read(diag, 3).m_native, 1004);

    // Cells of a fetch share the cached text.
    diag.Clear();
    // A coordinate is row, then column. The call is given no key and no text, and the records come
    // back sorted by row although row 4 is listed first.
    diag.PostCachedTruncationWarnings({DiagManager::CellCoordinate(4, 2),
                                       DiagManager::CellCoordinate(1, 3)});
    EXPECT_TRUE(diag.HasWarning());
    ASSERT_EQ(diag.GetNumberOfRecords(), 2);
    Record r = Read(diag, 1);
    EXPECT_EQ(r.m_row, 1);
    EXPECT_EQ(r.m_column, 3);
    EXPECT_EQ(r.m_state, "01004");
    // Clearing removed the records but left the locale, so the text is still the German one.
    EXPECT_EQ(r.m_text, "Zeichenkette rechts abgeschnitten.");
    EXPECT_EQ(Read(diag, 2).m_row, 4);
}

TEST_F(DiagManagerTest, ValueCutTextIsLoadedOncePerLocale)
{
    // Registered under component 3, apart from the truncation message of component 1. The native
    // code is the same in both locales, so the text alone shows which one was used.
    m_source.Add("en-US", 3, "StrRightTrunc", "String data, right truncated.", 30211);
    m_source.Add("de-DE", 3, "StrRightTrunc", "Zeichenkette abgeschnitten.", 30211);
    DiagManager diag(m_source);
    const talvik_wstring key("StrRightTrunc");
    diag.PostWarning(DIAG_STR_RIGHT_TRUNC_WARNING, 3, key, 1, 1);
    const int loads = m_source.Loads();
    // The message was loaded by the first post, so this one must not raise the load count.
    diag.PostWarning(DIAG_STR_RIGHT_TRUNC_WARNING, 3, key, 2, 1);
    EXPECT_EQ(m_source.Loads(), loads);
    diag.SetLocale("de-DE");
    diag.PostWarning(DIAG_STR_RIGHT_TRUNC_WARNING, 3, key, 3, 1);
    // Earlier records keep the text of the locale they were posted in.
    EXPECT_EQ(Read(diag, 1).m_text, "String data, right truncated.");
    EXPECT_EQ(Read(diag, 2).m_text, "String data, right truncated.");
    const Record cut = Read(diag, 3);
    EXPECT_EQ(cut.m_text, "Zeichenkette abgeschnitten.");
    EXPECT_EQ(cut.m_state, "01004");
    EXPECT_EQ(cut.m_native, 30211);
    EXPECT_EQ(cut.m_row, 3);

    // Past the last record, and after a clear, a read finds nothing.
    SQLWCHAR state[6] = {};
    SQLWCHAR text[64] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // Three records are stored, so number 4 is just past the end.
    EXPECT_EQ(diag.SQLGetDiagRecW(4, state, &native, text, 64, &length), SQL_NO_DATA);
    diag.Clear();
    EXPECT_EQ(diag.SQLGetDiagRecW(1, state, &native, text, 64, &length), SQL_NO_DATA);
    // Number 0 stays an error even when there are no records; it does not become no data.
    EXPECT_EQ(diag.SQLGetDiagRecW(0, state, &native, text, 64, &length), SQL_ERROR);

    // A buffer too short for the shared text gets it cut, as any text.
    diag.PostWarning(DIAG_STR_RIGHT_TRUNC_WARNING, 3, key, 1, 1);
    EXPECT_EQ(diag.SQLGetDiagRecW(1, state, &native, text, 6, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(Narrow(text), "Zeich");
    // The full length of "Zeichenkette abgeschnitten.", although five characters fitted.
    EXPECT_EQ(length, 27);

    // A key the locale lacks is loaded for each record, with no record of its own.
    diag.Clear();
    diag.SetLocale("fr-FR");
    for (int row : {1, 2})
        diag.PostWarning(DIAG_STR_RIGHT_TRUNC_WARNING, 3, key, row, 1);
    // Two posts give exactly two records: for this message a missing text is not reported by an
    // additional one.
    ASSERT_EQ(diag.GetNumberOfRecords(), 2);
    EXPECT_EQ(Read(diag, 2).m_text, "Message not found: StrRightTrunc");
    EXPECT_EQ(Read(diag, 2).m_native, -1);
}

TEST_F(DiagManagerTest, MissingTruncationMessageIsReportedOnce)
{
    DiagManager diag(m_source);
    diag.SetLocale("fr-FR");
    const std::vector<talvik_wstring> none;
    for (int row : {1, 2})
        diag.PostWarning(DIAG_STR_RIGHT_TRUNC_WARNING, 1, talvik_wstring("StrRightTruncWarn"),
                         none, row, 1);
    // Two posts make three records: one 01004 for each row and a single 01000 for the missing
    // message. The second post does not add another 01000.
    ASSERT_EQ(diag.GetNumberOfRecords(), 3);
    const Record extra = Read(diag, 1);
    EXPECT_EQ(extra.m_state, "01000");
    EXPECT_EQ(extra.m_native, -1);
    EXPECT_EQ(extra.m_text, "Message not found: StrRightTruncWarn");
    EXPECT_EQ(Read(diag, 2).m_state, "01004");
    EXPECT_EQ(Read(diag, 3).m_text, "Message not found: StrRightTruncWarn");
}

namespace {

// The exports of the fake library take a callback and its argument, so the read happens inside a
// call to a driver manager function of that name.
typedef int (*FakeEntryPoint)(int (*)(void*), void*);

// The start values are ones a working read replaces: 99 is no ODBC return code, and the 0xffff
// filling is no terminator, so the text ends properly only if the read wrote one.
struct LongTextRead {
    DiagManager* m_diag;
    std::vector<SQLWCHAR> m_text = std::vector<SQLWCHAR>(1000, 0xffff);
    SQLSMALLINT m_length = 0;
    SQLRETURN m_rc = 99;
};

// Matches the callback type above; what was read goes back through the struct. The 1000 characters
// exceed the 600 of the test text, so any cut comes from the manager and not from the buffer.
int ReadLongText(void* in_arg)
{
    LongTextRead* read = static_cast<LongTextRead*>(in_arg);
    SQLWCHAR state[6];
    read->m_rc = read->m_diag->SQLGetDiagRecW(1, state, nullptr, read->m_text.data(), 1000,
                                              &read->m_length);
    return 0;
}

}  // namespace

// Some driver managers cut long texts of functions other than the diagnostic
// ones; for them the text is kept to 511 characters and a length of 512.
TEST_F(DiagManagerTest, LongTextWithAndWithoutTheDriverManagerWorkaround)
{
    // RTLD_LOCAL keeps the library's SQL function names out of the symbol lookup of other
    // libraries; they are reached through dlsym alone.
    void* fake = dlopen(PLENTH_FAKE_DM, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(fake, nullptr) << dlerror();
    FakeEntryPoint execDirect = reinterpret_cast<FakeEntryPoint>(dlsym(fake, "SQLExecDirect"));
    FakeEntryPoint getDiagRec = reinterpret_cast<FakeEntryPoint>(dlsym(fake, "SQLGetDiagRecW"));
    ASSERT_TRUE(execDirect && getDiagRec);
    // The instance is set once the fake library is loaded and deleted before it is closed. The
    // reads must lie between these two points.
    SingletonWrapperT<DMCharacteristics>::SetInstance(new DMCharacteristics());

    DiagManager diag(m_source);
    diag.PostPreformattedError(DIAG_GENERAL_ERROR, 1, talvik_wstring(std::string(600, 'x')), -1,
                               -1);
    const std::string whole(600, 'x');

    LongTextRead direct;
    // Called with no driver manager function around it, so the text comes back whole.
    direct.m_diag = &diag;
    ReadLongText(&direct);
    EXPECT_EQ(direct.m_rc, SQL_SUCCESS);
    EXPECT_EQ(direct.m_length, 600);
    EXPECT_EQ(Narrow(direct.m_text.data()), whole);

    LongTextRead underExec;
    underExec.m_diag = &diag;
    execDirect(&ReadLongText, &underExec);
    // The cut is silent: the return code is plain success, although 511 of 600 characters arrive
    // and the length says 512.
    EXPECT_EQ(underExec.m_rc, SQL_SUCCESS);
    EXPECT_EQ(underExec.m_length, 512);
    EXPECT_EQ(Narrow(underExec.m_text.data()), std::string(511, 'x'));

    LongTextRead underDiag;
    underDiag.m_diag = &diag;
    // Inside a diagnostic function the full text is given again, from the same stored record, so
    // the shortening happens on reading and not on posting.
    getDiagRec(&ReadLongText, &underDiag);
    EXPECT_EQ(underDiag.m_rc, SQL_SUCCESS);
    EXPECT_EQ(underDiag.m_length, 600);
    EXPECT_EQ(Narrow(underDiag.m_text.data()), whole);

    SingletonWrapperT<DMCharacteristics>::DeleteInstance();
    dlclose(fake);
}

namespace {

// A result that gives only its kind and its count.
class CountedResult : public Talvik::DSI::IResult {
public:
    CountedResult(Talvik::DSI::DSIResultType in_type, bool in_hasCount, uint64_t in_count)
        : m_type(in_type), m_hasCount(in_hasCount), m_count(in_count)
    {
    }
    uint32_t BulkFetch(uint32_t, const std::vector<Talvik::DSI::IBulkProcessor*>&) override { return 0; }
    void CloseCursor() override {}
    void SetDataNeeded(uint16_t, bool) override {}
    bool GetDataNeeded(uint16_t) override { return false; }
    void MarkCell(uint16_t) override {}
    Talvik::DSI::DSIResultType GetResultType() override { return m_type; }
    bool HasRowCount() override { return m_hasCount; }
    // Without a known count out_count is left untouched, so a caller must look at the return value
    // first.
    bool GetRowCount(uint64_t& out_count) override
    {
        if (m_hasCount)
            out_count = m_count;
        return m_hasCount;
    }
    Talvik::DSI::IColumns* GetSelectColumns() override { return nullptr; }
    bool IsBulkFetchSupported(std::set<uint32_t>&) override { return false; }
    void SetCursorType(Talvik::DSI::DSICursorType) override {}
    void SetFetchRowsetSize(uint32_t) override {}
    bool Move(Talvik::DSI::DSIDirection, int32_t) override { return false; }

private:
    Talvik::DSI::DSIResultType m_type;
    bool m_hasCount;
    uint64_t m_count;
};

}  // namespace

// SQL_DIAG_ROW_COUNT counts affected rows and SQL_DIAG_CURSOR_ROW_COUNT a row
// set's rows: a result gives the one of its kind and -1 for the other; an
// unknown count, or one past SQLLEN, is -1.
TEST_F(DiagManagerTest, ResultCountsByKind)
{
    using Talvik::DSI::RESULT_SET;
    using Talvik::DSI::ROW_COUNT;
    // UINT64_MAX does not fit the signed SQLLEN and becomes -1, while a row set of 0 rows stays 0,
    // so that empty and unknown can be told apart.
    const struct {
        Talvik::DSI::DSIResultType type;
        bool hasCount;
        uint64_t count;
        SQLLEN rowCount;
        SQLLEN cursorRowCount;
    } cases[] = {
        {ROW_COUNT, true, 7, 7, -1},
        {RESULT_SET, true, 12, -1, 12},
        {ROW_COUNT, false, 0, -1, -1},
        {RESULT_SET, false, 0, -1, -1},
        {ROW_COUNT, true, UINT64_MAX, -1, -1},
        {RESULT_SET, true, 0, -1, 0},
    };
    // One manager takes all results in turn, so a count left over from the result before would
    // show up as a wrong value.
    DiagManager diag(m_source);
    for (const auto& c : cases) {
        CountedResult result(c.type, c.hasCount, c.count);
        diag.OnNewResult(result);
        // 99 appears in none of the cases, so a field that was not written is noticed.
        SQLLEN rowCount = 99, cursorRowCount = 99;
        EXPECT_EQ(diag.SQLGetDiagFieldW(0, SQL_DIAG_ROW_COUNT, &rowCount, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(diag.SQLGetDiagFieldW(0, SQL_DIAG_CURSOR_ROW_COUNT, &cursorRowCount, 0, nullptr),
                  SQL_SUCCESS);
        EXPECT_EQ(rowCount, c.rowCount) << c.type << " " << c.count;
        EXPECT_EQ(cursorRowCount, c.cursorRowCount) << c.type << " " << c.count;
    }
}
