// The conversion listeners, and the conversion calls of the value holders
// through the process-wide converter factory.
#include <gtest/gtest.h>

#include <cstring>

#include <sql.h>
#include <sqlext.h>

#include "ErrorException.h"
#include "RecordingWarningListener.h"
#include "SingletonWrapperT.h"
#include "TypedDataTestUtil.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/Conversions/SqlToCConverterTableBuilder.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/MultiRowsConversionListener.h"
#include "TypedDataWrapper/SingleRowConversionListener.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

using namespace Talvik::Support;
using tdw_test::RecordingWarningListener;

namespace {

// Checks what becomes of a conversion result. The single-row listener keeps a copy of the most
// severe one, the multi-row listener passes each on with its position and notes the row, and the
// holders' Convert calls post warnings and throw errors. The holders find their converters through
// the SqlConverterFactory instance in SingletonWrapperT, which is shared state: tests that need it
// set it first and delete it afterwards, and the death test needs it absent. Fakes choose the
// result in the fixture; the last test uses real converters.
const ConversionResult& Truncation() { return ConversionResult::MAKE_STRING_TRUNCATION(); }
// The error to go with Truncation. Both return a reference to an object that outlives the call, so
// the fakes can keep its address.
const ConversionResult& OutOfRange()
{
    return ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_TOO_LARGE);
}

TEST(SingleRowConversionListenerTest, KeepsTheMostSevereResult)
{
    {
        SingleRowConversionListener listener;
        EXPECT_EQ(listener.GetResult(), nullptr);
        EXPECT_EQ(listener.TakeResult(), nullptr);
    }
    {
        // Of two results of the same weight the later one is taken; the first
        // copy is freed (AddressSanitizer's leak check).
        SingleRowConversionListener listener;
        listener.Post(Truncation());
        listener.Post(ConversionResult::MAKE_FRACTIONAL_TRUNCATION(
            CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN));
        ASSERT_NE(listener.GetResult(), nullptr);
        EXPECT_EQ(listener.GetResult()->m_conversionState, CONV_FRACTIONAL_TRUNCATION);
        // The listener holds a copy of its own, not the shared object it was given.
        EXPECT_NE(listener.GetResult(), &ConversionResult::MAKE_FRACTIONAL_TRUNCATION(
                                            CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN));
    }
    {
        // An error followed by a warning stays the error, not the last post:
        // the warning would report a failed conversion as a success with
        // remarks.
        SingleRowConversionListener listener;
        listener.Post(OutOfRange());
        listener.Post(Truncation());
        ASSERT_NE(listener.GetResult(), nullptr);
        EXPECT_EQ(listener.GetResult()->m_conversionState, CONV_NUMERIC_OUT_OF_RANGE);
        listener.Post(ConversionResult::MAKE_INVALID_CHAR_VAL_FOR_CAST());
        // Taking hands the result to the caller, who must free it, and leaves the listener empty.
        AutoPtr<ConversionResult> taken(listener.TakeResult());
        EXPECT_EQ(taken->m_conversionState, CONV_INVALID_CHAR_VAL_FOR_CAST);
        EXPECT_EQ(listener.GetResult(), nullptr);
    }
    {
        // A warning followed by an error is an error.
        SingleRowConversionListener listener;
        listener.Post(Truncation());
        listener.Post(OutOfRange());
        EXPECT_EQ(listener.GetResult()->m_conversionState, CONV_NUMERIC_OUT_OF_RANGE);
        // Posting the held result itself changes nothing.
        const ConversionResult* held = listener.GetResult();
        // A listener that freed its copy before cloning the argument would read freed memory here.
        listener.Post(*held);
        EXPECT_EQ(listener.GetResult(), held);
    }
}

