/*
 * Turns the arguments of a catalog function call into a list of row filters, and that list into a
 * map from column tag to restriction text. PopulateDSIMetadataFilterList runs a FilterCreator,
 * which walks the arguments strictly in order and asks the connection's factory for a filter for
 * each argument that restricts a column. The restriction generator then visits the finished
 * filters, stores their values, and adds by index the few arguments that got no filter. Both steps
 * rely on the same argument order, so a change to one table's layout has to be made in both.
 */
#include "DSIMetadataFilterFactory.h"

#include "AttributeData.h"
#include "DSIException.h"
#include "DSIMetadataFilter.h"
#include "DSIMetadataRestrictionGenerator.h"
#include "IConnection.h"
#include "IEnvironment.h"
#include "NumberConverter.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace DSI {

using Support::Variant;
using Support::talvik_wstring;

int32_t GetEnvironmentApiValue(IConnection& in_connection)
{
    IEnvironment* environment = in_connection.GetParentEnvironment();
    TALVIK_ASSERT(environment);
    // The ODBC layer stores 0; an environment that holds nothing means the same.
    try {
        return environment->GetProperty(DSI_ENV_RESERVED_4)->GetInt32Value();
    } catch (const Support::ErrorException& e) {
        // The exception type alone also covers other failures, so the message key is compared.
        // Only a missing property becomes 0; anything else is rethrown unchanged.
        if (e.GetMessageKeyOrText() == talvik_wstring(L"DSIEnvPropNotFound"))
            return 0;
        throw;
    }
}

// Nothing is caught here, so a failed read of the version leaves the FilterCreator constructor as
// an exception, before any filter exists.
int32_t GetEnvironmentOdbcVersion(IConnection& in_connection)
{
    IEnvironment* environment = in_connection.GetParentEnvironment();
    TALVIK_ASSERT(environment);
    return environment->GetProperty(DSI_ENV_ODBC_VERSION)->GetInt32Value();
}

// Has a body on the interface, so a factory without its own version still yields this filter. The
// connection comes in as an argument because the interface itself holds none. The caller owns the
// result.
DSIMetadataFilter* IMetadataFilterFactory::CreateIsNullOrEmptyFilter(IConnection& in_connection,
                                                                    DSIMetadataTableID,
                                                                    DSIOutputMetadataColumnTag in_tag,
                                                                    bool in_isWide) const
{
    return new IsNullOrEmptyMetadataFilter(in_connection, in_tag, in_isWide);
}

// DSIDefaultMetadataFilterFactory --------------------------------------------

DSIDefaultMetadataFilterFactory::DSIDefaultMetadataFilterFactory(IConnection* in_connection)
    : m_connection(in_connection)
{
    TALVIK_ASSERT(m_connection);
}

DSIDefaultMetadataFilterFactory::~DSIDefaultMetadataFilterFactory() {}

// The unnamed parameters are the escape character, the quote character and the table; this filter
// compares the value as given and needs none of them. As with the other Create methods, the caller
// takes ownership of the new object.
DSIMetadataFilter* DSIDefaultMetadataFilterFactory::CreateOrdinaryFilter(
    const talvik_wstring& in_filterValue, const talvik_wstring&, const talvik_wstring&,
    DSIMetadataTableID, DSIOutputMetadataColumnTag in_tag, bool in_isWide) const
{
    return new OAMetadataFilter(*m_connection, in_filterValue, in_tag, in_isWide);
}

// The escape character is passed on because the LIKE matcher needs it to tell a literal % or _
// from a wildcard. The quote character is ignored, so quotes in a pattern are matched as ordinary
// text.
DSIMetadataFilter* DSIDefaultMetadataFilterFactory::CreatePatternValueFilter(
    const talvik_wstring& in_filterValue, const talvik_wstring& in_escapeChar, const talvik_wstring&,
    DSIMetadataTableID, DSIOutputMetadataColumnTag in_tag, bool in_isWide) const
{
    return new PVMetadataFilter(*m_connection, in_filterValue, in_escapeChar, in_tag, in_isWide);
}

