// Catalog filters: each tests one output column of a catalog row against one
// argument of the catalog function. The filtered result writes the row's value
// of the filter's column into the filter's own holder and asks Filter(); the
// restriction generator visits the filters through Accept. A holder marked
// NULL still holds the last row's bytes, so every filter but the null-or-empty
// and scope filters rejects a NULL row without reading it. The slot order is
// fixed.
#pragma once

#include <cstdint>
#include <vector>

#include "AutoPtr.h"
#include "DSIOutputMetadataColumnTag.h"
#include "EncodingType.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {
class ILogger;
class IWStringConverter;
class SqlData;
class SqlTypeMetadata;
}  // namespace Support

namespace DSI {

class DSIMetadataRestrictionGenerator;
class IConnection;
class ILikeMatcher;

class DSIMetadataFilter {
public:
    explicit DSIMetadataFilter(DSIOutputMetadataColumnTag in_tag) : m_tag(in_tag) {}
    virtual ~DSIMetadataFilter() {}

    // A new equal filter, owned by the caller; the base throws
    // InvalidOperationException.
    virtual DSIMetadataFilter* Clone() const;
    // Whether the value now in the holder passes.
    virtual bool Filter() const = 0;
    // The filter's own holder.
    virtual Support::SqlData* GetSqlData() const = 0;
    // Not null.
    virtual void LogFilter(Support::ILogger* in_log) const = 0;
    virtual void Accept(DSIMetadataRestrictionGenerator* in_metadataRestrictionGenerator) const = 0;

    DSIOutputMetadataColumnTag GetTag() const { return m_tag; }
    // Writes the value into the holder, then filters it.
    bool Filter(const Support::talvik_wstring& in_value) const;

private:
    DSIMetadataFilter(const DSIMetadataFilter&) = delete;
    DSIMetadataFilter& operator=(const DSIMetadataFilter&) = delete;

    DSIOutputMetadataColumnTag m_tag;
};

// A filter holding the row value as SQL_WVARCHAR (wide) or SQL_VARCHAR.
class StringMetadataFilter : public DSIMetadataFilter {
public:
    StringMetadataFilter(IConnection& in_connection, DSIOutputMetadataColumnTag in_tag,
                         bool in_isWide);
    ~StringMetadataFilter() override;

    Support::SqlData* GetSqlData() const override;

    // The text in the encoding; a NULL string gives an empty array.
    static Support::AutoArrayPtr<unsigned char> ConvertToEncoding(
        const Support::talvik_wstring& in_value, Support::EncodingType in_encoding,
        Support::IWStringConverter& in_converter);

protected:
    bool IsWide() const;
    // The holder's text; NULL for a NULL row.
    Support::talvik_wstring RowValue() const;
    void LogValue(Support::ILogger* in_log, const char* in_className,
                  const Support::talvik_wstring& in_value) const;

    Support::AutoPtr<Support::SqlTypeMetadata> m_metadata;
    Support::AutoPtr<Support::SqlData> m_data;
    Support::EncodingType m_encoding;
    IConnection* m_connection;
};

// An ordinary argument: the row's bytes equal the value's exactly. A NULL
// value passes every row.
class OAMetadataFilter : public StringMetadataFilter {
public:
    OAMetadataFilter(IConnection& in_connection, const Support::talvik_wstring& in_filterValue,
                     DSIOutputMetadataColumnTag in_tag, bool in_isWide);
    OAMetadataFilter(IConnection& in_connection, const Support::talvik_wstring& in_filterValue,
                     Support::AutoArrayPtr<unsigned char> in_encodedValue,
                     DSIOutputMetadataColumnTag in_tag, bool in_isWide);
    ~OAMetadataFilter() override;