TEST(MultiRowsConversionListenerTest, StampsColumnAndRowAndRecordsRows)
{
    RecordingWarningListener warnings;
    uint32_t row = 5;
    // The column comes in counted from 0 and is reported from 1, so 2 becomes 3. The row is taken
    // by reference and reported unshifted.
    MultiRowsConversionListener listener(2, row, warnings);
    EXPECT_EQ(listener.GetColumnNumber(), 3);
    EXPECT_EQ(&listener.GetRowNumberSource(), &row);

    listener.Post(Truncation());
    // Posted twice on purpose: both posts reach the warning listener, while the set holds row 5
    // once.
    listener.Post(Truncation());
    ASSERT_EQ(warnings.posts.size(), 2u);
    EXPECT_FALSE(warnings.posts[0].isError);
    EXPECT_EQ(warnings.posts[0].state, DIAG_STR_RIGHT_TRUNC_WARNING);
    EXPECT_EQ(warnings.posts[0].column, 3);
    EXPECT_EQ(warnings.posts[0].row, 5);
    EXPECT_EQ(listener.GetWarningRows(), (std::set<uint32_t>{5}));
    EXPECT_TRUE(listener.GetErrorRows().empty());

    // An error is posted, never thrown.
    listener.Post(OutOfRange());
    ASSERT_EQ(warnings.posts.size(), 3u);
    EXPECT_TRUE(warnings.posts[2].isError);
    EXPECT_EQ(warnings.posts[2].state, DIAG_NUMERIC_VAL_OUT_OF_RANGE);
    EXPECT_EQ(warnings.posts[2].params, (std::vector<std::string>{"3", "5"}));
    EXPECT_EQ(listener.GetErrorRows(), (std::set<uint32_t>{5}));
    // An error does not take the row out of the warning set; row 5 is now in both.
    EXPECT_EQ(listener.GetWarningRows(), (std::set<uint32_t>{5}));

    // Changing the caller's variable is enough to move the listener to row 9.
    row = 9;
    // Notes the row without posting, so the count of posts stays at 3.
    listener.OnWarning();
    EXPECT_EQ(listener.GetWarningRows(), (std::set<uint32_t>{5, 9}));
    EXPECT_EQ(warnings.posts.size(), 3u);

    // Clears the two sets and leaves the counter and the column as they were.
    listener.Reset();
    EXPECT_TRUE(listener.GetWarningRows().empty());
    EXPECT_TRUE(listener.GetErrorRows().empty());
    EXPECT_EQ(row, 9u);
    EXPECT_EQ(listener.GetColumnNumber(), 3);
}

TEST(MultiRowsConversionListenerTest, RegisteredCounterIsCopiedOnce)
{
    RecordingWarningListener warnings;
    uint32_t own = 1;
    MultiRowsConversionListener listener(0, own, warnings);
    uint32_t other = 40;
    // Copies the value 40 into own and keeps no link: the later 41 is not seen, and the listener
    // still reads its row from own.
    listener.RegisterRowNumberSource(other);
    other = 41;
    EXPECT_EQ(own, 40u);
    EXPECT_EQ(&listener.GetRowNumberSource(), &own);
    listener.Post(Truncation());
    ASSERT_EQ(warnings.posts.size(), 1u);
    EXPECT_EQ(warnings.posts[0].row, 40);
    EXPECT_EQ(warnings.posts[0].column, 1);
}

TEST(MultiRowsConversionListenerTest, ThrowingCheckChangesNoSet)
{
    RecordingWarningListener warnings;
    uint32_t row = 2;
    MultiRowsConversionListener listener(0, row, warnings);
    // This result leaves Post as an exception, unlike the out-of-range error, which is posted. The
    // sets stay empty, so a row must not be noted before the check has returned.
    EXPECT_THROW(listener.Post(ConversionResult::MAKE_RETRIEVAL_ERROR()), ErrorException);
    EXPECT_TRUE(listener.GetWarningRows().empty());
    EXPECT_TRUE(listener.GetErrorRows().empty());
}

// Converters that write a marker and return a chosen result.
struct FakeCToSql : ICToSqlConverter {
    // Not owned. Null stands for a conversion with nothing to report.
    const ConversionResult* result;
    explicit FakeCToSql(const ConversionResult* in_result) : result(in_result) {}
    ConversionResult* Convert(SqlCData&, SqlData& io_target) override
    {
        *static_cast<int*>(io_target.GetBuffer()) = 42;
        // A clone, because the receiver of a result deletes it and the original is shared.
        return result ? result->Clone() : nullptr;
    }
};
// The other direction. Its marker is a converted length of 7, since it writes no buffer.
struct FakeSqlToC : ISqlToCConverter {
    const ConversionResult* result;
    explicit FakeSqlToC(const ConversionResult* in_result) : result(in_result) {}
    ConversionResult* Convert(SqlData&, SqlCData& io_target) override
    {
        io_target.SetConvertedLength(7);
        return result ? result->Clone() : nullptr;
    }
};
// Supplies converters through the custom hooks, so its tables can stay empty. The result is read
// when a converter is made, and the holders ask for a new one at each Convert, so a test can
// change it between calls.
struct FakeFactory : SqlConverterFactory {
    const ConversionResult* result = nullptr;
    IWarningListener* seenListener = nullptr;
    AutoPtr<ISqlToCConverter> CreateNewCustomSqlToCConverter(const SqlData&, const SqlCData&,
                                                             IWarningListener* in_listener) override
    {
        seenListener = in_listener;
        return AutoPtr<ISqlToCConverter>(new FakeSqlToC(result));
    }
    AutoPtr<ICToSqlConverter> CreateNewCustomCToSqlConverter(const SqlCData&, const SqlData&,
                                                             IWarningListener* in_listener) override
    {
        seenListener = in_listener;
        return AutoPtr<ICToSqlConverter>(new FakeCToSql(result));
    }
};

