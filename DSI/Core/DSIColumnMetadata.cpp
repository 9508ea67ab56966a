#include "DSIColumnMetadata.h"

#include "CriticalSection.h"
#include "DSIBinaryCollation.h"
#include "TalvikAssert.h"

namespace Talvik {
namespace DSI {

using Support::CriticalSection;
using Support::CriticalSectionLock;
using Support::SharedPtr;

namespace {

struct DefaultCollation {
    DefaultCollation() : collation(new DSIBinaryCollation()) {}
    CriticalSection lock;
    SharedPtr<ICollation> collation;
};

// Made on first use, so that records built during static initialisation of
// other units find it; the reference below makes it at library load anyway.
DefaultCollation& TheDefault()
{
    static DefaultCollation s_default;
    return s_default;
}

const DefaultCollation& s_madeAtLoad = TheDefault();

}  // namespace

DSIColumnMetadata::DSIColumnMetadata(SharedPtr<ICollation> in_collation)
    : m_collation(in_collation.IsNull() ? GetDefaultCollation() : in_collation),
      m_name(L""),
      m_tableName(L""),
      m_schemaName(L""),
      m_catalogName(L""),
      m_nullable(DSI_NULLABLE_UNKNOWN),
      m_searchable(DSI_SEARCHABLE),
      m_updatable(DSI_READ_ONLY),
      m_collatingCoercibility(DSI_COERCIBILITY_COERCIBLE),
      m_columnLength(0),
      m_autoUnique(false),
      m_caseSensitive(false),
      m_unnamed(true),
      m_sortable(true)
{
    (void)s_madeAtLoad;
}

DSIColumnMetadata::~DSIColumnMetadata() {}

DSIColumnMetadata* DSIColumnMetadata::Clone() const
{
    return new DSIColumnMetadata(*this);
}

int32_t DSIColumnMetadata::GetType() const
{
    return 0;
}

bool DSIColumnMetadata::operator==(const DSIColumnMetadata& in_other) const
{
    const int32_t type = GetType();
    const int32_t otherType = in_other.GetType();
    TALVIK_ASSERT(0 <= type && type <= TALVIK_RESERVED_TYPE_UPPER);
    TALVIK_ASSERT(0 <= otherType && otherType <= TALVIK_RESERVED_TYPE_UPPER);
    if (type != otherType)
        return false;

    // A driver may have cleared a collation after construction: two missing
    // collations are alike, one missing is a difference.
    if (m_collation.IsNull() || in_other.m_collation.IsNull()) {
        if (m_collation.IsNull() != in_other.m_collation.IsNull())
            return false;
    } else if (!m_collation->IsEqual(*in_other.m_collation)) {
        return false;
    }

    return m_label == in_other.m_label && m_baseColumnName == in_other.m_baseColumnName &&
           m_name == in_other.m_name && m_baseTableName == in_other.m_baseTableName &&
           m_tableName == in_other.m_tableName && m_schemaName == in_other.m_schemaName &&
           m_catalogName == in_other.m_catalogName && m_nullable == in_other.m_nullable &&
           m_searchable == in_other.m_searchable && m_updatable == in_other.m_updatable &&
           m_collatingCoercibility == in_other.m_collatingCoercibility &&
           m_columnLength == in_other.m_columnLength && m_autoUnique == in_other.m_autoUnique &&
           m_caseSensitive == in_other.m_caseSensitive && m_unnamed == in_other.m_unnamed &&
           m_sortable == in_other.m_sortable;
}

SharedPtr<ICollation> DSIColumnMetadata::GetDefaultCollation()
{
    DefaultCollation& d = TheDefault();
    CriticalSectionLock guard(d.lock);
    // The copy retains the collation before the lock is let go.
    return d.collation;
}

void DSIColumnMetadata::SetDefaultCollation(SharedPtr<ICollation> in_collation)
{
    DefaultCollation& d = TheDefault();
    CriticalSectionLock guard(d.lock);
    // Retains the new collation before releasing the old one.
    d.collation = in_collation;
}

}  // namespace DSI
}  // namespace Talvik
