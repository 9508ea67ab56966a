// The converter factory's three builder tables, as far as type questions read
// them: whether a converter exists for a pair of type numbers. Creating
// converters and filling the tables belong to the factory itself.
#pragma once

#include <cstdint>

#include "AutoPtr.h"
#include "TypedDataWrapper/TDWType.h"

namespace Talvik {
namespace Support {

class IConversionFlagsSource;
class ICToSqlConverter;
class ISqlToCConverter;
class ISqlToSqlConverter;
class SqlCTypeMetadata;
class SqlTypeMetadata;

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

    virtual ~SqlConverterFactory();

    // Driver-defined C types; the base converts none.
    virtual bool CanConvertCustomCTypeToSql(int16_t in_cType, TDWType in_sqlType) const;
    virtual bool CanConvertSqlToCustomCType(TDWType in_sqlType, int16_t in_cType) const;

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
    // All cells empty; whoever derives or initialises the factory fills them.
    SqlConverterFactory();

    SqlToCBuilder m_sqlToCBuilders[TABLE_SIZE];
    SqlToSqlBuilder m_sqlToSqlBuilders[TABLE_SIZE];
    CToSqlBuilder m_cToSqlBuilders[TABLE_SIZE];
};

}  // namespace Support
}  // namespace Talvik
