// The converter factory: its filled tables, the C default mapping, the custom
// hooks, the refusal of empty cells and the order of its assertions.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <typeinfo>

#include "RecordingWarningListener.h"
#include "SupportException.h"
#include "TypedDataTestUtil.h"
#include "TypedDataWrapper/ConversionFunctors/CNumericToSqlFunctor.h"
#include "TypedDataWrapper/Conversions/TypeConversionInfo.h"
#include "TypedDataWrapper/ISqlToSqlConverter.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlFixedLengthType.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "TypedDataWrapper/ZorqCToSqlConverter.h"

using namespace Talvik::Support;
using tdw_test::ExpectThrows;
using tdw_test::RecordingWarningListener;

namespace {

using Flags = tdw_test::NeutralConversionFlags;

// Converters that remember the flags source their builder was handed.
struct NoteSqlToC : ISqlToCConverter {
    // Borrowed and compared only by address. BuildNote fills it with the flags source it receives,
    // while the custom hook passes nullptr.
    IConversionFlagsSource* flags;
    explicit NoteSqlToC(IConversionFlagsSource* in_flags) : flags(in_flags) {}
    // The tests look at which converter was built, not at what it converts, so no result is needed
    // here.
    ConversionResult* Convert(SqlData&, SqlCData&) override { return nullptr; }
};
struct NoteSqlToSql : ISqlToSqlConverter {
    ConversionResult* Convert(SqlData&, SqlData&) override { return nullptr; }
};
// Has the shape of a table builder, so it can sit in an sqlToC cell. Both metadata arguments are
// ignored, and the flags source goes into the converter unchanged so that a test can compare its
// address.
AutoPtr<ISqlToCConverter> BuildNote(const SqlTypeMetadata&, const SqlCTypeMetadata&,
                                    IConversionFlagsSource* in_flags)
{
    return AutoPtr<ISqlToCConverter>(new NoteSqlToC(in_flags));
}

// The real tables, one cell replaced by a recording builder, and hooks a test
// can switch on.
struct HookFactory : SqlConverterFactory {
    // Read at each creation, so a test may switch it midway. While it is false both hooks return
    // an empty pointer, which sends the factory on to its tables.
    bool hooks = false;
    // Replaces the SQL-to-C cell alone: INTEGER with SQL_C_SLONG yields a NoteSqlToC from this
    // factory, while the C-to-SQL cell of the same pair keeps its real builder.
    HookFactory() { OwnTables().sqlToC[Index(TDW_SQL_SINTEGER, TDW_C_SLONG)] = BuildNote; }
    AutoPtr<ISqlToCConverter> CreateNewCustomSqlToCConverter(const SqlData&, const SqlCData&,
                                                             IWarningListener*) override
    {
        return hooks ? AutoPtr<ISqlToCConverter>(new NoteSqlToC(nullptr))
                     : AutoPtr<ISqlToCConverter>();
    }
    // Only the SQL-to-C and SQL-to-SQL hooks are overridden, so the switch has no effect on
    // CreateNewCToSqlConverter.
    AutoPtr<ISqlToSqlConverter> CreateNewCustomSqlToSqlConverter(const SqlData&, const SqlData&,
                                                                 IWarningListener*) override
    {
        return hooks ? AutoPtr<ISqlToSqlConverter>(new NoteSqlToSql())
                     : AutoPtr<ISqlToSqlConverter>();
    }
};

// Declaration order matters: each metadata factory takes the address of a utilities object
// declared above it, and members are built from top to bottom.
class SqlConverterFactoryTest : public ::testing::Test {
protected:
    SqlDataTypeUtilities m_sqlUtilities;
    SqlTypeMetadataFactory m_metadataFactory{&m_sqlUtilities, ENC_UTF_8, ENC_UTF_16LE};
    SqlCDataTypeUtilities m_cUtilities;
    SqlCTypeMetadataFactory m_cFactory{&m_cUtilities};
    SqlDataFactory m_dataFactory;
    // Owns the metadata behind the values from Sql(), which refer to it while they live. Growth of
    // the vector relocates the owning pointers, not the metadata, so earlier values stay usable.
    std::vector<AutoPtr<SqlTypeMetadata>> m_metadata;
    HookFactory m_factory;
    Flags m_flags;
    RecordingWarningListener m_listener;