// Passes on the quote character, which the filter uses to cut the name out of its quotes. The
// escape character is dropped, since an identifier is not a pattern.
DSIMetadataFilter* DSIDefaultMetadataFilterFactory::CreateIdentifierFilter(
    const talvik_wstring& in_filterValue, const talvik_wstring&,
    const talvik_wstring& in_identifierQuoteChar, DSIMetadataTableID,
    DSIOutputMetadataColumnTag in_tag, bool in_isWide) const
{
    return new IDMetadataFilter(*m_connection, in_filterValue, in_identifierQuoteChar, in_tag,
                                in_isWide);
}

// The quote character is needed here to strip each list item; the escape character is not used.
DSIMetadataFilter* DSIDefaultMetadataFilterFactory::CreateValueListFilter(
    const talvik_wstring& in_filterValue, const talvik_wstring&,
    const talvik_wstring& in_identifierQuoteChar, DSIMetadataTableID,
    DSIOutputMetadataColumnTag in_tag, bool in_isWide) const
{
    return new VLMetadataFilter(*m_connection, in_filterValue, in_identifierQuoteChar, in_tag,
                                in_isWide);
}

DSIMetadataFilter* DSIDefaultMetadataFilterFactory::CreateSmallIntFilter(
    DSIMetadataTableID, DSIOutputMetadataColumnTag in_tag, int16_t in_filterValue) const
{
    return new SmallIntMetadataFilter(*m_connection, in_tag, in_filterValue);
}

// The list builder ------------------------------------------------------------

namespace {

// The state of one call; deletes its filters unless they were handed over.
class FilterCreator {
public:
    // Keeps references to the escape and quote strings and iterators into in_restrictions, so all
    // three must outlive the creator and the vector must not change meanwhile. The environment
    // values are read once here and stay fixed for the whole list.
    FilterCreator(const std::vector<Variant>& in_restrictions, DSIMetadataTableID in_tableId,
                  const talvik_wstring& in_escapeChar, const talvik_wstring& in_identifierQuoteChar,
                  bool in_identifierFlag, IConnection& in_connection)
        : m_tableID(in_tableId),
          m_escapeChar(in_escapeChar),
          m_identifierQuoteChar(in_identifierQuoteChar),
          m_connection(in_connection),
          m_apiValue(GetEnvironmentApiValue(in_connection)),
          m_odbcVersion(GetEnvironmentOdbcVersion(in_connection)),
          m_factory(in_connection.GetMetadataFilterFactory()),
          m_identifierFlag(in_identifierFlag),
          m_position(in_restrictions.begin()),
          m_end(in_restrictions.end())
    {
        TALVIK_ASSERT(m_factory);
    }

    ~FilterCreator()
    {
        // Finds something to delete only when CreateFilters or HandOver threw, because HandOver
        // empties the list. Filters go in reverse order of creation.
        for (auto it = m_filters.rbegin(); it != m_filters.rend(); ++it)
            delete *it;
    }

    void CreateFilters();

    void HandOver(std::vector<DSIMetadataFilter*>& out_filters)
    {
        // Reserving first puts the only allocation ahead of any change. The insert then merely
        // copies pointers, so a failure can't leave the same filter owned by both lists. Existing
        // entries of out_filters are kept; the new ones are appended.
        out_filters.reserve(out_filters.size() + m_filters.size());
        out_filters.insert(out_filters.end(), m_filters.begin(), m_filters.end());
        m_filters.clear();
    }

private:
    typedef std::vector<Variant>::const_iterator Position;

