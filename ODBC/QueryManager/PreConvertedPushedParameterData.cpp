/*
 * Packs the converted values of each parameter into one growing byte buffer and gives them back in
 * the order they came. Writers append at the end of Data and readers advance ReadIndex, so both
 * work on one context without moving bytes, and records already read stay in place until Reload
 * drops the context. Both sides take the record layout from the context's Length. Each row's
 * record has to be read or skipped exactly once, because the next read starts wherever the last
 * one stopped.
 */
#include "PreConvertedPushedParameterData.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>

#include "AppDescriptor.h"
#include "ImplParamDescriptor.h"
#include "QueryExecutorStatement.h"
#include "TalvikAssert.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "tool.h"

namespace Talvik {
namespace ODBC {

namespace {

typedef uint32_t talvik_uint32;

uint32_t ReadLength(const std::vector<uint8_t>& in_data, uint32_t in_offset)
{
    uint32_t length = 0;
    // Records are packed without padding, so the length can start at any address; memcpy reads it
    // without needing alignment.
    std::memcpy(&length, in_data.data() + in_offset, sizeof(length));
    return length;
}

// The value length of a record whose flag was just read; moves past its
// length field, if any, and checks that the value lies inside Data.
uint32_t ReadValueLength(PreConvertedPushedParameterData::Context& io_ctxt)
{
    PreConvertedPushedParameterData::Context& ctxt = io_ctxt;
    // A fixed-size type gets its Length from its first non-null value, so it is set by the time a
    // record with a value can be read.
    TALVIK_ASSERT(ctxt.Length.has_value());
    uint32_t length = *ctxt.Length;
    if (!length) {
        TALVIK_ASSERT(ctxt.ReadIndex + sizeof(length) <= ctxt.Data.size());
        length = ReadLength(ctxt.Data, ctxt.ReadIndex);
        // Leaves ReadIndex on the first byte of the value for both layouts.
        ctxt.ReadIndex += sizeof(length);
    }
    TALVIK_ASSERT(ctxt.ReadIndex + length <= ctxt.Data.size());
    return length;
}

}  // namespace

PreConvertedPushedParameterData::Context::Context(const Support::SqlTypeMetadata& in_metadata)
    : ReadIndex(0), LastAddedValueIndex(0)
{
    // Length 0 marks values that vary in size and carry their own length. For other types it stays
    // unset until AddConvertedValue sees the first value.
    if (in_metadata.IsAnyCharacterType() || in_metadata.IsBinaryType())
        Length = 0;
}

PreConvertedPushedParameterData::PreConvertedPushedParameterData(
    QueryExecutorStatement& in_statement, uint16_t in_numParams)
{
    Reload(in_statement, in_numParams);
}

void PreConvertedPushedParameterData::Reload(QueryExecutorStatement& in_statement,
                                             uint16_t in_numParams)
{
    // Every slot is emptied, also those beyond in_numParams, so a longer list left from an earlier
    // execution answers HasContext with false there.
    for (std::optional<Context>& context : m_contexts)
        context.reset();
    // The list is made only for a parameter that has a context: an execution
    // without any should not allocate for it.
    ImplParamDescriptor* ipd = in_statement.GetIPD();
    AppDescriptor* apd = in_statement.GetAPD();
    // The counter is wider than the parameter count: a 16-bit one would wrap at 65535 parameters
    // and never end the loop.
    for (uint32_t param = 1; param <= in_numParams; ++param) {
        const uint16_t number = static_cast<uint16_t>(param);
        ImplParamDescriptorRecord* record = ipd->FindRecord(number);
        AppDescriptorRecord* appRecord = apd->GetAllocatedRecord(number);
        if (!record || !appRecord)
            continue;
        const int16_t type = record->GetParameterType();
        if ((type == SQL_PARAM_INPUT || type == SQL_PARAM_INPUT_OUTPUT) &&
            in_statement.ShouldZORQHandlePushedParamsFor(*record->GetMetadata(), *appRecord)) {
            if (m_contexts.size() < in_numParams)
                m_contexts.resize(in_numParams);
            m_contexts[param - 1].emplace(*record->GetMetadata());
        }
    }
}

bool PreConvertedPushedParameterData::HasContext(uint16_t in_paramNum) const
{
    return GetContext(in_paramNum) != nullptr;
}

const PreConvertedPushedParameterData::Context* PreConvertedPushedParameterData::GetContext(
    uint16_t in_paramNum) const
{
    // Parameter numbers start at 1, so 0 is refused before it can be used as an index minus 1.
    if (in_paramNum == 0 || in_paramNum > m_contexts.size() || !m_contexts[in_paramNum - 1])
        return nullptr;
    return &*m_contexts[in_paramNum - 1];
}

PreConvertedPushedParameterData::Context& PreConvertedPushedParameterData::ContextOf(
    uint16_t in_paramNum)
{
    TALVIK_ASSERT(HasContext(in_paramNum));
    return *m_contexts[in_paramNum - 1];
}

// Appends one record for the next row. A text value of 3 bytes takes 1 + 4 + 3 = 8 bytes, a fixed
// 4-byte value 1 + 4 = 5, and NULL or the default just the flag byte.
uint32_t PreConvertedPushedParameterData::AddConvertedValue(uint16_t in_paramNum,
                                                            const Support::SqlData* in_data)
{
    Context& ctxt = ContextOf(in_paramNum);
    const uint32_t offset = static_cast<uint32_t>(ctxt.Data.size());
    if (!in_data) {
        ctxt.Data.push_back(Context::DEFAULT_VALUE);
    } else if (in_data->IsNull()) {
        ctxt.Data.push_back(Context::NULL_VALUE);
    } else {
        const uint32_t length = in_data->GetLength();
        // The first value of a fixed-size type sets the size for the whole context; the assertion
        // below holds later ones to it, since their records store no length.
        if (!ctxt.Length)
            ctxt.Length = length;
        TALVIK_ASSERT(!*ctxt.Length || (in_data->GetLength() == *ctxt.Length));
        ctxt.Data.push_back(Context::NON_NULL_VALUE);
        if (!*ctxt.Length) {
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&length);
            ctxt.Data.insert(ctxt.Data.end(), bytes, bytes + sizeof(length));
        }
        const uint8_t* value =
            static_cast<const uint8_t*>(const_cast<Support::SqlData*>(in_data)->GetBuffer());
        // An empty text value still has its flag and a length of 0, which keeps it distinct from
        // NULL.
        if (length)
            ctxt.Data.insert(ctxt.Data.end(), value, value + length);
    }
    // Remembered so that a following piece can find the length field it has to raise.
    ctxt.LastAddedValueIndex = offset;
    return offset;
}

uint32_t PreConvertedPushedParameterData::AppendDataToPreviouslyAddedConvertedValue(
    uint16_t in_paramNum, const Support::SqlData& in_data)
{
    Context& ctxt = ContextOf(in_paramNum);
    // Only the newest record can grow, and only if it holds a non-null value with its own length.
    // The checks below also make sure that it ends exactly where Data ends, as appended bytes
    // would otherwise land in another record.
    TALVIK_ASSERT(ctxt.Length.has_value());
    TALVIK_ASSERT(!*ctxt.Length);
    TALVIK_ASSERT(ctxt.LastAddedValueIndex + sizeof(talvik_uint32) < ctxt.Data.size());
    TALVIK_ASSERT(Context::NON_NULL_VALUE == ctxt.Data[ctxt.LastAddedValueIndex]);
    const uint32_t lengthAt = ctxt.LastAddedValueIndex + 1;
    uint32_t length = ReadLength(ctxt.Data, lengthAt);
    TALVIK_ASSERT(ctxt.LastAddedValueIndex + 1 + sizeof(talvik_uint32) + length == ctxt.Data.size());
    const uint32_t added = in_data.GetLength();
    const uint8_t* value =
        static_cast<const uint8_t*>(const_cast<Support::SqlData&>(in_data).GetBuffer());
    if (added)
        ctxt.Data.insert(ctxt.Data.end(), value, value + added);
    length += added;
    // The insertion may have moved the buffer, so the field is addressed again by its offset. A
    // value of 3 bytes joined by 2 more now records 5.
    std::memcpy(ctxt.Data.data() + lengthAt, &length, sizeof(length));
    return length;
}

bool PreConvertedPushedParameterData::GetNextConvertedValue(uint16_t in_paramNum,
                                                            Support::SqlData& out_data)
{
    Context& ctxt = ContextOf(in_paramNum);
    TALVIK_ASSERT(ctxt.ReadIndex < ctxt.Data.size());
    const uint8_t flag = ctxt.Data[ctxt.ReadIndex++];
    switch (flag) {
    case Context::NULL_VALUE:
        out_data.SetNull(true);
        return true;
    case Context::DEFAULT_VALUE:
        // The default marker leaves out_data untouched; the caller has to act on the false.
        return false;
    case Context::NON_NULL_VALUE: {
        out_data.SetNull(false);
        const bool ownLength = ctxt.Length.has_value() && !*ctxt.Length;
        const uint32_t length = ReadValueLength(ctxt);
        // Set before the copy, because the target's length is passed to it as the room available.
        // For fixed-size types the target keeps the length it already has.
        if (ownLength)
            out_data.SetLength(length);
        talvik_memcpy(out_data.GetBuffer(), out_data.GetLength(), ctxt.Data.data() + ctxt.ReadIndex,
                      length);
        ctxt.ReadIndex += length;
        return true;
    }
    default:
        TALVIK_ABORT("Invalid flag value %d", flag);
    }
}

void PreConvertedPushedParameterData::SkipNextConvertedValue(uint16_t in_paramNum)
{
    Context& ctxt = ContextOf(in_paramNum);
    TALVIK_ASSERT(ctxt.ReadIndex < ctxt.Data.size());
    const uint8_t flag = ctxt.Data[ctxt.ReadIndex++];
    if (flag == Context::NULL_VALUE || flag == Context::DEFAULT_VALUE)
        return;
    if (flag != Context::NON_NULL_VALUE)
        TALVIK_ABORT("Invalid flag value %d", flag);
    // ReadValueLength moves ReadIndex past the length field itself, and the right side of += is
    // evaluated first, so the sum starts from the moved index. For 3 bytes of text at index 0 it
    // goes 1, 5, 8.
    ctxt.ReadIndex += ReadValueLength(ctxt);
}

bool PreConvertedPushedParameterData::IsEmpty() const
{
    // Records already read stay in Data, so the read position decides and not the size of the
    // buffer.
    for (const std::optional<Context>& ctxt : m_contexts)
        if (ctxt && ctxt->ReadIndex < ctxt->Data.size())
            return false;
    return true;
}

}  // namespace ODBC
}  // namespace Talvik
