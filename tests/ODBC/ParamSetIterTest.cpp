// The input and output walks over an execution's parameter sets: binding
// layouts, what each length and indicator value means, the errors with
// their row and column, output buffers and truncation, and the
// pre-converted data-at-execution values kept in step with the rows.
#include <cstddef>
#include <cstring>
#include <vector>

#include "InputParamSetIter.h"
#include "OutputParamSetIter.h"
#include "ParamValueConverter.h"
#include "ParameterSetStatusSet.h"
#include "PreConvertedPushedParameterData.h"
#include "QueryExecutorFixture.h"

namespace odbctest {
namespace {

using Talvik::ODBC::InputParamSetIter;
using Talvik::ODBC::OutputParamSetIter;
using Talvik::ODBC::ParameterSets;
using Talvik::ODBC::ParameterSetStatusSet;
using Talvik::ODBC::ParamValueConverter;
using Talvik::ODBC::PreConvertedPushedParameterData;

// The walks take their bindings from the statement's descriptors, so a test first binds its
// parameters and sets the array size, then calls Run or ReadOne. Both build new walks on each
// call, which lets a test rebind and run again.
class ParamSetIterTest : public QueryExecutorTest {
protected:
    // Runs the executor over input and output walks of in_numParams parameters.
    void Run(ScriptedExecutor& io_executor, uint16_t in_numParams,
             PreConvertedPushedParameterData* in_preConverted = nullptr)
    {
        // The sets, the converter and the statuses are handed to the walks by reference and are
        // declared first, so they are destroyed after them.
        ParameterSets sets(*m_statement->GetAPD(), in_numParams != 0);
        ParamValueConverter converter(*m_statement);
        ParameterSetStatusSet statuses(*m_statement, io_executor, sets);
        InputParamSetIter input(*m_statement, in_numParams, sets, converter, in_preConverted);
        OutputParamSetIter output(*m_statement, statuses, in_numParams);
        io_executor.Execute(&m_statement->GetDiagManager(), &input, &output, &statuses);
    }
    // What the single input source of a one-row binding reads, or the error.
    std::string ReadOne()
    {
        ParameterSets sets(*m_statement->GetAPD(), true);
        ParamValueConverter converter(*m_statement);
        InputParamSetIter input(*m_statement, 1, sets, converter, nullptr);
        std::string read;
        // An error is turned into text with its state, key, row and column, so that a test
        // compares one string whether the read succeeds or fails.
        const std::string error = ErrorOf([&] {
            EXPECT_TRUE(input.Next());
            std::vector<Talvik::DSI::IParameterSource*> sources;
            input.GetParameterSet()->GetParamSources(sources);
            read = ReadSource(*sources.at(0));
        });
        // The error comes first because a failed read leaves the other string empty, which would
        // look like an empty value.
        return error.empty() ? read : error;
    }
};

TEST_F(ParamSetIterTest, RowWiseBindingReadsEachSetAtItsRow)
{
    struct Row {
        SQLINTEGER id;
        SQLLEN idLength;
        char name[16];
        SQLLEN nameLength;
    };
    // With 8-byte lengths the row takes exactly 40 bytes: 4 for the number, 4 of padding, 8, 16
    // and 8. Where it is smaller the rows still lie 40 bytes apart.
    static_assert(sizeof(Row) <= 40, "a row fits its 40 bytes");
    const size_t rowSize = 40;
    // The 8 bytes in front of the first row are what the bind offset has to skip.
    std::vector<unsigned char> buffer(8 + 3 * rowSize);
    const char* names[3] = {"ann", "bo", "cyd"};
    for (int r = 0; r < 3; ++r) {
        Row row{};
        row.id = 100 + r;
        row.idLength = sizeof(SQLINTEGER);
        std::strcpy(row.name, names[r]);
        row.nameLength = SQL_NTS;
        // The row is built apart and copied in as bytes, since the buffer is a plain byte array
        // with no Row objects in it.
        std::memcpy(&buffer[8 + r * rowSize], &row, sizeof(row));
    }
    unsigned char* base = buffer.data();
    // The bound addresses leave out the 8 leading bytes. The walk must add the bind offset and
    // then 40 bytes per row to data and length pointers alike: the second row's number is read at
    // 8 + 40 = 48.
    m_statement->Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, base + offsetof(Row, id), 4,
                      reinterpret_cast<SQLLEN*>(base + offsetof(Row, idLength)));
    m_statement->Bind(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, base + offsetof(Row, name), 16,
                      reinterpret_cast<SQLLEN*>(base + offsetof(Row, nameLength)));
    // A bind type other than SQL_BIND_BY_COLUMN is the size of a row, and this ODBC call takes the
    // number itself in its pointer argument.
    ASSERT_EQ(SQL_SUCCESS, m_statement->GetAPD()->SQLSetDescFieldW(
                               0, SQL_DESC_BIND_TYPE, reinterpret_cast<SQLPOINTER>(rowSize), 0));
    m_statement->GetAPD()->SetBindOffset(8);
    m_statement->SetArraySize(3);

