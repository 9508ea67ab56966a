#include "TypedDataWrapper/SqlConverterFactory.h"

#include <algorithm>

#include "SupportException.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/CToSqlConverterTableBuilder.h"
#include "TypedDataWrapper/Conversions/SqlToCConverterTableBuilder.h"
#include "TypedDataWrapper/Conversions/TypeConversionInfo.h"
#include "TypedDataWrapper/ICToSqlConverter.h"
#include "TypedDataWrapper/ISqlToCConverter.h"
#include "TypedDataWrapper/ISqlToSqlConverter.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlToSqlConverterTableBuilder.h"

namespace Talvik {
namespace Support {

namespace {

// The process-wide tables. The initialisers do not use the flags source, so
// every factory's tables are the same; the cells are empty before them.
struct FilledTables : SqlConverterFactory {
    static const Tables& Get()
    {
        static const Tables* const s_tables = Fill();
        return *s_tables;
    }

private:
    // Static storage: it starts empty without a write, so filling touches only
    // the pages that hold filled cells, and it outlives every factory (the
    // cells are plain pointers, never destroyed).
    static Tables* Fill()
    {
        static Tables s_storage;
        InitializeSqlToCConverterTable(nullptr, s_storage.sqlToC);
        InitializeSqlToSqlConverterTable(
            nullptr, reinterpret_cast<SqlToSqlBuilder(*)[TABLE_DIMENSION]>(s_storage.sqlToSql));
        InitializeCToSqlConverterTable(
            nullptr, reinterpret_cast<CToSqlBuilder(*)[TABLE_DIMENSION]>(s_storage.cToSql));
        return &s_storage;
    }
};

}  // namespace

SqlConverterFactory::SqlConverterFactory() : m_typeConversionInfo(nullptr), m_flagsSource(nullptr)
{
    const Tables& tables = FilledTables::Get();
    m_sqlToCBuilders = tables.sqlToC;
    m_sqlToSqlBuilders = tables.sqlToSql;
    m_cToSqlBuilders = tables.cToSql;
}

SqlConverterFactory::~SqlConverterFactory() {}

SqlConverterFactory::Tables& SqlConverterFactory::OwnTables()
{
    if (!m_ownTables) {
        std::unique_ptr<Tables> own(new Tables);
        std::copy(m_sqlToCBuilders, m_sqlToCBuilders + TABLE_SIZE, own->sqlToC);
        std::copy(m_sqlToSqlBuilders, m_sqlToSqlBuilders + TABLE_SIZE, own->sqlToSql);
        std::copy(m_cToSqlBuilders, m_cToSqlBuilders + TABLE_SIZE, own->cToSql);
        m_ownTables = std::move(own);
        m_sqlToCBuilders = m_ownTables->sqlToC;
        m_sqlToSqlBuilders = m_ownTables->sqlToSql;
        m_cToSqlBuilders = m_ownTables->cToSql;
    }
    return *m_ownTables;
}

bool SqlConverterFactory::CanConvertCustomCTypeToSql(int16_t, TDWType) const
{
    return false;
}

bool SqlConverterFactory::CanConvertSqlToCustomCType(TDWType, int16_t) const
{
    return false;
}

AutoPtr<ISqlToCConverter> SqlConverterFactory::CreateNewCustomSqlToCConverter(const SqlData&,
                                                                              const SqlCData&,
                                                                              IWarningListener*)
{
    return AutoPtr<ISqlToCConverter>();
}

AutoPtr<ICToSqlConverter> SqlConverterFactory::CreateNewCustomCToSqlConverter(const SqlCData&,
                                                                              const SqlData&,
                                                                              IWarningListener*)
{
    return AutoPtr<ICToSqlConverter>();
}

AutoPtr<ISqlToSqlConverter> SqlConverterFactory::CreateNewCustomSqlToSqlConverter(const SqlData&,
                                                                                  const SqlData&,
                                                                                  IWarningListener*)
{
    return AutoPtr<ISqlToSqlConverter>();
}

const TypeConversionInfo& SqlConverterFactory::GetTypeConversionInfo() const
{
    return m_typeConversionInfo ? *m_typeConversionInfo : TypeConversionInfo::s_instance;
}

AutoPtr<ISqlToCConverter> SqlConverterFactory::CreateNewSqlToCConverter(
    const SqlData& in_source, const SqlCData& in_target, IWarningListener* in_warningListener)
{
    TALVIK_ASSERT(in_warningListener);
    AutoPtr<ISqlToCConverter> custom =
        CreateNewCustomSqlToCConverter(in_source, in_target, in_warningListener);
    if (custom)
        return custom;

    const SqlTypeMetadata* sourceMeta = in_source.GetMetadata();
    const SqlCTypeMetadata* targetMeta = in_target.GetMetadata();
    TALVIK_ASSERT(sourceMeta);
    TALVIK_ASSERT(targetMeta);
    const TDWType source = sourceMeta->GetTDWType();
    TDWType target = targetMeta->GetTDWType();
    if (target == TDW_C_DEFAULT)
        target = TypeConversionInfo::GetCDefaultType(source);
    SqlToCBuilder builder = m_sqlToCBuilders[Index(source, target)];
    if (!builder)
        ThrowUnsupportedConversionException(*sourceMeta, *targetMeta);
    return builder(*sourceMeta, *targetMeta, m_flagsSource);
}

AutoPtr<ICToSqlConverter> SqlConverterFactory::CreateNewCToSqlConverter(
    const SqlCData& in_source, const SqlData& in_target, IWarningListener* in_warningListener)
{
    TALVIK_ASSERT(in_warningListener);
    AutoPtr<ICToSqlConverter> custom =
        CreateNewCustomCToSqlConverter(in_source, in_target, in_warningListener);
    if (custom)
        return custom;

    const SqlCTypeMetadata* sourceMeta = in_source.GetMetadata();
    const SqlTypeMetadata* targetMeta = in_target.GetMetadata();
    TALVIK_ASSERT(sourceMeta);
    TALVIK_ASSERT(targetMeta);
    TDWType source = sourceMeta->GetTDWType();
    const TDWType target = targetMeta->GetTDWType();
    if (source == TDW_C_DEFAULT)
        source = TypeConversionInfo::GetCDefaultType(target);
    CToSqlBuilder builder = m_cToSqlBuilders[Index(source, target)];
    if (!builder)
        ThrowUnsupportedConversionException(*sourceMeta, *targetMeta);
    return builder(*sourceMeta, *targetMeta, m_flagsSource);
}

AutoPtr<ISqlToSqlConverter> SqlConverterFactory::CreateNewSqlToSqlConverter(
    const SqlData& in_source, const SqlData& in_target, IWarningListener* in_warningListener)
{
    TALVIK_ASSERT(in_warningListener);
    AutoPtr<ISqlToSqlConverter> custom =
        CreateNewCustomSqlToSqlConverter(in_source, in_target, in_warningListener);
    if (custom)
        return custom;

    const SqlTypeMetadata* sourceMeta = in_source.GetMetadata();
    const SqlTypeMetadata* targetMeta = in_target.GetMetadata();
    TALVIK_ASSERT(sourceMeta);
    TALVIK_ASSERT(targetMeta);
    SqlToSqlBuilder builder =
        m_sqlToSqlBuilders[Index(sourceMeta->GetTDWType(), targetMeta->GetTDWType())];
    if (!builder)
        ThrowUnsupportedConversionException(*sourceMeta, *targetMeta);
    return builder(*sourceMeta, *targetMeta, m_flagsSource);
}

void SqlConverterFactory::ThrowUnsupportedConversionException(const TypeMetadata& in_source,
                                                              const TypeMetadata& in_target) const
{
    const TypeConversionInfo& info = GetTypeConversionInfo();
    TALVIK_THROW(InvalidTypeConversionException(
        SupportError(SI_ERR_DATA_CONV_ALG_NOT_SUPPORTED),
        std::vector<talvik_wstring>{info.GetNameStringForTypeMetadata(in_source),
                                    info.GetNameStringForTypeMetadata(in_target)}));
}

}  // namespace Support
}  // namespace Talvik