    // Throws when the arguments have run out, without moving the position. Besides serving Next,
    // it lets a case look at a value before deciding, or check that one is present.
    const Variant& PeekNextFilterValue() const
    {
        if (m_position == m_end)
            TALVIK_THROW(DSIException(Support::DIAG_GENERAL_ERROR, talvik_wstring(L"CatFnTooFewFilters")));
        return *m_position;
    }
    const Variant& Next()
    {
        // The reference points into the caller's vector, so it stays valid after the position
        // moves on.
        const Variant& value = PeekNextFilterValue();
        ++m_position;
        return value;
    }
    void Add(DSIMetadataFilter* in_filter)
    {
        // Holds the new filter until push_back has succeeded. If the vector can't grow, the
        // AutoPtr deletes the filter; detaching earlier would leak it. A factory that returns null
        // fails the assertion.
        Support::AutoPtr<DSIMetadataFilter> filter(in_filter);
        TALVIK_ASSERT(filter);
        m_filters.push_back(filter.Get());
        filter.Detach();
    }
    // Null and empty are different requests. A null argument is not empty here and goes on to the
    // normal filter, which in the default classes accepts all rows; an empty string asks for rows
    // whose column is null or empty.
    static bool IsEmpty(const Variant& in_value)
    {
        return !in_value.GetWStringValue().IsNull() && in_value.GetWStringValue().GetLength() == 0;
    }

    void MakeOrdinary(const talvik_wstring& in_value, DSIOutputMetadataColumnTag in_tag)
    {
        // The identifier flag overrides the kind of argument: ordinary and pattern arguments alike
        // become identifier filters. The final true asks for a wide-character filter.
        Add(m_identifierFlag
                ? m_factory->CreateIdentifierFilter(in_value, m_escapeChar, m_identifierQuoteChar,
                                                    m_tableID, in_tag, true)
                : m_factory->CreateOrdinaryFilter(in_value, m_escapeChar, m_identifierQuoteChar,
                                                  m_tableID, in_tag, true));
    }
    void MakePattern(const talvik_wstring& in_value, DSIOutputMetadataColumnTag in_tag)
    {
        // With the identifier flag set, % and _ lose their wildcard meaning, because an identifier
        // filter compares whole names.
        Add(m_identifierFlag
                ? m_factory->CreateIdentifierFilter(in_value, m_escapeChar, m_identifierQuoteChar,
                                                    m_tableID, in_tag, true)
                : m_factory->CreatePatternValueFilter(in_value, m_escapeChar, m_identifierQuoteChar,
                                                      m_tableID, in_tag, true));
    }
    void MakeIsNullOrEmpty(DSIOutputMetadataColumnTag in_tag)
    {
        Add(m_factory->CreateIsNullOrEmptyFilter(m_connection, m_tableID, in_tag, true));
    }

    // Kind 1.
    void AddOrdinaryFilter(DSIOutputMetadataColumnTag in_tag)
    {
        // An empty string gets no special treatment in this kind; it reaches the factory like any
        // other value.
        MakeOrdinary(Next().GetWStringValue(), in_tag);
    }
    // Kind 2.
    void AddPatternFilter(DSIOutputMetadataColumnTag in_tag)
    {
        MakePattern(Next().GetWStringValue(), in_tag);
    }
    // Kind 3.
    void AddCatalogOrSchemaFilter(DSIOutputMetadataColumnTag in_tag)
    {
        // Read the argument once and keep the reference: a second Next would consume the following
        // argument and shift all later filters by one column.
        const Variant& value = Next();
        if (IsEmpty(value))
            MakeIsNullOrEmpty(in_tag);
        else
            MakeOrdinary(value.GetWStringValue(), in_tag);
    }
    // Kind 4.
    void AddSchemaPatternFilter(DSIOutputMetadataColumnTag in_tag)
    {
        // Differs from kind 3 only in the non-empty case, where the value becomes a pattern.
        const Variant& value = Next();
        if (IsEmpty(value))
            MakeIsNullOrEmpty(in_tag);
        else
            MakePattern(value.GetWStringValue(), in_tag);
    }
    // Kind 5: a pattern for an ODBC 3 application, else an ordinary argument.
    void AddTablesCatalogFilter(DSIOutputMetadataColumnTag in_tag)
    {
        // Example with the value "db%": API value 0 and ODBC version 3 give a pattern that also
        // finds "db1". Version 2, or any nonzero API value, gives an ordinary filter that finds
        // only the literal name "db%". Null takes the same route as a non-empty value.
        const Variant& value = Next();
        if (IsEmpty(value))
            MakeIsNullOrEmpty(in_tag);
        else if (m_apiValue == 0 && m_odbcVersion != 2)
            MakePattern(value.GetWStringValue(), in_tag);
        else
            MakeOrdinary(value.GetWStringValue(), in_tag);
    }
    // Kind 6.
    void AddValueListFilter(DSIOutputMetadataColumnTag in_tag)
    {
        // Null and empty values are passed on untouched, because the list filter gives them
        // opposite meanings: null accepts all rows, a blank list accepts none.
        Add(m_factory->CreateValueListFilter(Next().GetWStringValue(), m_escapeChar,
                                             m_identifierQuoteChar, m_tableID, in_tag, true));
    }
    // Kind 7.
    void AddSmallIntFilter(DSIOutputMetadataColumnTag in_tag)
    {
        Add(m_factory->CreateSmallIntFilter(m_tableID, in_tag, Next().GetInt16Value()));
    }
    // Kind 8.
    void Require() { Next(); }