    ScriptedExecutor executor;
    Run(executor, 2);
    EXPECT_EQ((std::vector<std::string>{"p1=100;p2=ann", "p1=101;p2=bo", "p1=102;p2=cyd"}),
              executor.reads);
}

TEST_F(ParamSetIterTest, ColumnWiseBindingStridesByElementAndLength)
{
    // The second number is 8 but its length says SQL_NULL_DATA, so the 8 must not be read.
    SQLINTEGER ids[3] = {7, 8, 9};
    SQLLEN idLengths[3] = {4, SQL_NULL_DATA, 4};
    char names[3][6] = {"xy", "abcde", "q"};
    SQLLEN nameLengths[3] = {2, 3, SQL_NTS};
    m_statement->Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, ids, 4, idLengths);
    // Text elements lie one buffer length apart, so the third name starts at byte 12. Lengths
    // advance by the size of SQLLEN, and 3 cuts "abcde" to "abc".
    m_statement->Bind(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, names, 6, nameLengths);
    m_statement->SetArraySize(3);

    ScriptedExecutor executor;
    Run(executor, 2);
    EXPECT_EQ((std::vector<std::string>{"p1=7;p2=xy", "p1=NULL;p2=abc", "p1=9;p2=q"}), executor.reads);
}

TEST_F(ParamSetIterTest, LengthAndIndicatorValuesDecideWhatTheSourceHolds)
{
    struct Case {
        SQLLEN octet;
        SQLLEN indicator;
        bool data;
        const char* read;
    };
    // SQL_NULL_DATA in the indicator wins over every length, even one that asks for data at
    // execution. Otherwise the length decides: SQL_NTS reads to the terminator,
    // SQL_LEN_DATA_AT_EXEC(10), which is -110, counts as pushed data, and -7, which has no
    // meaning, is refused. Errors end with row and column.
    const Case cases[] = {
        {3, 0, true, "abc"},
        {SQL_NTS, 0, true, "abcdef"},
        {0, 0, true, ""},
        {5, SQL_NULL_DATA, true, "NULL"},
        {SQL_DEFAULT_PARAM, 0, true, "default"},
        {SQL_DATA_AT_EXEC, 0, true, "pushed"},
        {SQL_LEN_DATA_AT_EXEC(10), 0, true, "pushed"},
        {SQL_LEN_DATA_AT_EXEC(10), SQL_NULL_DATA, true, "NULL"},
        {-7, 0, true, "HY090 InvalidStrOrBuffLen 1 1"},
        {3, SQL_NULL_DATA, false, "NULL"},
        {5, 5, false, "HY009 InvalidNullPointerInputParamConv 1 1"},
        {SQL_NTS, SQL_NTS, false, "HY009 InvalidNullPointerInputParamConv 1 1"},
        {3, -7, false, "NULL"},
    };
    char text[] = "abcdef";
    for (const Case& c : cases) {
        // A binding keeps pointers to variables that can be written, so the constant case is
        // copied. The copies live to the end of the iteration, after ReadOne has read through
        // them.
        SQLLEN octet = c.octet;
        SQLLEN indicator = c.indicator;
        m_statement->Bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, c.data ? text : nullptr,
                          sizeof(text), &octet, &indicator);
        EXPECT_EQ(c.read, ReadOne()) << c.octet << " / " << c.indicator << " / " << c.data;
    }

    // SQL_NTS of binary data stops at the first zero byte; length 0 needs no buffer.
    unsigned char bytes[] = {1, 2, 0, 4};
    SQLLEN octet = SQL_NTS;
    m_statement->Bind(1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, 8, bytes, 4, &octet);
    EXPECT_EQ(std::string("\x01\x02", 2), ReadOne());
    // The brackets assign the new length and give the variable itself, whose address is then
    // passed. A length of 0 returns before the missing data pointer matters, while 5 in the next
    // call is an error for the row and column given, 4 and 2.
    EXPECT_EQ(0, ParamValueConverter::GetLengthOfSourceData(nullptr, &(octet = 0), 1, 1));
    EXPECT_EQ("HY090 InvalidStrOrBuffLen 4 2", ErrorOf([&] {
                  ParamValueConverter::GetLengthOfSourceData(nullptr, &(octet = 5), 4, 2);
              }));
}

