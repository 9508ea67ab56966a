// Creating single-value converters from the converter factory's tables.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include "RecordingWarningListener.h"
#include "SupportException.h"
#include "TypedDataTestUtil.h"
#include "TypedDataWrapper/Conversions/TypeConversionInfo.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlFixedLengthType.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

using namespace Talvik::Support;
using tdw_test::ExpectThrows;
using tdw_test::RecordingWarningListener;

namespace {

using Flags = tdw_test::NeutralConversionFlags;

// Converters that remember the pair and flags their builder saw.
struct Seen {
    TDWType source;
    TDWType target;
    IConversionFlagsSource* flags;
};
struct NoteSqlToC : ISqlToCConverter {
    Seen seen;
    explicit NoteSqlToC(Seen in_seen) : seen(in_seen) {}
    ConversionResult* Convert(SqlData&, SqlCData&) override { return nullptr; }
};
struct NoteCToSql : ICToSqlConverter {
    Seen seen;
    explicit NoteCToSql(Seen in_seen) : seen(in_seen) {}
    ConversionResult* Convert(SqlCData&, SqlData&) override { return nullptr; }
};
AutoPtr<ISqlToCConverter> BuildSqlToC(const SqlTypeMetadata& s, const SqlCTypeMetadata& t,
                                      IConversionFlagsSource* f)
{
    return AutoPtr<ISqlToCConverter>(new NoteSqlToC({s.GetTDWType(), t.GetTDWType(), f}));
}
AutoPtr<ICToSqlConverter> BuildCToSql(const SqlCTypeMetadata& s, const SqlTypeMetadata& t,
                                      IConversionFlagsSource* f)
{
    return AutoPtr<ICToSqlConverter>(new NoteCToSql({s.GetTDWType(), t.GetTDWType(), f}));
}

struct CellFactory : SqlConverterFactory {
    bool hook = false;
    CellFactory()
    {
        m_sqlToCBuilders[Index(TDW_SQL_SINTEGER, TDW_C_SLONG)] = BuildSqlToC;
        m_sqlToCBuilders[Index(TDW_SQL_CHAR, TDW_C_CHAR)] = BuildSqlToC;
        m_sqlToCBuilders[Index(TDW_SQL_NUMERIC, TDW_C_CHAR)] = BuildSqlToC;
        m_cToSqlBuilders[Index(TDW_C_SLONG, TDW_SQL_SINTEGER)] = BuildCToSql;
    }
    AutoPtr<ISqlToCConverter> CreateNewCustomSqlToCConverter(const SqlData&, const SqlCData&,
                                                             IWarningListener*) override
    {
        if (!hook)
            return AutoPtr<ISqlToCConverter>();
        return AutoPtr<ISqlToCConverter>(new NoteSqlToC({TDW_SQL_CUSTOM, TDW_C_DEFAULT, nullptr}));
    }
};

class SqlConverterFactoryTest : public ::testing::Test {
protected:
    SqlDataTypeUtilities m_sqlUtilities;
    SqlTypeMetadataFactory m_metadataFactory{&m_sqlUtilities, ENC_UTF_8, ENC_UTF_16LE};
    SqlCDataTypeUtilities m_cUtilities;
    SqlCTypeMetadataFactory m_cFactory{&m_cUtilities};
    SqlDataFactory m_dataFactory;
    std::vector<AutoPtr<SqlTypeMetadata>> m_metadata;
    CellFactory m_factory;
    Flags m_flags;
    RecordingWarningListener m_listener;

    AutoPtr<SqlData> Sql(int16_t in_type)
    {
        m_metadata.emplace_back(
            m_metadataFactory.CreateNewSqlTypeMetadata(in_type, false, TDW_BUFFER_OWNED));
        return m_dataFactory.CreateNewSqlData(*m_metadata.back());
    }
    Seen SqlToC(int16_t in_sqlType, int16_t in_cType)
    {
        AutoPtr<SqlData> sql = Sql(in_sqlType);
        SqlCData c(m_cFactory, in_cType);
        AutoPtr<ISqlToCConverter> converter = m_factory.CreateNewSqlToCConverter(*sql, c, &m_listener);
        return static_cast<NoteSqlToC&>(*converter).seen;
    }
};

TEST_F(SqlConverterFactoryTest, CellsAndDefaultCTypes)
{
    EXPECT_EQ(&m_factory.GetTypeConversionInfo(), &TypeConversionInfo::s_instance);
    m_factory.AssociateConversionFlagsSource(m_flags);
    Seen seen = SqlToC(SQL_INTEGER, SQL_C_SLONG);
    EXPECT_EQ(seen.source, TDW_SQL_SINTEGER);
    EXPECT_EQ(seen.target, TDW_C_SLONG);
    EXPECT_EQ(seen.flags, &m_flags);
    // The builder gets the metadata unchanged; the cell is the default C type's.
    EXPECT_EQ(SqlToC(SQL_CHAR, SQL_C_DEFAULT).target, TDW_C_DEFAULT);
    EXPECT_EQ(SqlToC(SQL_NUMERIC, SQL_C_DEFAULT).source, TDW_SQL_NUMERIC);

    AutoPtr<SqlData> integer = Sql(SQL_INTEGER);
    SqlCData defaultSource(m_cFactory, SQL_C_DEFAULT);
    AutoPtr<ICToSqlConverter> toSql =
        m_factory.CreateNewCToSqlConverter(defaultSource, *integer, &m_listener);
    EXPECT_EQ(static_cast<NoteCToSql&>(*toSql).seen.target, TDW_SQL_SINTEGER);
}

TEST_F(SqlConverterFactoryTest, EmptyCellNamesBothTypes)
{
    AutoPtr<SqlData> guid = Sql(SQL_GUID);
    SqlCData bit(m_cFactory, SQL_C_BIT);
    ExpectThrows<InvalidTypeConversionException>(
        [&] { m_factory.CreateNewSqlToCConverter(*guid, bit, &m_listener); },
        "DataConvAlgorithmNotSupported", {"SQL_GUID", "SQL_C_BIT"});
    SqlCData defaultTarget(m_cFactory, SQL_C_DEFAULT);
    ExpectThrows<InvalidTypeConversionException>(
        [&] { m_factory.CreateNewSqlToCConverter(*guid, defaultTarget, &m_listener); },
        "DataConvAlgorithmNotSupported", {"SQL_GUID", "SQL_C_DEFAULT"});
    ExpectThrows<InvalidTypeConversionException>(
        [&] { m_factory.CreateNewCToSqlConverter(bit, *guid, &m_listener); },
        "DataConvAlgorithmNotSupported", {"SQL_C_BIT", "SQL_GUID"});
}

TEST_F(SqlConverterFactoryTest, HookComesFirstAfterTheListenerCheck)
{
    m_factory.hook = true;
    SqlFixedLengthType<int> noMetadata(nullptr);
    SqlCData c(m_cFactory, SQL_C_SLONG);
    AutoPtr<ISqlToCConverter> converter =
        m_factory.CreateNewSqlToCConverter(noMetadata, c, &m_listener);
    EXPECT_EQ(static_cast<NoteSqlToC&>(*converter).seen.source, TDW_SQL_CUSTOM);
    EXPECT_DEATH(m_factory.CreateNewSqlToCConverter(noMetadata, c, nullptr), "in_warningListener");
    m_factory.hook = false;
    EXPECT_DEATH(m_factory.CreateNewSqlToCConverter(noMetadata, c, &m_listener), "sourceMeta");
}

}  // namespace