    DSIMetadataFilter* Clone() const override;
    bool Filter() const override;
    void LogFilter(Support::ILogger* in_log) const override;
    void Accept(DSIMetadataRestrictionGenerator* in_metadataRestrictionGenerator) const override;
    virtual void GetStringFilterValue(Support::talvik_wstring& out_value) const;

private:
    Support::talvik_wstring m_filterValue;
    Support::AutoArrayPtr<unsigned char> m_encodedValue;
};

// An identifier (SQL_ATTR_METADATA_ID): quotes stripped, else trailing blanks
// trimmed; compared without regard to case. A NULL value passes every row.
class IDMetadataFilter : public StringMetadataFilter {
public:
    IDMetadataFilter(IConnection& in_connection, const Support::talvik_wstring& in_filterValue,
                     const Support::talvik_wstring& in_identifierQuoteChar,
                     DSIOutputMetadataColumnTag in_tag, bool in_isWide);
    // Keeps the value as it is.
    IDMetadataFilter(IConnection& in_connection, const Support::talvik_wstring& in_filterValue,
                     DSIOutputMetadataColumnTag in_tag, bool in_isWide);
    ~IDMetadataFilter() override;

    DSIMetadataFilter* Clone() const override;
    bool Filter() const override;
    void LogFilter(Support::ILogger* in_log) const override;
    void Accept(DSIMetadataRestrictionGenerator* in_metadataRestrictionGenerator) const override;
    // The processed value.
    virtual void GetStringFilterValue(Support::talvik_wstring& out_value) const;

    // The text strictly between the first two quotes; else the value less
    // its trailing blanks. NULL stays NULL.
    static Support::talvik_wstring ProcessFilter(const Support::talvik_wstring& in_value,
                                                 const Support::talvik_wstring& in_quote);

private:
    Support::talvik_wstring m_filterValue;
};

// A search pattern, matched by the default collation's LIKE matcher with the
// escape. A NULL pattern passes every row. A bad escape throws 22019 or 22025
// when the filter is made.
class PVMetadataFilter : public StringMetadataFilter {
public:
    PVMetadataFilter(IConnection& in_connection, const Support::talvik_wstring& in_filterValue,
                     const Support::talvik_wstring& in_escapeChar,
                     DSIOutputMetadataColumnTag in_tag, bool in_isWide);
    PVMetadataFilter(IConnection& in_connection, const Support::talvik_wstring& in_filterValue,
                     const Support::talvik_wstring& in_escapeChar,
                     Support::AutoPtr<ILikeMatcher> in_likeMatcher,
                     DSIOutputMetadataColumnTag in_tag, bool in_isWide);
    ~PVMetadataFilter() override;

    DSIMetadataFilter* Clone() const override;
    bool Filter() const override;
    void LogFilter(Support::ILogger* in_log) const override;
    void Accept(DSIMetadataRestrictionGenerator* in_metadataRestrictionGenerator) const override;
    virtual void GetStringFilterValue(Support::talvik_wstring& out_value) const;
    virtual bool HasSearchPattern() const;

    // Null for a NULL value.
    static Support::AutoPtr<ILikeMatcher> CreateLikeMatcher(const Support::talvik_wstring& in_value,
                                                            const Support::talvik_wstring& in_escape,
                                                            Support::EncodingType in_encoding);
    // "_", "%" or the escape in the value; false for NULL.
    static bool HasSearchPattern(const Support::talvik_wstring& in_value,
                                 const Support::talvik_wstring& in_escape);

private:
    Support::talvik_wstring m_filterValue;
    Support::talvik_wstring m_escapeChar;
    Support::AutoPtr<ILikeMatcher> m_likeMatcher;
};

// An empty catalog or schema argument: the row passes when NULL or empty.
class IsNullOrEmptyMetadataFilter : public StringMetadataFilter {
public:
    IsNullOrEmptyMetadataFilter(IConnection& in_connection, DSIOutputMetadataColumnTag in_tag,
                                bool in_isWide);
    ~IsNullOrEmptyMetadataFilter() override;