TEST_F(ParamSetIterTest, HexTextFillsTheRoomOfABinaryParameter)
{
    char hex[] = "0aFF10c3";
    SQLLEN octet = SQL_NTS;
    // Eight hex digits into BINARY(4): four bytes.
    m_statement->Bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_BINARY, 4, hex, sizeof(hex), &octet);
    // Upper- and lower-case digits are mixed on purpose. Two digits make one byte, so the eight
    // fill the parameter's four bytes exactly.
    EXPECT_EQ(std::string("\x0a\xff\x10\xc3", 4), ReadOne());
    // An odd digit count is refused with the parameter's row and column.
    char odd[] = "0aF";
    // The length variable still holds SQL_NTS, so the three digits are again counted up to the
    // terminator.
    m_statement->Bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_BINARY, 4, odd, sizeof(odd), &octet);
    EXPECT_EQ("22018", ReadOne().substr(0, 5));
}

TEST_F(ParamSetIterTest, OutputValuesReachTheBuffersWithTruncationAndNullRules)
{
    char cutText[4] = {};
    SQLLEN cutLength = 0;
    SQLINTEGER number = 0;
    SQLLEN numberIndicator = 0;
    m_statement->Bind(1, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 20, cutText, sizeof(cutText),
                      &cutLength);
    m_statement->Bind(2, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, &number, 4, &numberIndicator);
    ScriptedExecutor executor;
    // The function stands in for the data source writing its output. It is called for every
    // parameter of every set, so it tells them apart by number.
    executor.writeOutput = [](uint32_t, Talvik::DSI::IParameterSource& io_source) {
        Talvik::Support::SqlData* cell = io_source.GetSqlDataForOutput();
        cell->SetNull(false);
        if (io_source.GetParameterNumber() == 1) {
            cell->SetLength(8);
            std::memcpy(cell->GetBuffer(), "abcdefgh", 8);
        } else {
            // The NULL replaces the state set above for both parameters; only the indicator is
            // checked afterwards, as a NULL has no value to deliver.
            cell->SetNull(true);
        }
    };
    Run(executor, 2);
    EXPECT_STREQ("abc", cutText);
    // The buffer takes three characters and the terminator, but the length is that of the whole
    // value, which tells the application how much was cut.
    EXPECT_EQ(8, cutLength);
    EXPECT_EQ(SQL_NULL_DATA, numberIndicator);
    const std::vector<Record> records = Records(m_statement->GetDiagManager());
    // The single record belongs to the cut text. The NULL had an indicator to go to and adds none.
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("01004", records[0].state);
    SQLLEN row = 0;
    SQLINTEGER column = 0;
    bool cut = false;
    // ODBC defines the row number as SQLLEN and the column number as SQLINTEGER, so the variables
    // must differ in type.
    m_statement->GetDiagManager().GetField(1, SQL_DIAG_ROW_NUMBER, sizeof(row), true, &row, cut,
                                           nullptr);
    m_statement->GetDiagManager().GetField(1, SQL_DIAG_COLUMN_NUMBER, 0, true, &column, cut,
                                           nullptr);
    EXPECT_EQ(1, row);
    EXPECT_EQ(1, column);
}

