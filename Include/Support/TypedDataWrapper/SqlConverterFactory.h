// The converter factory: three builder tables indexed by source and target
// type numbers, filled once when the factory is made, whether a converter
// exists for a pair, and the creation of single-value converters from them. A
// subclass may supply converters of its own before the tables are consulted.
#pragma once

#include <cstdint>
#include <memory>

#include "AutoPtr.h"
#include "TypedDataWrapper/ICToSqlConverter.h"
#include "TypedDataWrapper/ISqlToCConverter.h"
#include "TypedDataWrapper/TDWType.h"

namespace Talvik {
namespace Support {

class IConversionFlagsSource;
class ISqlToSqlConverter;
class IWarningListener;
class SqlCData;
class SqlCTypeMetadata;
class SqlData;
class SqlTypeMetadata;
class TypeConversionInfo;
class TypeMetadata;

// After construction and association it is only read; any number of threads
// may create converters at once.
class SqlConverterFactory {
public:
    // Every type number lies below this, so the tables need no range check.
    static const int32_t TABLE_DIMENSION = 81;
    static const int32_t TABLE_SIZE = TABLE_DIMENSION * TABLE_DIMENSION;

    typedef AutoPtr<ISqlToCConverter> (*SqlToCBuilder)(const SqlTypeMetadata&,
                                                        const SqlCTypeMetadata&,
                                                        IConversionFlagsSource*);
    typedef AutoPtr<ISqlToSqlConverter> (*SqlToSqlBuilder)(const SqlTypeMetadata&,
                                                            const SqlTypeMetadata&,
                                                            IConversionFlagsSource*);
    typedef AutoPtr<ICToSqlConverter> (*CToSqlBuilder)(const SqlCTypeMetadata&,
                                                        const SqlTypeMetadata&,
                                                        IConversionFlagsSource*);

    // Takes the filled process-wide tables; no flags source or
    // type-conversion information is associated yet.
    SqlConverterFactory();
    virtual ~SqlConverterFactory();

    // Driver-defined C types; the base converts none.
    virtual bool CanConvertCustomCTypeToSql(int16_t in_cType, TDWType in_sqlType) const;
    virtual bool CanConvertSqlToCustomCType(TDWType in_sqlType, int16_t in_cType) const;

    // A driver's own converter for the pair, or an empty pointer to let the
    // tables decide. They see the arguments as the caller passed them.
    virtual AutoPtr<ISqlToCConverter> CreateNewCustomSqlToCConverter(
        const SqlData& in_source, const SqlCData& in_target, IWarningListener* in_warningListener);
    virtual AutoPtr<ICToSqlConverter> CreateNewCustomCToSqlConverter(
        const SqlCData& in_source, const SqlData& in_target, IWarningListener* in_warningListener);
    virtual AutoPtr<ISqlToSqlConverter> CreateNewCustomSqlToSqlConverter(
        const SqlData& in_source, const SqlData& in_target, IWarningListener* in_warningListener);

    // Borrowed; they take effect for converters created afterwards.
    void AssociateConversionFlagsSource(IConversionFlagsSource& in_flagsSource)
    {
        m_flagsSource = &in_flagsSource;
    }
    void AssociateTypeConversionInfo(TypeConversionInfo& in_info)
    {
        m_typeConversionInfo = &in_info;
    }
    IConversionFlagsSource* GetConversionFlagsSource() const { return m_flagsSource; }
    // The associated information, else the process-wide one.
    const TypeConversionInfo& GetTypeConversionInfo() const;

    // The hook first, then the table cell of (source type, target type), a C
    // default type replaced by the default C type of the SQL side. A null
    // listener stops the process; an empty cell throws
    // "DataConvAlgorithmNotSupported" naming both types.
    AutoPtr<ISqlToCConverter> CreateNewSqlToCConverter(const SqlData& in_source,
                                                       const SqlCData& in_target,
                                                       IWarningListener* in_warningListener);
    AutoPtr<ICToSqlConverter> CreateNewCToSqlConverter(const SqlCData& in_source,
                                                       const SqlData& in_target,
                                                       IWarningListener* in_warningListener);
    // No type is mapped: TDW_SQL_NOTYPE and TDW_SQL_CUSTOM have no cells.
    AutoPtr<ISqlToSqlConverter> CreateNewSqlToSqlConverter(const SqlData& in_source,
                                                           const SqlData& in_target,
                                                           IWarningListener* in_warningListener);

    [[noreturn]] void ThrowUnsupportedConversionException(const TypeMetadata& in_source,
                                                          const TypeMetadata& in_target) const;

    // Whether a builder fills the cell of (source, target); both below TABLE_DIMENSION.
    bool HasSqlToCBuilder(TDWType in_source, TDWType in_target) const
    {
        return m_sqlToCBuilders[Index(in_source, in_target)] != nullptr;
    }
    bool HasSqlToSqlBuilder(TDWType in_source, TDWType in_target) const
    {
        return m_sqlToSqlBuilders[Index(in_source, in_target)] != nullptr;
    }
    bool HasCToSqlBuilder(TDWType in_source, TDWType in_target) const
    {
        return m_cToSqlBuilders[Index(in_source, in_target)] != nullptr;
    }

    static int32_t Index(TDWType in_source, TDWType in_target)
    {
        return static_cast<int32_t>(in_source) * TABLE_DIMENSION + static_cast<int32_t>(in_target);
    }

protected:
    struct Tables {
        SqlToCBuilder sqlToC[TABLE_SIZE];
        SqlToSqlBuilder sqlToSql[TABLE_SIZE];
        CToSqlBuilder cToSql[TABLE_SIZE];
    };

    // This factory's own copies of the tables, made at the first call from
    // the cells it has; the cells below are theirs from then on. A factory
    // that changes cells takes them first.
    Tables& OwnTables();

    // The cells. Every factory starts with the process-wide tables, filled
    // once at the first factory and only read after: a connection's factory
    // costs no table of its own (three of 6,561 cells each).
    const SqlToCBuilder* m_sqlToCBuilders;
    const SqlToSqlBuilder* m_sqlToSqlBuilders;
    const CToSqlBuilder* m_cToSqlBuilders;
    TypeConversionInfo* m_typeConversionInfo;
    IConversionFlagsSource* m_flagsSource;

private:
    std::unique_ptr<Tables> m_ownTables;
};

}  // namespace Support
}  // namespace Talvik
