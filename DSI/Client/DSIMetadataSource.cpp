#include "DSIMetadataSource.h"

#include "DSIException.h"
#include "DSITypeUtilities.h"
#include "Exceptions/FuncNotSupported.h"
#include "NumberConverter.h"
#include "TalvikAssert.h"
#include "TypedDataWrapper/SqlData.h"

namespace Talvik {
namespace DSI {

using Support::talvik_wstring;

namespace {

// The value-output helpers take 32-bit pieces; a result never asks more.
int32_t Piece(intptr_t in_value)
{
    const int64_t value = in_value;
    TALVIK_ASSERT(value >= INT32_MIN && value <= INT32_MAX);
    return static_cast<int32_t>(value);
}

}  // namespace

DSIMetadataSource::DSIMetadataSource(const DSIMetadataRestrictions& in_restrictions)
    : m_restrictions(in_restrictions)
{
}

DSIMetadataSource::~DSIMetadataSource() {}

void DSIMetadataSource::GetCustomColumns(std::vector<DSICustomMetadataColumn*>&) {}

bool DSIMetadataSource::GetCustomMetadata(uint16_t, Support::SqlData*, intptr_t, intptr_t)
{
    ThrowFuncNotSupported();
}

uintptr_t DSIMetadataSource::GetRowCount()
{
    return UNKNOWN_ROW_COUNT;
}

void DSIMetadataSource::GetOverriddenColumnMetadata(DSIOverriddenTypeMetadata&,
                                                    DSIOverriddenColumnMetadata&) const
{
}

void DSIMetadataSource::PassdownFilters(std::vector<DSIMetadataFilter*>&) {}

DSIEmptyMetadataSource::DSIEmptyMetadataSource(const DSIMetadataRestrictions& in_restrictions)
    : DSIMetadataSource(in_restrictions)
{
}

DSIEmptyMetadataSource::~DSIEmptyMetadataSource() {}

void DSIEmptyMetadataSource::CloseCursor() {}

bool DSIEmptyMetadataSource::GetMetadata(DSIOutputMetadataColumnTag, Support::SqlData* io_data,
                                         intptr_t, intptr_t)
{
    io_data->SetNull(true);
    return false;
}

bool DSIEmptyMetadataSource::Move(DSIDirection, intptr_t)
{
    return false;
}

DSITableTypeOnlyMetadataSource::DSITableTypeOnlyMetadataSource(
    const DSIMetadataRestrictions& in_restrictions)
    : DSIMetadataSource(in_restrictions), m_hasStarted(false), m_current(0)
{
    m_tableTypes.push_back(talvik_wstring(L"TABLE"));
    m_tableTypes.push_back(talvik_wstring(L"SYSTEM TABLE"));
    m_tableTypes.push_back(talvik_wstring(L"VIEW"));
}

DSITableTypeOnlyMetadataSource::DSITableTypeOnlyMetadataSource(
    const DSIMetadataRestrictions& in_restrictions, const std::vector<talvik_wstring>& in_tableTypes)
    : DSIMetadataSource(in_restrictions), m_hasStarted(false), m_tableTypes(in_tableTypes), m_current(0)
{
}

DSITableTypeOnlyMetadataSource::~DSITableTypeOnlyMetadataSource() {}

void DSITableTypeOnlyMetadataSource::CloseCursor()
{
    m_hasStarted = false;
    m_current = 0;
}

bool DSITableTypeOnlyMetadataSource::GetMetadata(DSIOutputMetadataColumnTag in_tag,
                                                 Support::SqlData* io_data, intptr_t in_offset,
                                                 intptr_t in_maxSize)
{
    if (in_tag != DSI_TAG_TABLE_TYPE) {
        TALVIK_THROW(BadColumnException(
            talvik_wstring(L"InvalidColumnNum"),
            ParamVector(1, Support::NumberConverter::ConvertInt32ToWString(in_tag))));
    }
    const talvik_wstring* current =
        m_hasStarted && m_current < m_tableTypes.size() ? &m_tableTypes[m_current] : nullptr;
    return DSITypeUtilities::OutputWVarCharStringData(current, io_data, Piece(in_offset),
                                                      Piece(in_maxSize));
}

bool DSITableTypeOnlyMetadataSource::Move(DSIDirection in_direction, intptr_t)
{
    if (in_direction != DSI_DIR_NEXT) {
        TALVIK_THROW(DSIException(
            Support::DIAG_GENERAL_ERROR, talvik_wstring(L"ResultSetTraverseDirNotSupported"),
            ParamVector(1, Support::NumberConverter::ConvertInt32ToWString(in_direction))));
    }
    if (!m_hasStarted) {
        m_hasStarted = true;
        m_current = 0;
    } else if (m_current < m_tableTypes.size()) {
        ++m_current;
    }
    return m_current < m_tableTypes.size();
}

}  // namespace DSI
}  // namespace Talvik