// Every set writes its whole value again, cut to the buffer; a NULL without
// an indicator fails only its own set.
TEST_F(ParamSetIterTest, EverySetOfAnArrayWritesItsOutputAfresh)
{
    char texts[2][4] = {};
    SQLLEN textLengths[2] = {0, 0};
    SQLINTEGER numbers[2] = {0, 0};
    m_statement->Bind(1, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 20, texts, 4, textLengths);
    // This parameter has no indicator on purpose: the first set's 5 needs none, but the second
    // set's NULL has nowhere to go.
    m_statement->Bind(2, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, numbers, 4, nullptr);
    m_statement->SetArraySize(2);
    SQLUSMALLINT statuses[2] = {};
    m_statement->SetStatuses(statuses);
    ScriptedExecutor executor;
    executor.writeOutput = [](uint32_t in_set, Talvik::DSI::IParameterSource& io_source) {
        Talvik::Support::SqlData* cell = io_source.GetSqlDataForOutput();
        cell->SetNull(false);
        if (io_source.GetParameterNumber() == 1) {
            // The second value is shorter than the first, so a length or a cut carried over from
            // the first set would show in the second.
            const std::string text = in_set == 1 ? "wxyz12" : "ab";
            cell->SetLength(static_cast<uint32_t>(text.size()));
            std::memcpy(cell->GetBuffer(), text.data(), text.size());
        } else if (in_set == 1) {
            const int32_t answer = 5;
            std::memcpy(cell->GetBuffer(), &answer, 4);
        } else {
            cell->SetNull(true);
        }
    };
    // The executor is not told to continue after errors, so the failure of set 2 leaves Run as an
    // exception that names row 2 and column 2.
    EXPECT_EQ("22002 NullIndPtrNotSupplied 2 2", ErrorOf([&] { Run(executor, 2); }));
    EXPECT_STREQ("wxy", texts[0]);
    EXPECT_EQ(6, textLengths[0]);
    EXPECT_EQ(5, numbers[0]);
    // Parameter 1 of the failing set was written before parameter 2 raised the error, and it stays
    // written.
    EXPECT_STREQ("ab", texts[1]);
    EXPECT_EQ(2, textLengths[1]);
    EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[0]);
    EXPECT_EQ(SQL_PARAM_ERROR, statuses[1]);
    const std::vector<Record> records = Records(m_statement->GetDiagManager());
    // Only the cut of "wxyz12" left a record. The NULL error was thrown to the caller and is not
    // in the diagnostics manager here.
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("01004", records[0].state);
}

TEST_F(ParamSetIterTest, AnUnboundOutputBufferIsSkippedOnlyForNull)
{
    // Neither set has a data buffer. The first says SQL_NULL_DATA and is passed over, whereas the
    // second says 0 and so expects a buffer that is not there.
    SQLLEN indicators[2] = {SQL_NULL_DATA, 0};
    m_statement->Bind(1, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, nullptr, 4, indicators);
    m_statement->SetArraySize(2);
    SQLUSMALLINT statuses[2] = {};
    m_statement->SetStatuses(statuses);
    ScriptedExecutor executor;
    EXPECT_EQ("HY090 InvalidStrOrBuffLen 2 1", ErrorOf([&] { Run(executor, 1); }));
    EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[0]);
    EXPECT_EQ(SQL_PARAM_ERROR, statuses[1]);
}

TEST_F(ParamSetIterTest, InputOutputWithoutIndicatorKeepsItsInputUnlessAskedFor)
{
    SQLINTEGER value = 41;
    // Without a length pointer a number is taken as not NULL and its size follows from the C type,
    // so the input 41 can still be read.
    m_statement->Bind(1, SQL_PARAM_INPUT_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, &value, 4, nullptr);
    ScriptedExecutor executor;
    // The executor writes no output in this run, so the value must remain the application's own
    // and the missing indicator must cause no error.
    Run(executor, 1);
    EXPECT_EQ((std::vector<std::string>{"p1=41"}), executor.reads);
    EXPECT_EQ(41, value);
    executor.writeOutput = [](uint32_t, Talvik::DSI::IParameterSource& io_source) {
        Talvik::Support::SqlData* cell = io_source.GetSqlDataForOutput();
        cell->SetNull(false);
        const int32_t answer = 42;
        std::memcpy(cell->GetBuffer(), &answer, 4);
    };
    Run(executor, 1);
    EXPECT_EQ(42, value);
}

