/*
 * Keeps one maker function for the whole process and builds attribute stores through it, while the
 * native-integer readers go through the store's virtual look-up.
 */
#include "StatementAttributeStore.h"

#include <atomic>

#include "AttributeData.h"
#include "ODBCInternalException.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace ODBC {

namespace {
std::atomic<StatementAttributeStore::Maker> s_maker{nullptr};
}  // namespace

void StatementAttributeStore::SetMaker(Maker in_maker) { s_maker = in_maker; }

StatementAttributeStore* StatementAttributeStore::MakeNew(Statement& in_statement,
                                                          Connection& in_connection)
{
    // The atomic is read once into a local, so the null test and the call use the same pointer
    // even if SetMaker runs in between.
    const Maker maker = s_maker;
    if (!maker)
        TALVIK_THROW(ODBCInternalException(Support::talvik_wstring("StatementAttributesNotAvailable")));
    return maker(in_statement, in_connection);
}

SQLULEN StatementAttributeStore::GetUIntNative(int32_t in_attribute)
{
    return GetAttribute(in_attribute)->GetUIntNativeValue();
}

void StatementAttributeStore::GetUIntNatives(int32_t in_first, SQLULEN& out_first,
                                             int32_t in_second, SQLULEN& out_second)
{
    out_first = GetUIntNative(in_first);
    out_second = GetUIntNative(in_second);
}

}  // namespace ODBC
}  // namespace Talvik