    DSIMetadataTableID m_tableID;
    // These two are references to the caller's strings, not copies.
    const talvik_wstring& m_escapeChar;
    const talvik_wstring& m_identifierQuoteChar;
    IConnection& m_connection;
    int32_t m_apiValue;
    int32_t m_odbcVersion;
    // Belongs to the connection; the destructor leaves it alone.
    IMetadataFilterFactory* m_factory;
    bool m_identifierFlag;
    // The next unread argument. It only moves forward, and it may equal m_end once the last
    // argument has been taken.
    Position m_position;
    Position m_end;
    // Owned by this object until HandOver clears the list.
    std::vector<DSIMetadataFilter*> m_filters;
};

// Each Add call consumes one argument, so the order of the calls in a case is the argument order
// of that catalog function and can't be rearranged freely. Too few arguments throw part-way, and
// the destructor then deletes the filters made so far. Surplus arguments are not looked at.
void FilterCreator::CreateFilters()
{
    switch (m_tableID) {
    case DSI_META_TABLES:
        // For the arguments {"db", "", "T%", "TABLE"} the list becomes a catalog filter on "db", a
        // null-or-empty filter on the schema, a pattern on the table name and a value list on the
        // table type.
        AddTablesCatalogFilter(DSI_TAG_CATALOG_NAME);
        AddSchemaPatternFilter(DSI_TAG_SCHEMA_NAME);
        AddPatternFilter(DSI_TAG_TABLE_NAME);
        AddValueListFilter(DSI_TAG_TABLE_TYPE);
        break;
    // These lists get no filters and their arguments are not read. The restriction generator picks
    // up the catalog of a schemas-only call directly.
    case DSI_META_CATALOGS_ONLY:
    case DSI_META_SCHEMAS_ONLY:
    case DSI_META_TABLE_TYPES_ONLY:
        break;
    case DSI_META_TABLE_PRIVILEGES:
        AddCatalogOrSchemaFilter(DSI_TAG_CATALOG_NAME);
        AddSchemaPatternFilter(DSI_TAG_SCHEMA_NAME);
        AddPatternFilter(DSI_TAG_TABLE_NAME);
        break;
    case DSI_META_COLUMNS:
    case DSI_META_PSEUDO_COLUMNS:
        AddCatalogOrSchemaFilter(DSI_TAG_CATALOG_NAME);
        AddSchemaPatternFilter(DSI_TAG_SCHEMA_NAME);
        AddPatternFilter(DSI_TAG_TABLE_NAME);
        AddPatternFilter(DSI_TAG_COLUMN_NAME);
        break;
    case DSI_META_COLUMN_PRIVILEGES:
        // Schema and table are exact here, unlike in the columns case; only the column name is a
        // pattern.
        AddCatalogOrSchemaFilter(DSI_TAG_CATALOG_NAME);
        AddCatalogOrSchemaFilter(DSI_TAG_SCHEMA_NAME);
        AddOrdinaryFilter(DSI_TAG_TABLE_NAME);
        AddPatternFilter(DSI_TAG_COLUMN_NAME);
        break;
    case DSI_META_FOREIGN_KEYS:
        // Takes six arguments: the primary key side first, then the foreign key side. The separate
        // PK and FK tags keep the two sides apart in the restriction map.
        AddCatalogOrSchemaFilter(DSI_TAG_PK_CATALOG_NAME);
        AddCatalogOrSchemaFilter(DSI_TAG_PK_SCHEMA_NAME);
        AddOrdinaryFilter(DSI_TAG_PK_TABLE_NAME);
        AddCatalogOrSchemaFilter(DSI_TAG_FK_CATALOG_NAME);
        AddCatalogOrSchemaFilter(DSI_TAG_FK_SCHEMA_NAME);
        AddOrdinaryFilter(DSI_TAG_FK_TABLE_NAME);
        break;
    case DSI_META_PRIMARY_KEYS:
        AddCatalogOrSchemaFilter(DSI_TAG_PK_CATALOG_NAME);
        AddCatalogOrSchemaFilter(DSI_TAG_PK_SCHEMA_NAME);
        AddOrdinaryFilter(DSI_TAG_PK_TABLE_NAME);
        break;
    case DSI_META_SPECIAL_COLUMNS:
        // The identifier type has no column to filter, but it is argument 0 and must be stepped
        // over, or the catalog filter would receive it.
        Require();
        AddCatalogOrSchemaFilter(DSI_TAG_CATALOG_NAME);
        AddCatalogOrSchemaFilter(DSI_TAG_SCHEMA_NAME);
        AddOrdinaryFilter(DSI_TAG_TABLE_NAME);
        AddSmallIntFilter(DSI_TAG_SCOPE);
        // Checks that argument 5, the nullable setting, is present. It gets no filter; the
        // restriction generator reads it by index.
        PeekNextFilterValue();
        break;
    case DSI_META_STATISTICS:
        AddCatalogOrSchemaFilter(DSI_TAG_CATALOG_NAME);
        AddCatalogOrSchemaFilter(DSI_TAG_SCHEMA_NAME);
        AddOrdinaryFilter(DSI_TAG_TABLE_NAME);
        // Arguments 3 and 4 are the unique and reserved settings. The first is stepped over and
        // the second only checked for presence, since neither restricts a column of the result.
        Require();
        PeekNextFilterValue();
        break;
    case DSI_META_PROCEDURES:
    case DSI_META_FUNCTIONS:
        AddCatalogOrSchemaFilter(DSI_TAG_CATALOG_NAME);
        AddSchemaPatternFilter(DSI_TAG_SCHEMA_NAME);
        AddPatternFilter(DSI_TAG_PROCEDURE_NAME);
        break;
    case DSI_META_PROCEDURE_COLUMNS:
    case DSI_META_FUNCTION_COLUMNS:
        AddCatalogOrSchemaFilter(DSI_TAG_CATALOG_NAME);
        AddSchemaPatternFilter(DSI_TAG_SCHEMA_NAME);
        AddPatternFilter(DSI_TAG_PROCEDURE_NAME);
        AddPatternFilter(DSI_TAG_COLUMN_NAME);
        break;
    case DSI_META_TYPE_INFO:
        // 0 is SQL_ALL_TYPES in ODBC and means no restriction. Peeking leaves the position alone,
        // so AddSmallIntFilter reads the same value again.
        if (PeekNextFilterValue().GetInt16Value() != 0)
            AddSmallIntFilter(DSI_TAG_DATA_TYPE);
        break;
    case DSI_META_CATALOG_SCHEMAS_ONLY:
        AddCatalogOrSchemaFilter(DSI_TAG_CATALOG_NAME);
        AddSchemaPatternFilter(DSI_TAG_SCHEMA_NAME);
        break;
    default:
        TALVIK_THROW(DSIException(Support::DIAG_GENERAL_ERROR, talvik_wstring(L"InvalidMetadataTableID"),
                                  ParamVector(1, Support::NumberConverter::ConvertInt32ToWString(m_tableID))));
    }
}

}  // namespace