TEST_F(ParamSetIterTest, PreConvertedValuesStayInStepWhenARowFails)
{
    // Parameter 1 fails in row 2 (no buffer for a length); parameter 2 has
    // data at execution in every row, converted by this layer (INTEGER from text).
    char text[3][4] = {"a", "b", "c"};
    SQLLEN textLengths[3] = {1, 1, 1};
    SQLLEN atExec[3] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
    char dummy[4] = {};
    m_statement->Bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 4, text, 4, textLengths);
    m_statement->Bind(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 0, dummy, 0, atExec);
    m_statement->SetArraySize(3);
    // The walk reads lengths through the bound pointer when it reaches the row, so a change made
    // after binding still counts. A length of -9 has no defined meaning.
    textLengths[1] = -9;

    // The store looks at the bindings when it is made, so it has to come after them. Only
    // parameters with data at execution that this layer converts get a context, which leaves out
    // parameter 1.
    PreConvertedPushedParameterData preConverted(*m_statement, 2);
    ASSERT_FALSE(preConverted.HasContext(1));
    ASSERT_TRUE(preConverted.HasContext(2));
    Talvik::DSI::IParameterSource* source = nullptr;
    // This source only supplies a cell of the parameter's SQL type, in which the test builds the
    // values as the conversion of pushed data would.
    std::unique_ptr<Talvik::ODBC::ExecuteParamSource> cell(
        m_statement->GetIPD()->MakeNewExecuteParamSource(2, true));
    source = cell.get();
    for (int32_t value : {10, 20, 30}) {
        Talvik::Support::SqlData* data = source->GetInputSqlData();
        data->SetNull(false);
        std::memcpy(data->GetBuffer(), &value, 4);
        // The cell is used again for the next value, so the store has to copy its bytes here, not
        // keep the pointer.
        preConverted.AddConvertedValue(2, data);
    }
    // Fixed-length values carry no length field.
    EXPECT_EQ(15u, preConverted.GetContext(2)->Data.size());

    ScriptedExecutor executor;
    // Row 3 must still be run after row 2 has failed, or nothing would show whether the stored
    // values kept in step.
    executor.continueOnError = true;
    Run(executor, 2, &preConverted);
    // Row 2 fails at parameter 1, before its parameter 2 is read. Its stored 20 has to be dropped
    // all the same, otherwise row 3 would get 20 in place of 30.
    EXPECT_EQ((std::vector<std::string>{"p1=a;p2=10", "p1=c;p2=30"}), executor.reads);
    EXPECT_TRUE(preConverted.IsEmpty());
    EXPECT_EQ("HY090", OneState(m_statement->GetDiagManager()));
}

TEST_F(ParamSetIterTest, PreConvertedRecordsKeepTheirFormat)
{
    char dummy[4] = {};
    SQLLEN atExec = SQL_DATA_AT_EXEC;
    m_statement->Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_VARCHAR, 10, dummy, 4, &atExec);
    PreConvertedPushedParameterData store(*m_statement, 1);
    ASSERT_TRUE(store.HasContext(1));
    std::unique_ptr<Talvik::ODBC::ExecuteParamSource> source(
        m_statement->GetIPD()->MakeNewExecuteParamSource(1, true));
    Talvik::Support::SqlData* value = source->GetInputSqlData();
    value->SetNull(false);
    value->SetLength(2);
    std::memcpy(value->GetBuffer(), "ab", 2);
    // A new record returns the position where it starts, so the first gives 0 and the later ones 9
    // and 10. Appending instead returns 4, the length of the value once "cd" has joined "ab".
    EXPECT_EQ(0u, store.AddConvertedValue(1, value));
    std::memcpy(value->GetBuffer(), "cd", 2);
    EXPECT_EQ(4u, store.AppendDataToPreviouslyAddedConvertedValue(1, *value));
    value->SetNull(true);
    EXPECT_EQ(9u, store.AddConvertedValue(1, value));
    EXPECT_EQ(10u, store.AddConvertedValue(1, nullptr));
    // A record opens with a marker: 0 for a value, 1 for NULL, 2 where a null pointer was added. A
    // value of varying length follows its marker with four length bytes, lowest first, and then
    // its data, so appending has to raise the length already stored from 2 to 4.
    const std::vector<uint8_t> expected = {0, 4, 0, 0, 0, 'a', 'b', 'c', 'd', 1, 2};
    EXPECT_EQ(expected, store.GetContext(1)->Data);

    // The cell is set to NULL before reading, so the check below proves that reading a value
    // clears that state.
    value->SetNull(true);
    ASSERT_TRUE(store.GetNextConvertedValue(1, *value));
    EXPECT_FALSE(value->IsNull());
    EXPECT_EQ("abcd", std::string(static_cast<const char*>(value->GetBuffer()), value->GetLength()));
    ASSERT_TRUE(store.GetNextConvertedValue(1, *value));
    EXPECT_TRUE(value->IsNull());
    EXPECT_FALSE(store.IsEmpty());
    // The marker 2 gives false because there is no value to hand out, but it is consumed like the
    // others, and only then is the store empty.
    EXPECT_FALSE(store.GetNextConvertedValue(1, *value));
    EXPECT_TRUE(store.IsEmpty());
    // A caller may not read more records than were added: at the end the store aborts instead of
    // returning false, which already means a record without a value.
    EXPECT_DEATH(store.GetNextConvertedValue(1, *value), "ctxt.ReadIndex < ctxt.Data.size");
}

}  // namespace
}  // namespace odbctest