    DSIMetadataFilter* Clone() const override;
    bool Filter() const override;
    void LogFilter(Support::ILogger* in_log) const override;
    void Accept(DSIMetadataRestrictionGenerator* in_metadataRestrictionGenerator) const override;
};

// A comma-separated list (the table types of SQLTables), compared without
// regard to case. NULL or "%" passes every row; a list without items none.
class VLMetadataFilter : public StringMetadataFilter {
public:
    // Parses the value ("InvalidFilterVal" for an empty item at the end).
    VLMetadataFilter(IConnection& in_connection, const Support::talvik_wstring& in_filterValue,
                     const Support::talvik_wstring& in_identifierQuoteChar,
                     DSIOutputMetadataColumnTag in_tag, bool in_isWide);
    VLMetadataFilter(IConnection& in_connection, const Support::talvik_wstring& in_filterValue,
                     const std::vector<Support::talvik_wstring>& in_values,
                     DSIOutputMetadataColumnTag in_tag, bool in_isWide);
    // The quote is ignored.
    VLMetadataFilter(IConnection& in_connection, const Support::talvik_wstring& in_filterValue,
                     const std::vector<Support::talvik_wstring>& in_values,
                     const Support::talvik_wstring& in_identifierQuoteChar,
                     DSIOutputMetadataColumnTag in_tag, bool in_isWide);
    ~VLMetadataFilter() override;

    DSIMetadataFilter* Clone() const override;
    bool Filter() const override;
    void LogFilter(Support::ILogger* in_log) const override;
    void Accept(DSIMetadataRestrictionGenerator* in_metadataRestrictionGenerator) const override;
    // The argument, unparsed.
    virtual void GetStringFilterValue(Support::talvik_wstring& out_value) const;

    static std::vector<Support::talvik_wstring> ParseFilter(const Support::talvik_wstring& in_value,
                                                            const Support::talvik_wstring& in_quote,
                                                            bool& out_noMatch);
    static std::vector<Support::talvik_wstring> ParseFilter(const Support::talvik_wstring& in_value,
                                                            const Support::talvik_wstring& in_quote);
    // True: all table types (NULL or exactly "%").
    static bool TrimBlanksAndParseCommaSeparatedStringForTableType(
        Support::talvik_wstring in_value, std::vector<Support::talvik_wstring>& out_items);

    const std::vector<Support::talvik_wstring>& GetValues() const { return m_values; }
    bool IsNoMatch() const { return m_noMatch; }

private:
    Support::talvik_wstring m_filterValue;
    std::vector<Support::talvik_wstring> m_values;
    bool m_noMatch;
};

// A 16-bit column: equal to the value, or for DSI_TAG_SCOPE at least the
// value (a NULL scope passes).
class SmallIntMetadataFilter : public DSIMetadataFilter {
public:
    SmallIntMetadataFilter(IConnection& in_connection, DSIOutputMetadataColumnTag in_tag,
                           int16_t in_filterValue);
    SmallIntMetadataFilter(IConnection& in_connection, DSIOutputMetadataColumnTag in_tag,
                           int16_t in_filterValue,
                           Support::AutoPtr<Support::SqlTypeMetadata> in_metadata,
                           Support::AutoPtr<Support::SqlData> in_data);
    ~SmallIntMetadataFilter() override;

    DSIMetadataFilter* Clone() const override;
    bool Filter() const override;
    Support::SqlData* GetSqlData() const override;
    void LogFilter(Support::ILogger* in_log) const override;
    void Accept(DSIMetadataRestrictionGenerator* in_metadataRestrictionGenerator) const override;
    virtual int16_t GetInt16FilterValue() const;

private:
    int16_t m_filterValue;
    Support::AutoPtr<Support::SqlTypeMetadata> m_metadata;
    Support::AutoPtr<Support::SqlData> m_data;
    IConnection* m_connection;
};

}  // namespace DSI
}  // namespace Talvik