void DSIMetadataFilterFactory::PopulateDSIMetadataFilterList(
    const std::vector<Variant>& in_restrictions, DSIMetadataTableID in_tableId,
    const talvik_wstring& in_escapeChar, const talvik_wstring& in_identifierQuoteChar,
    bool in_identifierFlag, bool, std::vector<DSIMetadataFilter*>& out_filters,
    IConnection* in_parentConnection)
{
    // out_filters is changed only by HandOver, after the whole list has been built; if a step
    // throws, the caller's list is as it was. On success the caller owns the appended filters.
    TALVIK_ASSERT(in_parentConnection);
    FilterCreator creator(in_restrictions, in_tableId, in_escapeChar, in_identifierQuoteChar,
                          in_identifierFlag, *in_parentConnection);
    creator.CreateFilters();
    creator.HandOver(out_filters);
}

// DSIMetadataRestrictionGenerator ----------------------------------------------

namespace {

[[noreturn]] void ThrowInvalidFilter()
{
    TALVIK_THROW(DSIException(Support::DIAG_GENERAL_ERROR,
                              talvik_wstring(L"InvalidFilterInMetadataRestrictionGenerator")));
}

// The bits of a 16-bit argument as an unsigned value: the ODBC layer hands
// SQLUSMALLINT arguments over as signed 16-bit values.
talvik_wstring Decimal16(const Variant& in_value)
{
    // Signed values are reinterpreted, not range-checked: -1 becomes 65535 and -32768 becomes
    // 32768. Printing the signed value directly would put a minus sign into the restriction text.
    const uint16_t value = in_value.GetValueType() == Variant::VARIANT_INT16
                               ? static_cast<uint16_t>(in_value.GetInt16Value())
                               : in_value.GetUInt16Value();
    return Support::NumberConverter::ConvertUInt16ToWString(value);
}

}  // namespace

