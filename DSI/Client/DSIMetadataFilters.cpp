/*
 * Decides, row by row, whether a catalog result value passes one argument of the call. The row's
 * value is put into the SqlData from GetSqlData, directly or through Filter(value), and Filter()
 * compares it with the value fixed at construction. The string filters inherit their buffer, type
 * metadata and encoding from StringMetadataFilter and differ in how they compare: exact bytes,
 * identifier text, LIKE pattern, null-or-empty or value list. A null string filter value lets
 * every row through. Accept hands the filter to the restriction generator, which reads the value
 * back as text.
 */
#include "DSIMetadataFilter.h"

#include <sql.h>
#include <sqlucode.h>

#include <cstring>

#include "DSIColumnMetadata.h"
#include "DSIException.h"
#include "DSIMetadataRestrictionGenerator.h"
#include "DSITypeUtilities.h"
#include "ErrorException.h"
#include "Exceptions/InvalidOperation.h"
#include "IConnection.h"
#include "ILikeMatcher.h"
#include "ILogger.h"
#include "IWStringConverter.h"
#include "Platform.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

namespace Talvik {
namespace DSI {

using Support::AutoArrayPtr;
using Support::AutoPtr;
using Support::SqlData;
using Support::SqlTypeMetadata;
using Support::talvik_wstring;

namespace {

const char* const FILE_NAME = "Client/DSIMetadataFilters.cpp";

// Callers get a reference because the pointer is asserted first, so they need no check of their
// own.
Support::IWStringConverter& Converter()
{
    Support::IWStringConverter* converter = Support::Platform::GetWStringConverterOrFallback();
    TALVIK_ASSERT(converter);
    return *converter;
}

// Log lines never fail the call: a failure while logging goes to the same log.
template <typename Write>
void LogSafely(Support::ILogger* in_log, const char* in_className, Write in_write)
{
    // Stands outside the try block: a null log is a programming error, not a logging failure to be
    // swallowed. The message text is built inside in_write, so a failed conversion or allocation
    // is covered as well. Exceptions other than ErrorException are dropped without a trace.
    TALVIK_ASSERT(in_log);
    try {
        in_write();
    } catch (const Support::ErrorException& e) {
        TALVIK_LOG_ERROR(in_log, FILE_NAME, "Talvik::DSI", in_className, "LogFilter", e);
    } catch (...) {
    }
}

AutoPtr<SqlTypeMetadata> MakeTypeMetadata(IConnection& in_connection, int16_t in_sqlType)
{
    // Asking for an owned buffer decides which branch Filter(value) takes later: the row value is
    // written into the data's own storage instead of being attached.
    return AutoPtr<SqlTypeMetadata>(in_connection.GetSqlTypeMetadataFactory()->CreateNewSqlTypeMetadata(
        in_sqlType, false, Support::TDW_BUFFER_OWNED));
}

AutoPtr<SqlData> MakeData(IConnection& in_connection, SqlTypeMetadata& in_metadata)
{
    return AutoPtr<SqlData>(in_connection.GetSqlDataFactory()->CreateNewSqlData(&in_metadata));
}

}  // namespace

// DSIMetadataFilter ---------------------------------------------------------

DSIMetadataFilter* DSIMetadataFilter::Clone() const
{
    // A filter class that does not override Clone ends up here and reports an invalid operation
    // instead of returning a copy.
    ThrowInvalidOperation(L"DSIMetadataFilter::Clone", L"DSIMetadataFilter.h", L"39");
}

// Loads one row value into the filter's buffer and then runs the comparison of the concrete class.
// The method is const, yet it overwrites the shared row buffer, so one filter object can't serve
// two threads at once without a lock.
bool DSIMetadataFilter::Filter(const talvik_wstring& in_value) const
{
    SqlData* data = GetSqlData();
    TALVIK_ASSERT(data);
    const SqlTypeMetadata& sqlMeta = *data->GetMetadata();
    if (sqlMeta.GetBufferOwnership() != Support::TDW_BUFFER_OWNED) {
        // An attached buffer is the string's own memory, with no conversion on the way, so the
        // metadata must already name the internal encoding. A null string is passed as a null
        // pointer with length 0, which keeps it apart from an empty one.
        TALVIK_ASSERT(sqlMeta.GetEncoding() == talvik_wstring::GetInternalEncoding());
        DSITypeUtilities::OutputAttachedVarBinaryData(
            in_value.IsNull() ? nullptr : in_value.GetConstBuffer(),
            static_cast<uint32_t>(in_value.IsNull() ? 0 : in_value.GetLengthInBytes()), *data, 0,
            RETRIEVE_ALL_DATA);
    } else {
        // Here the string is converted and written to the data's own buffer. Truncation is
        // asserted against because a shortened value could match, or fail to match, by mistake.
        const bool truncated =
            DSITypeUtilities::OutputWVarCharStringData(in_value, data, 0, RETRIEVE_ALL_DATA);
        TALVIK_ASSERT(!truncated);
    }
    return Filter();
}

// StringMetadataFilter ------------------------------------------------------

StringMetadataFilter::StringMetadataFilter(IConnection& in_connection,
                                           DSIOutputMetadataColumnTag in_tag, bool in_isWide)
    : DSIMetadataFilter(in_tag),
      m_metadata(MakeTypeMetadata(in_connection, in_isWide ? SQL_WVARCHAR : SQL_VARCHAR)),
      m_data(MakeData(in_connection, *m_metadata)),
      m_encoding(m_metadata->GetEncoding()),
      m_connection(&in_connection)
{
}

StringMetadataFilter::~StringMetadataFilter() {}

// The filter keeps ownership; callers write the row value into this object before calling
// Filter().
SqlData* StringMetadataFilter::GetSqlData() const
{
    return m_data.Get();
}

AutoArrayPtr<unsigned char> StringMetadataFilter::ConvertToEncoding(
    const talvik_wstring& in_value, Support::EncodingType in_encoding,
    Support::IWStringConverter& in_converter)
{
    // Null yields an empty array pointer, so a later length check sees 0 bytes.
    if (in_value.IsNull())
        return AutoArrayPtr<unsigned char>();
    // The bound is the most bytes the conversion can need, so the buffer is allocated once and
    // usually turns out too long.
    const int bound = in_converter.GetUpperBoundLengthAsEncoding(in_value, in_encoding);
    AutoArrayPtr<unsigned char> bytes(static_cast<uint32_t>(bound > 0 ? bound : 0));
    bool isTruncated = false;
    const int length = in_converter.ConvertFromWString(in_value, bytes.Get(), bound, in_encoding,
                                                       isTruncated);
    TALVIK_ASSERT(!isTruncated);
    // Wraps the same allocation again with the number of bytes actually written. With a bound of
    // 12 and 6 bytes written, GetLength() reports 6. This matters because the exact filter
    // compares lengths and the LIKE matcher takes the length as the end of the pattern.
    return AutoArrayPtr<unsigned char>(bytes.Detach(), static_cast<uint32_t>(length < bound ? length : bound));
}

bool StringMetadataFilter::IsWide() const
{
    return m_metadata->IsWideCharacterType();
}

talvik_wstring StringMetadataFilter::RowValue() const
{
    // The data's null flag is tested first, since a null value has no text to decode. Other values
    // are decoded with the encoding the buffer was created for.
    if (m_data->IsNull())
        return talvik_wstring();
    return talvik_wstring(static_cast<const unsigned char*>(m_data->GetBuffer()),
                          static_cast<int>(m_data->GetLength()), m_encoding);
}

void StringMetadataFilter::LogValue(Support::ILogger* in_log, const char* in_className,
                                    const talvik_wstring& in_value) const
{
    LogSafely(in_log, in_className, [&] {
        // The level is tested before the text is converted, so a call without tracing costs no
        // conversion. "<NULL>" keeps a null filter apart from an empty one in the log.
        if (in_log->GetLogLevel() >= Support::LOG_TRACE || talvik_trace_enabled(4)) {
            const std::string text =
                in_value.IsNull() ? std::string("<NULL>") : in_value.GetAsAnsiString(Support::ENC_UTF_8);
            TALVIK_LOG_TRACE(in_log, FILE_NAME, "Talvik::DSI", in_className, "LogFilter",
                             "Filter string (in UTF-8) is %s", text.c_str());
        }
    });
}

// OAMetadataFilter ----------------------------------------------------------

OAMetadataFilter::OAMetadataFilter(IConnection& in_connection, const talvik_wstring& in_filterValue,
                                   DSIOutputMetadataColumnTag in_tag, bool in_isWide)
    : StringMetadataFilter(in_connection, in_tag, in_isWide),
      m_filterValue(in_filterValue),
      m_encodedValue(ConvertToEncoding(in_filterValue, m_encoding, Converter()))
{
}

// Takes bytes that are already encoded. They must be in_filterValue in the encoding of this
// filter's own metadata, because nothing here checks or converts them.
OAMetadataFilter::OAMetadataFilter(IConnection& in_connection, const talvik_wstring& in_filterValue,
                                   AutoArrayPtr<unsigned char> in_encodedValue,
                                   DSIOutputMetadataColumnTag in_tag, bool in_isWide)
    : StringMetadataFilter(in_connection, in_tag, in_isWide),
      m_filterValue(in_filterValue),
      m_encodedValue(std::move(in_encodedValue))
{
}

OAMetadataFilter::~OAMetadataFilter() {}

DSIMetadataFilter* OAMetadataFilter::Clone() const
{
    // Encodes the value anew, so original and copy share no buffer.
    return new OAMetadataFilter(*m_connection, m_filterValue, GetTag(), IsWide());
}

bool OAMetadataFilter::Filter() const
{
    // No filter value means no restriction, so even a null row value passes. This test has to come
    // before the null test on the row.
    if (m_filterValue.IsNull())
        return true;
    if (m_data.IsNull() || m_data->IsNull())
        return false;
    const uint32_t length = m_data->GetLength();
    // Different byte lengths can't be equal, and the test also bounds the memcmp that follows.
    if (length != m_encodedValue.GetLength())
        return false;
    // A length of 0 is settled without memcmp, since either pointer may then be null.
    return length == 0 || std::memcmp(m_data->GetBuffer(), m_encodedValue.Get(), length) == 0;
}

void OAMetadataFilter::LogFilter(Support::ILogger* in_log) const
{
    LogValue(in_log, "OAMetadataFilter", m_filterValue);
}

void OAMetadataFilter::Accept(DSIMetadataRestrictionGenerator* in_metadataRestrictionGenerator) const
{
    // Visit(this) is repeated in each class on purpose: the static type of this picks the
    // overload, so one shared version in the base class would reach only the general one.
    TALVIK_ASSERT(in_metadataRestrictionGenerator);
    in_metadataRestrictionGenerator->Visit(this);
}

void OAMetadataFilter::GetStringFilterValue(talvik_wstring& out_value) const
{
    out_value = m_filterValue;
}

// IDMetadataFilter ----------------------------------------------------------

IDMetadataFilter::IDMetadataFilter(IConnection& in_connection, const talvik_wstring& in_filterValue,
                                   const talvik_wstring& in_identifierQuoteChar,
                                   DSIOutputMetadataColumnTag in_tag, bool in_isWide)
    : StringMetadataFilter(in_connection, in_tag, in_isWide),
      m_filterValue(ProcessFilter(in_filterValue, in_identifierQuoteChar))
{
}

// Stores a value that has already been processed. Clone relies on this: the quoted name "abc "
// keeps its trailing blank when first processed, and a second pass would trim it away.
IDMetadataFilter::IDMetadataFilter(IConnection& in_connection, const talvik_wstring& in_filterValue,
                                   DSIOutputMetadataColumnTag in_tag, bool in_isWide)
    : StringMetadataFilter(in_connection, in_tag, in_isWide), m_filterValue(in_filterValue)
{
}

IDMetadataFilter::~IDMetadataFilter() {}

talvik_wstring IDMetadataFilter::ProcessFilter(const talvik_wstring& in_value,
                                               const talvik_wstring& in_quote)
{
    if (in_value.IsNull())
        return in_value;
    // An empty quote string means quoting is not supported. It is excluded because searching for
    // empty text could report a match where there is no quote.
    if (!in_quote.IsNull() && in_quote.GetLength() > 0) {
        const int open = in_value.Find(in_quote, 0);
        if (open >= 0) {
            // Example with a double quote as the quote character and the input "My Table" in
            // quotes: open is 0, start is 1, close is 9, and Substr(1, 8) gives My Table. Text
            // outside the quotes is dropped. Without a closing quote the value is handled as
            // unquoted.
            const int start = open + in_quote.GetLength();
            const int close = in_value.Find(in_quote, start);
            if (close >= 0)
                return in_value.Substr(start, close - start);
        }
    }
    // Only trailing blanks are removed from an unquoted name; leading ones stay part of it.
    talvik_wstring trimmed(in_value);
    trimmed.RTrim();
    return trimmed;
}

DSIMetadataFilter* IDMetadataFilter::Clone() const
{
    return new IDMetadataFilter(*m_connection, m_filterValue, GetTag(), IsWide());
}

bool IDMetadataFilter::Filter() const
{
    if (m_filterValue.IsNull())
        return true;
    if (m_data->IsNull())
        return false;
    // Compares decoded text rather than bytes, unlike the ordinary filter. A null row value has
    // already been turned away.
    return RowValue().IsEqual(m_filterValue, false);
}

void IDMetadataFilter::LogFilter(Support::ILogger* in_log) const
{
    LogValue(in_log, "IDMetadataFilter", m_filterValue);
}

void IDMetadataFilter::Accept(DSIMetadataRestrictionGenerator* in_metadataRestrictionGenerator) const
{
    TALVIK_ASSERT(in_metadataRestrictionGenerator);
    in_metadataRestrictionGenerator->Visit(this);
}

void IDMetadataFilter::GetStringFilterValue(talvik_wstring& out_value) const
{
    out_value = m_filterValue;
}

// PVMetadataFilter ----------------------------------------------------------

PVMetadataFilter::PVMetadataFilter(IConnection& in_connection, const talvik_wstring& in_filterValue,
                                   const talvik_wstring& in_escapeChar,
                                   DSIOutputMetadataColumnTag in_tag, bool in_isWide)
    : StringMetadataFilter(in_connection, in_tag, in_isWide),
      m_filterValue(in_filterValue),
      m_escapeChar(in_escapeChar),
      m_likeMatcher(CreateLikeMatcher(in_filterValue, in_escapeChar, m_encoding))
{
    // The matcher is missing exactly when the filter value is null. Filter() depends on this,
    // since it looks only at the matcher to decide that there is no restriction.
    TALVIK_ASSERT(m_filterValue.IsNull() == m_likeMatcher.IsNull());
}

// Takes over a finished matcher. It must have been built for the same value and encoding; the
// assertion checks only that both are null or both are present.
PVMetadataFilter::PVMetadataFilter(IConnection& in_connection, const talvik_wstring& in_filterValue,
                                   const talvik_wstring& in_escapeChar,
                                   AutoPtr<ILikeMatcher> in_likeMatcher,
                                   DSIOutputMetadataColumnTag in_tag, bool in_isWide)
    : StringMetadataFilter(in_connection, in_tag, in_isWide),
      m_filterValue(in_filterValue),
      m_escapeChar(in_escapeChar),
      m_likeMatcher(std::move(in_likeMatcher))
{
    TALVIK_ASSERT(m_filterValue.IsNull() == m_likeMatcher.IsNull());
}

PVMetadataFilter::~PVMetadataFilter() {}

AutoPtr<ILikeMatcher> PVMetadataFilter::CreateLikeMatcher(const talvik_wstring& in_value,
                                                          const talvik_wstring& in_escape,
                                                          Support::EncodingType in_encoding)
{
    if (in_value.IsNull())
        return AutoPtr<ILikeMatcher>();
    Support::IWStringConverter& converter = Converter();
    // Pattern and escape are converted to the encoding of the row buffer, so the matcher can work
    // on the row's bytes directly. A null escape arrives as a length of 0.
    AutoArrayPtr<unsigned char> pattern = ConvertToEncoding(in_value, in_encoding, converter);
    AutoArrayPtr<unsigned char> escape = ConvertToEncoding(in_escape, in_encoding, converter);
    return DSIColumnMetadata::GetDefaultCollation()->CreateLikeMatcher(
        pattern.Get(), pattern.GetLength(), escape.Get(), escape.GetLength(), in_encoding);
}

bool PVMetadataFilter::HasSearchPattern(const talvik_wstring& in_value, const talvik_wstring& in_escape)
{
    if (in_value.IsNull())
        return false;
    // Looks for the characters alone, so an escaped wildcard counts too: A\_B is reported as a
    // pattern although it can match only one name. The stored text still holds the escape and is
    // not the bare name.
    if (in_value.Find(talvik_wstring(L"_"), 0) >= 0 || in_value.Find(talvik_wstring(L"%"), 0) >= 0)
        return true;
    // An empty escape is no escape at all: it would be "found" at position 0
    // of every value and make every exact name a pattern.
    return !in_escape.IsNull() && in_escape.GetLength() > 0 && in_value.Find(in_escape, 0) >= 0;
}

bool PVMetadataFilter::HasSearchPattern() const
{
    return HasSearchPattern(m_filterValue, m_escapeChar);
}

DSIMetadataFilter* PVMetadataFilter::Clone() const
{
    // Builds a new matcher from the value and escape, so each copy owns its own.
    return new PVMetadataFilter(*m_connection, m_filterValue, m_escapeChar, GetTag(), IsWide());
}

bool PVMetadataFilter::Filter() const
{
    // No matcher means a null filter value, which accepts null rows too; with a matcher, a null
    // row is rejected before its buffer is touched.
    if (m_likeMatcher.IsNull())
        return true;
    if (m_data->IsNull())
        return false;
    return m_likeMatcher->Match(m_data->GetBuffer(), m_data->GetLength());
}

void PVMetadataFilter::LogFilter(Support::ILogger* in_log) const
{
    LogValue(in_log, "PVMetadataFilter", m_filterValue);
}

void PVMetadataFilter::Accept(DSIMetadataRestrictionGenerator* in_metadataRestrictionGenerator) const
{
    TALVIK_ASSERT(in_metadataRestrictionGenerator);
    in_metadataRestrictionGenerator->Visit(this);
}

void PVMetadataFilter::GetStringFilterValue(talvik_wstring& out_value) const
{
    out_value = m_filterValue;
}

// IsNullOrEmptyMetadataFilter -----------------------------------------------

IsNullOrEmptyMetadataFilter::IsNullOrEmptyMetadataFilter(IConnection& in_connection,
                                                         DSIOutputMetadataColumnTag in_tag,
                                                         bool in_isWide)
    : StringMetadataFilter(in_connection, in_tag, in_isWide)
{
}

IsNullOrEmptyMetadataFilter::~IsNullOrEmptyMetadataFilter() {}

DSIMetadataFilter* IsNullOrEmptyMetadataFilter::Clone() const
{
    return new IsNullOrEmptyMetadataFilter(*m_connection, GetTag(), IsWide());
}

bool IsNullOrEmptyMetadataFilter::Filter() const
{
    // Accepts both forms of a missing name, since a data source may report an absent catalog or
    // schema as null or as an empty string.
    return m_data->IsNull() || m_data->GetLength() == 0;
}

void IsNullOrEmptyMetadataFilter::LogFilter(Support::ILogger* in_log) const
{
    // There is no value to show, so only the entry into the function is logged.
    LogSafely(in_log, "IsNullOrEmptyMetadataFilter", [&] {
        TALVIK_LOG_FUNCTION_ENTRANCE(in_log, FILE_NAME, "Talvik::DSI", "IsNullOrEmptyMetadataFilter",
                                     "LogFilter");
    });
}

void IsNullOrEmptyMetadataFilter::Accept(
    DSIMetadataRestrictionGenerator* in_metadataRestrictionGenerator) const
{
    TALVIK_ASSERT(in_metadataRestrictionGenerator);
    in_metadataRestrictionGenerator->Visit(this);
}

// VLMetadataFilter ----------------------------------------------------------

namespace {

// The text strictly between the first two quotes; false when there are not two.
bool StripQuotes(talvik_wstring& io_item, const talvik_wstring& in_quote)
{
    if (in_quote.IsNull() || in_quote.GetLength() == 0)
        return false;
    // The quotes may stand anywhere in the item. For " 'VIEW'" the opening quote is at 1, start is
    // 2, the closing quote is at 6, and Substr(2, 4) gives VIEW. io_item changes only when both
    // quotes are found, so the caller can try another quote on the same text after a false.
    const int openQuotePos = io_item.Find(in_quote, 0);
    if (openQuotePos < 0)
        return false;
    const int start = openQuotePos + in_quote.GetLength();
    const int closeQuotePos = io_item.Find(in_quote, start);
    if (closeQuotePos < 0)
        return false;
    TALVIK_ASSERT(closeQuotePos > openQuotePos);
    io_item = io_item.Substr(start, closeQuotePos - start);
    return true;
}

}  // namespace

VLMetadataFilter::VLMetadataFilter(IConnection& in_connection, const talvik_wstring& in_filterValue,
                                   const talvik_wstring& in_identifierQuoteChar,
                                   DSIOutputMetadataColumnTag in_tag, bool in_isWide)
    : StringMetadataFilter(in_connection, in_tag, in_isWide),
      m_filterValue(in_filterValue),
      m_noMatch(false)
{
    // Runs in the body because ParseFilter also writes m_noMatch. In the initialiser list, a later
    // initialisation of m_noMatch to false could wipe out that result.
    m_values = ParseFilter(in_filterValue, in_identifierQuoteChar, m_noMatch);
}

// Takes items that are already parsed, as Clone needs; m_noMatch starts as false and has to be
// copied separately.
VLMetadataFilter::VLMetadataFilter(IConnection& in_connection, const talvik_wstring& in_filterValue,
                                   const std::vector<talvik_wstring>& in_values,
                                   DSIOutputMetadataColumnTag in_tag, bool in_isWide)
    : StringMetadataFilter(in_connection, in_tag, in_isWide),
      m_filterValue(in_filterValue),
      m_values(in_values),
      m_noMatch(false)
{
}

// The unnamed string is ignored: the items arrive already parsed, so there are no quotes left to
// strip.
VLMetadataFilter::VLMetadataFilter(IConnection& in_connection, const talvik_wstring& in_filterValue,
                                   const std::vector<talvik_wstring>& in_values,
                                   const talvik_wstring&, DSIOutputMetadataColumnTag in_tag,
                                   bool in_isWide)
    : VLMetadataFilter(in_connection, in_filterValue, in_values, in_tag, in_isWide)
{
}

VLMetadataFilter::~VLMetadataFilter() {}

bool VLMetadataFilter::TrimBlanksAndParseCommaSeparatedStringForTableType(
    talvik_wstring in_value, std::vector<talvik_wstring>& out_items)
{
    // True means no restriction at all. False with an empty out_items means the opposite, a list
    // that nothing can match; callers must look at both results.
    if (in_value.IsNull() || in_value == talvik_wstring(L"%"))
        return true;
    in_value.Trim();
    if (in_value.GetLength() == 0)
        return false;
    // Drops one trailing comma so that it does not produce an extra item. "TABLE, VIEW," becomes
    // "TABLE" and " VIEW"; the blank is removed later in ParseFilter.
    if (in_value.CodeUnitAt(in_value.GetLength() - 1) == u',')
        in_value = in_value.Substr(0, in_value.GetLength() - 1);
    const talvik_wstring separator(L",");
    int position = 0;
    // Tokenize moves position forward and sets it to -1 after the last item, which ends the loop.
    while (position != -1)
        out_items.push_back(in_value.Tokenize(position, separator));
    return false;
}

std::vector<talvik_wstring> VLMetadataFilter::ParseFilter(const talvik_wstring& in_value,
                                                          const talvik_wstring& in_quote,
                                                          bool& out_noMatch)
{
    std::vector<talvik_wstring> items;
    if (TrimBlanksAndParseCommaSeparatedStringForTableType(in_value, items)) {
        out_noMatch = false;
        return items;
    }
    // A blank list leaves no items. An empty m_values alone would mean that all rows pass, so
    // out_noMatch records the difference.
    if (items.empty()) {
        out_noMatch = true;
        return items;
    }
    out_noMatch = false;
    const talvik_wstring fallbackQuote(L"'");
    for (talvik_wstring& item : items) {
        if (item.IsNull())
            TALVIK_THROW(DSIException(Support::DIAG_GENERAL_ERROR, talvik_wstring(L"InvalidFilterVal")));
        // The single quote is tried only if the identifier quote did not enclose the item, because
        // applications may write table types either way. Trimming comes last, so blanks inside the
        // quotes go as well.
        if (!StripQuotes(item, in_quote))
            StripQuotes(item, fallbackQuote);
        item.Trim();
    }
    return items;
}

std::vector<talvik_wstring> VLMetadataFilter::ParseFilter(const talvik_wstring& in_value,
                                                          const talvik_wstring& in_quote)
{
    // Drops the no-match flag, so an empty result from this overload may mean either all rows or
    // none.
    bool noMatch = false;
    return ParseFilter(in_value, in_quote, noMatch);
}

DSIMetadataFilter* VLMetadataFilter::Clone() const
{
    AutoPtr<VLMetadataFilter> clone(
        new VLMetadataFilter(*m_connection, m_filterValue, m_values, GetTag(), IsWide()));
    // The constructor used above resets the flag. Without this line, the copy of a filter that
    // rejects all rows would accept them all.
    clone->m_noMatch = m_noMatch;
    return clone.Detach();
}

bool VLMetadataFilter::Filter() const
{
    // The order matters: m_values is empty in both special cases, so m_noMatch must be tested
    // before the empty list is taken as no restriction.
    if (m_noMatch)
        return false;
    if (m_values.empty())
        return true;
    if (m_data->IsNull())
        return false;
    // The row is decoded once, outside the loop. One equal item is enough, so duplicates in the
    // list do no harm.
    const talvik_wstring row = RowValue();
    for (const talvik_wstring& item : m_values) {
        if (row.IsEqual(item, false))
            return true;
    }
    return false;
}

void VLMetadataFilter::LogFilter(Support::ILogger* in_log) const
{
    LogSafely(in_log, "VLMetadataFilter", [&] {
        if (in_log->GetLogLevel() >= Support::LOG_TRACE || talvik_trace_enabled(4)) {
            // Logs the parsed items rather than the original text, which shows what rows are
            // really compared with.
            const std::string text =
                talvik_wstring::Join(m_values.begin(), m_values.end(), talvik_wstring(L", "))
                    .GetAsAnsiString(Support::ENC_UTF_8);
            TALVIK_LOG_TRACE(in_log, FILE_NAME, "Talvik::DSI", "VLMetadataFilter", "LogFilter",
                             "Filter strings are (in UTF-8): %s", text.c_str());
        }
    });
}

void VLMetadataFilter::Accept(DSIMetadataRestrictionGenerator* in_metadataRestrictionGenerator) const
{
    TALVIK_ASSERT(in_metadataRestrictionGenerator);
    in_metadataRestrictionGenerator->Visit(this);
}

void VLMetadataFilter::GetStringFilterValue(talvik_wstring& out_value) const
{
    out_value = m_filterValue;
}

// SmallIntMetadataFilter ----------------------------------------------------

SmallIntMetadataFilter::SmallIntMetadataFilter(IConnection& in_connection,
                                               DSIOutputMetadataColumnTag in_tag,
                                               int16_t in_filterValue)
    : DSIMetadataFilter(in_tag),
      m_filterValue(in_filterValue),
      m_metadata(MakeTypeMetadata(in_connection, SQL_SMALLINT)),
      m_data(MakeData(in_connection, *m_metadata)),
      m_connection(&in_connection)
{
}

// Takes ownership of the metadata and data passed in. They must describe a 16-bit integer, because
// Filter() copies two bytes from the buffer.
SmallIntMetadataFilter::SmallIntMetadataFilter(IConnection& in_connection,
                                               DSIOutputMetadataColumnTag in_tag,
                                               int16_t in_filterValue,
                                               AutoPtr<SqlTypeMetadata> in_metadata,
                                               AutoPtr<SqlData> in_data)
    : DSIMetadataFilter(in_tag),
      m_filterValue(in_filterValue),
      m_metadata(std::move(in_metadata)),
      m_data(std::move(in_data)),
      m_connection(&in_connection)
{
}

SmallIntMetadataFilter::~SmallIntMetadataFilter() {}

DSIMetadataFilter* SmallIntMetadataFilter::Clone() const
{
    // Creates new metadata and data, so a row value loaded into one filter does not show up in the
    // other.
    return new SmallIntMetadataFilter(*m_connection, GetTag(), m_filterValue);
}

bool SmallIntMetadataFilter::Filter() const
{
    // A scope is a minimum, other tags need equality. With a filter value of 1
    // (SQL_SCOPE_TRANSACTION), scope rows 1 and 2 pass and 0 fails, while a data type filter of 1
    // passes only 1. A null row value passes for a scope and fails otherwise.
    const bool isScope = GetTag() == DSI_TAG_SCOPE;
    if (m_data->IsNull())
        return isScope;
    int16_t value = 0;
    // Copying the bytes makes no assumption about the alignment of the buffer, which a pointer
    // cast would.
    std::memcpy(&value, m_data->GetBuffer(), sizeof(value));
    return isScope ? value >= m_filterValue : value == m_filterValue;
}

SqlData* SmallIntMetadataFilter::GetSqlData() const
{
    return m_data.Get();
}

void SmallIntMetadataFilter::LogFilter(Support::ILogger* in_log) const
{
    LogSafely(in_log, "SmallIntMetadataFilter", [&] {
        if (in_log->GetLogLevel() >= Support::LOG_TRACE || talvik_trace_enabled(4)) {
            // The value is widened to int to fit the %d in the format string.
            TALVIK_LOG_TRACE(in_log, FILE_NAME, "Talvik::DSI", "SmallIntMetadataFilter", "LogFilter",
                             "Filter value is %d", static_cast<int>(m_filterValue));
        }
    });
}

void SmallIntMetadataFilter::Accept(DSIMetadataRestrictionGenerator* in_metadataRestrictionGenerator) const
{
    TALVIK_ASSERT(in_metadataRestrictionGenerator);
    in_metadataRestrictionGenerator->Visit(this);
}

// Gives the restriction generator the number itself; it does the conversion to text.
int16_t SmallIntMetadataFilter::GetInt16FilterValue() const
{
    return m_filterValue;
}

}  // namespace DSI
}  // namespace Talvik