class HolderConvertTest : public ::testing::Test {
protected:
    SqlDataTypeUtilities m_sqlUtilities;
    SqlTypeMetadataFactory m_metadataFactory{&m_sqlUtilities, ENC_UTF_8, ENC_UTF_16LE};
    SqlCDataTypeUtilities m_cUtilities;
    SqlCTypeMetadataFactory m_cFactory{&m_cUtilities};
    // Must come after m_metadataFactory, as members are built in the order they are declared.
    AutoPtr<SqlTypeMetadata> m_intMeta{
        m_metadataFactory.CreateNewSqlTypeMetadata(SQL_INTEGER, false, TDW_BUFFER_OWNED)};
    SqlDataFactory m_dataFactory;
    // Kept for setting results; the wrapper takes over the object in SetUp and lets go of it in
    // TearDown.
    FakeFactory* m_factory = nullptr;

    void SetUp() override
    {
        m_factory = new FakeFactory();
        SingletonWrapperT<SqlConverterFactory>::SetInstance(m_factory);
    }
    // Runs after a failed assertion too, which keeps the instance from reaching a test that needs
    // it absent.
    void TearDown() override { SingletonWrapperT<SqlConverterFactory>::DeleteInstance(); }
};

TEST_F(HolderConvertTest, WarningsArePostedErrorsThrown)
{
    RecordingWarningListener warnings;
    AutoPtr<SqlData> sql = m_dataFactory.CreateNewSqlData(*m_intMeta);
    SqlCData c(m_cFactory, SQL_C_LONG);

    // The receiver is the target: this runs the C-to-SQL fake, and c.Convert below runs the
    // SQL-to-C one.
    sql->Convert(c, &warnings);
    EXPECT_EQ(*static_cast<int*>(sql->GetBuffer()), 42);
    EXPECT_EQ(m_factory->seenListener, &warnings);
    EXPECT_TRUE(warnings.posts.empty());

    m_factory->result = &Truncation();
    c.Convert(*sql, &warnings);
    EXPECT_EQ(c.GetConvertedLength(), 7);
    ASSERT_EQ(warnings.posts.size(), 1u);
    EXPECT_FALSE(warnings.posts[0].isError);
    // A holder converted on its own has no position to report, so row and column are 0.
    EXPECT_EQ(warnings.posts[0].row, 0);
    EXPECT_EQ(warnings.posts[0].column, 0);

    // The error leaves after the converter has written.
    m_factory->result = &OutOfRange();
    *static_cast<int*>(sql->GetBuffer()) = 0;
    EXPECT_THROW(sql->Convert(c, &warnings), ErrorException);
    EXPECT_EQ(*static_cast<int*>(sql->GetBuffer()), 42);
    // Cleared so that the 7 below must come from the call that throws.
    c.SetConvertedLength(0);
    EXPECT_THROW(c.Convert(*sql, &warnings), ErrorException);
    EXPECT_EQ(c.GetConvertedLength(), 7);
    EXPECT_EQ(warnings.posts.size(), 1u);
}

TEST(HolderConvertWithoutFactoryTest, MissingFactoryStopsTheProcess)
{
    SqlDataTypeUtilities sqlUtilities;
    SqlTypeMetadataFactory metadataFactory{&sqlUtilities, ENC_UTF_8, ENC_UTF_16LE};
    AutoPtr<SqlTypeMetadata> meta(
        metadataFactory.CreateNewSqlTypeMetadata(SQL_INTEGER, false, TDW_BUFFER_OWNED));
    SqlDataFactory dataFactory;
    AutoPtr<SqlData> sql = dataFactory.CreateNewSqlData(*meta);
    SqlCDataTypeUtilities cUtilities;
    SqlCTypeMetadataFactory cFactory{&cUtilities};
    SqlCData c(cFactory, SQL_C_LONG);
    RecordingWarningListener warnings;
    // The death checks below mean something just when no earlier test has left an instance behind.
    ASSERT_FALSE(SingletonWrapperT<SqlConverterFactory>::HasInstance());
    // Runs in a child process, so the test goes on to the second call. The text is matched against
    // the child's error output.
    EXPECT_DEATH(sql->Convert(c, &warnings), "s_instance");
    EXPECT_DEATH(c.Convert(*sql, &warnings), "s_instance");
}