// With in_isFilteringPerformed true, search patterns and value lists stay out of the restrictions,
// leaving only values that can be compared exactly. With false they are written as text too.
DSIMetadataRestrictionGenerator::DSIMetadataRestrictionGenerator(DSIMetadataRestrictions& in_restrictions,
                                                                 bool in_isFilteringPerformed)
    : m_restrictions(in_restrictions), m_isFilteringPerformed(in_isFilteringPerformed)
{
}

void DSIMetadataRestrictionGenerator::Put(DSIOutputMetadataColumnTag in_tag, const talvik_wstring& in_value)
{
    // Assignment replaces an earlier entry, so if two filters carry the same tag the later one in
    // the list wins.
    m_restrictions[in_tag] = in_value;
}

// Works in two steps: Accept calls back the Visit overload for the filter's concrete class, which
// may store a restriction, and the switch then adds arguments for which FilterCreator made no
// filter. in_restrictions must therefore be the same vector the filters were built from.
void DSIMetadataRestrictionGenerator::PopulateDSIInputFilterMap(
    DSIMetadataTableID in_tableId, const std::vector<Variant>& in_restrictions,
    const std::vector<DSIMetadataFilter*>& in_filters)
{
    for (const DSIMetadataFilter* filter : in_filters) {
        if (!filter)
            ThrowInvalidFilter();
        filter->Accept(this);
    }
    switch (in_tableId) {
    case DSI_META_SCHEMAS_ONLY:
        // A schemas-only call has no filters, so its catalog is taken straight from the arguments;
        // an empty argument list is accepted and adds nothing.
        if (!in_restrictions.empty())
            Put(DSI_TAG_CATALOG_NAME, in_restrictions[0].GetWStringValue());
        break;
    case DSI_META_SPECIAL_COLUMNS:
        // Indexes 0 and 5 are the arguments that CreateFilters steps over or only peeks at. The
        // size test comes first because this method may not assume that the list was checked.
        if (in_restrictions.size() > 5) {
            Put(DSI_TAG_IDENTIFIER_TYPE, Decimal16(in_restrictions[0]));
            Put(DSI_TAG_SPECIAL_COLUMNS_NULLABLE, Decimal16(in_restrictions[5]));
        }
        break;
    case DSI_META_STATISTICS:
        // Index 3 is the unique setting and index 4 the reserved one, after catalog, schema and
        // table.
        if (in_restrictions.size() > 4) {
            Put(DSI_TAG_UNIQUE, Decimal16(in_restrictions[3]));
            Put(DSI_TAG_RESERVED, Decimal16(in_restrictions[4]));
        }
        break;
    default:
        break;
    }
}