    // Converters made through BuildNote carry &m_flags until a test associates another source.
    void SetUp() override { m_factory.AssociateConversionFlagsSource(m_flags); }

    // A SQL value of the ODBC type; in_tdwType, when given, replaces its type number.
    AutoPtr<SqlData> Sql(int16_t in_type, TDWType in_tdwType = TDW_SQL_NOTYPE)
    {
        // TDW_SQL_NOTYPE as the default argument means "keep the type", so a value of that very
        // type cannot be requested here. Tests that need one call SetTDWType on the finished
        // value.
        m_metadata.emplace_back(
            m_metadataFactory.CreateNewSqlTypeMetadata(in_type, false, TDW_BUFFER_OWNED));
        // The holder has to exist before the type number is replaced, because SqlDataFactory
        // throws for TDW_SQL_CUSTOM.
        AutoPtr<SqlData> data = m_dataFactory.CreateNewSqlData(*m_metadata.back());
        // Only the type number changes: the holder stays the original type's.
        if (in_tdwType != TDW_SQL_NOTYPE)
            m_metadata.back()->SetTDWType(in_tdwType);
        return data;
    }
    // Gives the dynamic type of the converter for a pair, which identifies the table cell used.
    // The reference outlives the converter, since type_info objects last until the program ends.
    const std::type_info& SqlToC(int16_t in_sqlType, int16_t in_cType)
    {
        AutoPtr<SqlData> sql = Sql(in_sqlType);
        SqlCData c(m_cFactory, in_cType);
        AutoPtr<ISqlToCConverter> converter =
            m_factory.CreateNewSqlToCConverter(*sql, c, &m_listener);
        // ASSERT_TRUE would not compile in a function that returns a value. The failure is
        // recorded here and the early return below avoids dereferencing an empty pointer.
        EXPECT_TRUE(converter);
        if (!converter)
            return typeid(nullptr);
        const auto& made = *converter;
        return typeid(made);
    }
    // Mirror of SqlToC for the other direction; the arguments are again in source, target order,
    // so the C type comes first.
    const std::type_info& CToSql(int16_t in_cType, int16_t in_sqlType)
    {
        AutoPtr<SqlData> sql = Sql(in_sqlType);
        SqlCData c(m_cFactory, in_cType);
        AutoPtr<ICToSqlConverter> converter = m_factory.CreateNewCToSqlConverter(c, *sql, &m_listener);
        EXPECT_TRUE(converter);
        if (!converter)
            return typeid(nullptr);
        const auto& made = *converter;
        return typeid(made);
    }
};

// The scale and precision are set on the C value's metadata before the converter is built, because
// the functor takes them at that moment.
TEST_F(SqlConverterFactoryTest, IntegerPairsOnTheHelperCopyTheApplicationsScaleOnce)
{
    AutoPtr<SqlData> sql = Sql(SQL_BIGINT);
    SqlCData c(m_cFactory, SQL_C_SLONG);
    c.GetMetadata()->SetScale(3);
    c.GetMetadata()->SetPrecision(7);
    AutoPtr<ICToSqlConverter> converter = m_factory.CreateNewCToSqlConverter(c, *sql, &m_listener);
    using Made = ZorqCToSqlConverter<CToSqlFunctor<TDW_C_SLONG, TDW_SQL_SBIGINT>>;
    // The cast succeeds only if the SLONG to BIGINT cell builds this template with this functor.
    // ASSERT is needed as the pointer is dereferenced next.
    const Made* made = dynamic_cast<const Made*>(converter.Get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetFunctor().m_sourceScale, 3);
    EXPECT_EQ(made->GetFunctor().m_sourcePrecision, 7);
    // Read while building: a later change of the metadata does not reach it.
    c.GetMetadata()->SetScale(0);
    EXPECT_EQ(made->GetFunctor().m_sourceScale, 3);
}

TEST_F(SqlConverterFactoryTest, DefaultCTypeTakesTheCellOfTheDefault)
{
    struct Case {
        int16_t sql;
        int16_t explicitC;
    };
    // Exact numerics default to character data: SQL_NUMERIC with SQL_C_DEFAULT must give the same
    // converter type as SQL_NUMERIC with SQL_C_CHAR.
    const Case cases[] = {{SQL_CHAR, SQL_C_CHAR},         {SQL_NUMERIC, SQL_C_CHAR},
                          {SQL_DECIMAL, SQL_C_CHAR},      {SQL_DOUBLE, SQL_C_DOUBLE},
                          {SQL_TYPE_DATE, SQL_C_TYPE_DATE}, {SQL_VARBINARY, SQL_C_BINARY},
                          {SQL_GUID, SQL_C_GUID},         {SQL_BIGINT, SQL_C_SBIGINT}};
    for (const Case& c : cases) {
        // Both sides are only type_info objects, so the trace adds the SQL type number that tells
        // which case failed.
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(SqlToC(c.sql, SQL_C_DEFAULT), SqlToC(c.sql, c.explicitC));
    }
    // Distinct pairs are distinct converters, so the comparison above can fail.
    EXPECT_NE(SqlToC(SQL_CHAR, SQL_C_CHAR), SqlToC(SQL_CHAR, SQL_C_SLONG));
    // The default is resolved from the SQL type in this direction too: for SQL_INTEGER it is
    // SQL_C_SLONG, although here the C type is the source.
    EXPECT_EQ(CToSql(SQL_C_DEFAULT, SQL_INTEGER), CToSql(SQL_C_SLONG, SQL_INTEGER));
    EXPECT_NE(CToSql(SQL_C_DEFAULT, SQL_INTEGER), CToSql(SQL_C_CHAR, SQL_INTEGER));
}

TEST_F(SqlConverterFactoryTest, EmptyCellsNameBothTypes)
{
    // Names of custom types come from the utilities the information holds.
    TypeConversionInfo info(&m_cUtilities, &m_sqlUtilities, &m_factory);
    // The factory refers to the local information from here on, so info has to outlive the
    // creation calls below.
    m_factory.AssociateTypeConversionInfo(info);
    AutoPtr<SqlData> guid = Sql(SQL_GUID);
    AutoPtr<SqlData> bit = Sql(SQL_BIT);
    SqlCData cBit(m_cFactory, SQL_C_BIT);
    // The message parameters follow the direction of the conversion, source first; the next check
    // swaps the two names for the same pair.
    ExpectThrows<InvalidTypeConversionException>(
        [&] { m_factory.CreateNewSqlToCConverter(*guid, cBit, &m_listener); },
        "DataConvAlgorithmNotSupported", {"SQL_GUID", "SQL_C_BIT"});
    ExpectThrows<InvalidTypeConversionException>(
        [&] { m_factory.CreateNewCToSqlConverter(cBit, *guid, &m_listener); },
        "DataConvAlgorithmNotSupported", {"SQL_C_BIT", "SQL_GUID"});
    // GUID into BIT has no SQL-to-SQL cell either.
    ExpectThrows<InvalidTypeConversionException>(
        [&] { m_factory.CreateNewSqlToSqlConverter(*guid, *bit, &m_listener); },
        "DataConvAlgorithmNotSupported", {"SQL_GUID", "SQL_BIT"});

    // The default C type of a custom SQL type is binary, whose row is empty:
    // the message names the target as the application gave it.
    AutoPtr<SqlData> custom = Sql(SQL_INTEGER, TDW_SQL_CUSTOM);
    SqlCData cDefault(m_cFactory, SQL_C_DEFAULT);
    // Caught by hand because only the second parameter, the target, is checked. Without
    // ADD_FAILURE a call that does not throw would pass unnoticed.
    try {
        m_factory.CreateNewSqlToCConverter(*custom, cDefault, &m_listener);
        ADD_FAILURE() << "no exception";
    } catch (const InvalidTypeConversionException& e) {
        ASSERT_EQ(e.GetMessageParams().size(), 2u);
        EXPECT_EQ(e.GetMessageParams()[1], talvik_wstring("SQL_C_DEFAULT"));
    }
    // A type without a default C type passes GetCDefaultType's error through.
    AutoPtr<SqlData> noType = Sql(SQL_INTEGER);
    // Set after creation, since SqlDataFactory refuses this type number.
    noType->GetMetadata()->SetTDWType(TDW_SQL_NOTYPE);
    EXPECT_THROW(m_factory.CreateNewSqlToCConverter(*noType, cDefault, &m_listener),
                 InvalidArgumentException);
    // SQL to SQL has no default C type to resolve, so the same source fails at the cell lookup and
    // raises the conversion exception instead.
    EXPECT_THROW(m_factory.CreateNewSqlToSqlConverter(*noType, *custom, &m_listener),
                 InvalidTypeConversionException);
}

TEST_F(SqlConverterFactoryTest, HooksComeFirstAndTakeAnyPair)
{
    m_factory.hooks = true;
    // Neither type number has a usable converter in the tables, so a result can only come from the
    // hook.
    AutoPtr<SqlData> custom = Sql(SQL_INTEGER, TDW_SQL_CUSTOM);
    AutoPtr<SqlData> noType = Sql(SQL_INTEGER);
    noType->GetMetadata()->SetTDWType(TDW_SQL_NOTYPE);
    EXPECT_TRUE(m_factory.CreateNewSqlToSqlConverter(*custom, *noType, &m_listener));
    // Data without metadata is no error once the hook has answered.
    SqlFixedLengthType<int> noMetadata(nullptr);
    SqlCData c(m_cFactory, SQL_C_SLONG);
    EXPECT_TRUE(m_factory.CreateNewSqlToCConverter(noMetadata, c, &m_listener));
    // One object may serve as source and target, as the hook looks at neither.
    EXPECT_TRUE(m_factory.CreateNewSqlToSqlConverter(noMetadata, noMetadata, &m_listener));
}

TEST_F(SqlConverterFactoryTest, FlagsAndInformationApplyFromTheirAssociation)
{
    // INTEGER with SQL_C_SLONG is the pair whose cell holds BuildNote; the static_casts to
    // NoteSqlToC below are valid for this pair only.
    AutoPtr<SqlData> integer = Sql(SQL_INTEGER);
    SqlCData c(m_cFactory, SQL_C_SLONG);
    AutoPtr<ISqlToCConverter> before = m_factory.CreateNewSqlToCConverter(*integer, c, &m_listener);
    Flags other;
    m_factory.AssociateConversionFlagsSource(other);
    AutoPtr<ISqlToCConverter> after = m_factory.CreateNewSqlToCConverter(*integer, c, &m_listener);
    // Checked after the second association: the converter built earlier still has the first
    // source, so a new association reaches only later converters.
    EXPECT_EQ(static_cast<NoteSqlToC&>(*before).flags, &m_flags);
    EXPECT_EQ(static_cast<NoteSqlToC&>(*after).flags, &other);

    EXPECT_EQ(&m_factory.GetTypeConversionInfo(), &TypeConversionInfo::s_instance);
    // Null utilities are enough here, because CanConvert needs the factory's cells and no type
    // names.
    TypeConversionInfo own(nullptr, nullptr, &m_factory);
    m_factory.AssociateTypeConversionInfo(own);
    EXPECT_EQ(&m_factory.GetTypeConversionInfo(), &own);
    // The information reads the filled cells.
    EXPECT_TRUE(own.CanConvert(TDW_SQL_VARCHAR, TDW_C_SLONG));
    EXPECT_FALSE(own.CanConvert(TDW_SQL_GUID, TDW_C_BIT));
}

// Factories share the filled tables until one changes a cell: the hooked
// cell is the hook factory's alone, before and after it, and a factory
// emptied of all its cells leaves the others theirs.
TEST_F(SqlConverterFactoryTest, OwnCellsStayTheFactorysOwn)
{
    SqlConverterFactory before;
    struct EmptiedFactory : SqlConverterFactory {
        EmptiedFactory()
        {
            // Cells are written through OwnTables, which gives this factory tables of its own. A
            // null cell means that there is no builder for the pair.
            Tables& tables = OwnTables();
            std::fill(tables.sqlToC, tables.sqlToC + TABLE_SIZE, nullptr);
            std::fill(tables.cToSql, tables.cToSql + TABLE_SIZE, nullptr);
        }
    } emptied;
    SqlConverterFactory after;
    EXPECT_FALSE(emptied.HasSqlToCBuilder(TDW_SQL_VARCHAR, TDW_C_SLONG));
    EXPECT_FALSE(emptied.HasCToSqlBuilder(TDW_C_SLONG, TDW_SQL_VARCHAR));
    AutoPtr<SqlData> integer = Sql(SQL_INTEGER);
    SqlCData c(m_cFactory, SQL_C_SLONG);
    // One factory was built before the emptied one and one after it, so a write into shared tables
    // would show in at least one of them.
    for (SqlConverterFactory* factory : {&before, &after}) {
        EXPECT_TRUE(factory->HasSqlToCBuilder(TDW_SQL_VARCHAR, TDW_C_SLONG));
        EXPECT_TRUE(factory->HasCToSqlBuilder(TDW_C_SLONG, TDW_SQL_VARCHAR));
        AutoPtr<ISqlToCConverter> converter = factory->CreateNewSqlToCConverter(*integer, c, &m_listener);
        ASSERT_TRUE(converter);
        // A null cast means the real builder ran, not BuildNote, although m_factory had replaced
        // this cell before either factory was built.
        EXPECT_EQ(dynamic_cast<NoteSqlToC*>(converter.Get()), nullptr);
    }
    AutoPtr<ISqlToCConverter> hooked = m_factory.CreateNewSqlToCConverter(*integer, c, &m_listener);
    EXPECT_NE(dynamic_cast<NoteSqlToC*>(hooked.Get()), nullptr);
}

using SqlConverterFactoryDeathTest = SqlConverterFactoryTest;

// Listener before the hook, then source and target metadata after it.
TEST_F(SqlConverterFactoryDeathTest, AssertionOrder)
{
    SqlFixedLengthType<int> noMetadata(nullptr);
    AutoPtr<SqlData> integer = Sql(SQL_INTEGER);
    SqlCData c(m_cFactory, SQL_C_SLONG);
    // With the hooks on, the two hooked calls would succeed without reaching the tables. Dying on
    // the null listener therefore proves that it is checked first.
    m_factory.hooks = true;
    EXPECT_DEATH(m_factory.CreateNewSqlToCConverter(*integer, c, nullptr), "in_warningListener");
    EXPECT_DEATH(m_factory.CreateNewCToSqlConverter(c, *integer, nullptr), "in_warningListener");
    EXPECT_DEATH(m_factory.CreateNewSqlToSqlConverter(*integer, *integer, nullptr),
                 "in_warningListener");
    // Needed for the metadata checks: a hook that answers returns its converter before they are
    // reached.
    m_factory.hooks = false;
    // The pattern is matched against the assertion text, so renaming the checked variable in the
    // factory breaks this test.
    EXPECT_DEATH(m_factory.CreateNewSqlToCConverter(noMetadata, c, &m_listener), "sourceMeta");
    EXPECT_DEATH(m_factory.CreateNewCToSqlConverter(c, noMetadata, &m_listener), "targetMeta");
    EXPECT_DEATH(m_factory.CreateNewSqlToSqlConverter(noMetadata, *integer, &m_listener),
                 "sourceMeta");
    // The source is valid here, so the check gets past it and stops at the target.
    EXPECT_DEATH(m_factory.CreateNewSqlToSqlConverter(*integer, noMetadata, &m_listener),
                 "targetMeta");
}

}  // namespace