// The converter factory with its SQL-to-C table filled, as a data-store
// connection fills it.
struct TabledFactory : SqlConverterFactory {
    // Fills one direction; the C-to-SQL table is left alone, so the test below converts from SQL
    // holders into C ones.
    TabledFactory() { InitializeSqlToCConverterTable(nullptr, OwnTables().sqlToC); }
};

// Through the real tables: the value lands at buffer plus offset, a
// length-only holder is not written, a fractional truncation is posted, and
// a value that does not fit is thrown after the converter ran.
TEST(HolderConvertRealFactoryTest, ValuesWarningsAndErrorsOfRealConverters)
{
    SqlDataTypeUtilities sqlUtilities;
    SqlTypeMetadataFactory metadataFactory{&sqlUtilities, ENC_UTF_8, ENC_UTF_16LE};
    AutoPtr<SqlTypeMetadata> intMeta(
        metadataFactory.CreateNewSqlTypeMetadata(SQL_INTEGER, false, TDW_BUFFER_OWNED));
    AutoPtr<SqlTypeMetadata> doubleMeta(
        metadataFactory.CreateNewSqlTypeMetadata(SQL_DOUBLE, false, TDW_BUFFER_OWNED));
    SqlDataFactory dataFactory;
    AutoPtr<SqlData> integer = dataFactory.CreateNewSqlData(*intMeta);
    *static_cast<int32_t*>(integer->GetBuffer()) = 12345;
    AutoPtr<SqlData> real = dataFactory.CreateNewSqlData(*doubleMeta);
    *static_cast<double*>(real->GetBuffer()) = 1.25;
    SqlCDataTypeUtilities cUtilities;
    SqlCTypeMetadataFactory cFactory{&cUtilities};
    // There is no fixture here, so the instance set now has to be deleted at the end of the test.
    SingletonWrapperT<SqlConverterFactory>::SetInstance(new TabledFactory());
    RecordingWarningListener warnings;

    char buffer[16];
    std::memset(buffer, 'x', sizeof(buffer));
    SqlCData text(cFactory, SQL_C_CHAR);
    // Eight bytes hold the five digits and the terminator; from offset 2 they end at byte 9,
    // inside the 16.
    text.GetMetadata()->SetOctetLength(8);
    text.SetBuffer(buffer);
    text.SetOffset(2);
    text.Convert(*integer, &warnings);
    EXPECT_STREQ(buffer + 2, "12345");
    EXPECT_EQ(buffer[1], 'x');
    EXPECT_EQ(text.GetConvertedLength(), 5);

    std::memset(buffer, 'x', sizeof(buffer));
    // The length is still worked out, though no byte may change.
    text.SetWriteData(false);
    text.Convert(*integer, &warnings);
    EXPECT_EQ(buffer[2], 'x');
    EXPECT_EQ(text.GetConvertedLength(), 5);
    EXPECT_TRUE(warnings.posts.empty());

    int32_t whole = 0;
    SqlCData number(cFactory, SQL_C_SLONG);
    number.SetBuffer(&whole);
    number.Convert(*real, &warnings);
    // 1.25 loses its fraction, which is a warning: the value is delivered and one post is made.
    EXPECT_EQ(whole, 1);
    ASSERT_EQ(warnings.posts.size(), 1u);
    EXPECT_FALSE(warnings.posts[0].isError);
    EXPECT_EQ(warnings.posts[0].state, DIAG_FRACTIONAL_TRUNC);

    signed char tiny = 0;
    SqlCData small(cFactory, SQL_C_STINYINT);
    small.SetBuffer(&tiny);
    // 12345 exceeds the 127 of a signed byte. The error is thrown and not posted, so the count
    // stays at 1.
    EXPECT_THROW(small.Convert(*integer, &warnings), ErrorException);
    EXPECT_EQ(warnings.posts.size(), 1u);
    // A null listener stops the process; the pattern looks for the parameter's name in the error
    // output.
    EXPECT_DEATH(small.Convert(*integer, nullptr), "in_warningListener");
    SingletonWrapperT<SqlConverterFactory>::DeleteInstance();
}

}  // namespace