// Serves filter classes without an overload of their own. They add no restriction, but a null
// pointer is still rejected.
void DSIMetadataRestrictionGenerator::Visit(const DSIMetadataFilter* in_filter)
{
    if (!in_filter)
        ThrowInvalidFilter();
}

void DSIMetadataRestrictionGenerator::Visit(const IDMetadataFilter* in_filter)
{
    if (!in_filter)
        ThrowInvalidFilter();
    talvik_wstring value;
    in_filter->GetStringFilterValue(value);
    // A null value means the column is unrestricted, which the map expresses by having no entry
    // for the tag.
    if (!value.IsNull())
        Put(in_filter->GetTag(), value);
}

void DSIMetadataRestrictionGenerator::Visit(const IsNullOrEmptyMetadataFilter* in_filter)
{
    if (!in_filter)
        ThrowInvalidFilter();
    // Stores a default-constructed string so that the tag is present. Leaving the entry out would
    // read as no restriction at all.
    Put(in_filter->GetTag(), talvik_wstring());
}

void DSIMetadataRestrictionGenerator::Visit(const OAMetadataFilter* in_filter)
{
    if (!in_filter)
        ThrowInvalidFilter();
    talvik_wstring value;
    in_filter->GetStringFilterValue(value);
    if (!value.IsNull())
        Put(in_filter->GetTag(), value);
}

void DSIMetadataRestrictionGenerator::Visit(const PVMetadataFilter* in_filter)
{
    if (!in_filter)
        ThrowInvalidFilter();
    talvik_wstring value;
    in_filter->GetStringFilterValue(value);
    // With filtering performed, "SALES" is stored but "SAL%" is left out, because its text is not
    // an exact name. Without filtering both are stored as they are.
    if (!value.IsNull() && (!m_isFilteringPerformed || !in_filter->HasSearchPattern()))
        Put(in_filter->GetTag(), value);
}

void DSIMetadataRestrictionGenerator::Visit(const SmallIntMetadataFilter* in_filter)
{
    if (!in_filter)
        ThrowInvalidFilter();
    // Stored regardless of the filtering flag. For a scope the text is the requested minimum, not
    // an exact value.
    Put(in_filter->GetTag(), Support::NumberConverter::ConvertInt16ToWString(in_filter->GetInt16FilterValue()));
}

void DSIMetadataRestrictionGenerator::Visit(const VLMetadataFilter* in_filter)
{
    if (!in_filter)
        ThrowInvalidFilter();
    // Even a list of one item is left out when filtering is performed. Otherwise the original text
    // goes in, with its commas and quotes, not the parsed items.
    if (m_isFilteringPerformed)
        return;
    talvik_wstring value;
    in_filter->GetStringFilterValue(value);
    if (!value.IsNull())
        Put(in_filter->GetTag(), value);
}

}  // namespace DSI
}  // namespace Talvik
