#include "TypedDataWrapper/SqlConverterFactory.h"

namespace Talvik {
namespace Support {

SqlConverterFactory::SqlConverterFactory()
{
    for (int32_t i = 0; i < TABLE_SIZE; ++i) {
        m_sqlToCBuilders[i] = nullptr;
        m_sqlToSqlBuilders[i] = nullptr;
        m_cToSqlBuilders[i] = nullptr;
    }
}

SqlConverterFactory::~SqlConverterFactory() {}

bool SqlConverterFactory::CanConvertCustomCTypeToSql(int16_t, TDWType) const
{
    return false;
}

bool SqlConverterFactory::CanConvertSqlToCustomCType(TDWType, int16_t) const
{
    return false;
}

}  // namespace Support
}  // namespace Talvik
