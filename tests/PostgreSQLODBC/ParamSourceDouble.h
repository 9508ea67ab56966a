// A parameter source double for the session's tests.
#pragma once

#include <sql.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DSCharBaseDataType.h"
#include "IParameters.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

namespace clienttest {

using Talvik::DSI::DSI_NULLABLE;
using Talvik::DSI::DSI_PARAM_UNKNOWN;
using Talvik::DSI::DSINullable;
using Talvik::DSI::DSIParameterType;
using Talvik::Support::talvik_wstring;

// A parameter source as the ODBC layer hands it over: raw bytes for
// character, binary and BIT values, a character-backed holder for the rest.
class FakeSource : public Talvik::DSI::IParameterSource {
public:
    // A new source is not null, not defaulted and not pushed, and it has empty bytes and no
    // holder. The fields are public so that a test can alter a source between two sends.
    FakeSource(int16_t in_type, uint16_t in_number) : type(in_type), number(in_number) {}

    int32_t GetIntervalPrecision() const override { return 0; }
    uint32_t GetLength() const override { return length; }
    talvik_wstring GetName() const override { return talvik_wstring(); }
    uint32_t GetNumPrecRadix() const override { return 10; }
    DSIParameterType GetParameterType() const override { return direction; }
    int16_t GetPrecision() const override { return precision; }
    int16_t GetScale() const override { return scale; }
    Talvik::Support::EncodingType GetEncoding() const override { return Talvik::Support::ENC_UTF_8; }
    int16_t GetSqlType() const override { return type; }
    DSINullable IsNullable() const override { return DSI_NULLABLE; }
    bool IsUnsigned() const override { return false; }
    uint16_t GetParameterNumber() const override { return number; }
    bool IsCaseSensitive() const override { return true; }
    bool IsUnnamed() const override { return true; }
    Talvik::Support::SqlTypeMetadata* GetMetadata() const override { return nullptr; }
    void SetCaseSensitive(bool) override {}
    void SetIntervalPrecision(int32_t) override {}
    void SetLength(uint32_t in_length) override { length = in_length; }
    void SetName(const talvik_wstring&) override {}
    void SetParameterType(DSIParameterType in_type) override { direction = in_type; }
    void SetPrecision(int16_t in_precision) override { precision = in_precision; }
    void SetScale(int16_t in_scale) override { scale = in_scale; }
    void SetEncoding(Talvik::Support::EncodingType) override {}
    void SetNullable(DSINullable) override {}
    void SetSQLType(int16_t in_type) override { type = in_type; }
    void SetUnnamed(bool) override {}
    // Counts the raw bytes only, so a source made by SourcePool::Held reports 0 here although its
    // holder has text.
    uint64_t GetOctetLength() const override { return bytes.size(); }
    int16_t GetDataSourceType() const override { return type; }
    bool HasBindingChanged() const override { return false; }
    void SetUnsigned(bool) override {}
    Talvik::Support::SqlData* GetSqlDataForOutput() override { return nullptr; }
    bool IsPushedValue() const override { return pushed; }
    bool IsNull() const override { return isNull; }
    bool IsInputDefaultValue() const override { return isDefault; }
    // Null and empty stay distinct: a null source returns no pointer and leaves out_length as the
    // caller had it, while an empty value returns a non-null pointer with length 0. The pointer
    // leads into bytes and holds only until that string is next changed.
    const void* GetInputData(uint32_t& out_length) override
    {
        if (isNull)
            return nullptr;
        out_length = static_cast<uint32_t>(bytes.size());
        return bytes.data();
    }
    // Lends the holder and keeps ownership. A source made by SourcePool::Bytes has none, so this
    // returns null for it; that is how a test builds a number that is not held as text.
    Talvik::Support::SqlData* GetInputSqlData() override { return holder.get(); }
    const Talvik::Support::AttributeData* GetCustomField(int16_t) const override { return nullptr; }
    void SetCustomField(int16_t, Talvik::Support::AutoPtr<Talvik::Support::AttributeData>) override {}

    int16_t type;
    uint16_t number;
    std::string bytes;
    std::unique_ptr<Talvik::DriverSupport::DSCharBaseDataType> holder;
    bool isNull = false;
    bool isDefault = false;
    // Tests set this once the pieces have gone to SetPushParamData; the value is then expected to
    // come from those pieces and not from bytes.
    bool pushed = false;
    uint32_t length = 0;
    int16_t precision = 0;
    int16_t scale = 0;
    DSIParameterType direction = DSI_PARAM_UNKNOWN;
};

// Owns the sources a test makes.
class SourcePool {
public:
    // A source of raw bytes (character, binary, BIT).
    FakeSource* Bytes(int16_t in_type, const std::string& in_bytes, uint16_t in_number = 1)
    {
        // Sources are separate heap objects, so the pointers handed out stay valid when the vector
        // grows. The pool keeps ownership and callers must not delete them.
        m_sources.emplace_back(new FakeSource(in_type, in_number));
        m_sources.back()->bytes = in_bytes;
        return m_sources.back().get();
    }
    // A source whose value is held as text.
    FakeSource* Held(int16_t in_type, const std::string& in_text, uint16_t in_number = 1)
    {
        FakeSource* s = Bytes(in_type, std::string(), in_number);
        // The metadata is SQL_INTEGER whatever in_type is; the requested type lives in the source
        // alone. Held(SQL_NUMERIC, "-12.340") reports SQL_NUMERIC from GetSqlType while its holder
        // is an integer type carrying the text "-12.340".
        m_metadata.emplace_back(m_typeFactory.CreateNewSqlTypeMetadata(
            SQL_INTEGER, false, Talvik::Support::TDW_BUFFER_OWNED));
        // The string gets its own heap object because a short string keeps its characters inside
        // itself: stored directly in the vector, they would move when it grows and the pointer
        // given to AttachCharBuffer would dangle.
        m_texts.emplace_back(new std::string(in_text));
        s->holder.reset(new Talvik::DriverSupport::DSCharIntType<int>(m_metadata.back().Get()));
        s->holder->AttachCharBuffer(m_texts.back()->data(),
                                    static_cast<uint32_t>(m_texts.back()->size()));
        return s;
    }

private:
    std::vector<std::unique_ptr<FakeSource>> m_sources;
    std::vector<std::unique_ptr<std::string>> m_texts;
    Talvik::Support::SqlDataTypeUtilities m_typeUtilities;
    // Takes the address of m_typeUtilities, which must therefore stay declared above this member.
    Talvik::Support::SqlTypeMetadataFactory m_typeFactory{&m_typeUtilities,
                                                          Talvik::Support::ENC_UTF_8,
                                                          Talvik::Support::ENC_UTF_16LE};
    std::vector<Talvik::Support::AutoPtr<Talvik::Support::SqlTypeMetadata>> m_metadata;
};

// Registers a source per parameter number, as the ODBC layer's descriptors do.
struct Manager : Talvik::DSI::IParameterManager {
    // The first call for a number creates a source of type 0, which the caller then fills through
    // the setters. A repeated call returns the same source with what was already set.
    Talvik::DSI::IParameterSource* RegisterParameter(uint16_t in_number) override
    {
        auto& slot = sources[in_number];
        if (!slot)
            slot.reset(new FakeSource(0, in_number));
        return slot.get();
    }
    std::map<uint16_t, std::unique_ptr<FakeSource>> sources;
};

// Records the status of each parameter set.
struct Statuses : Talvik::DSI::IParameterSetStatusSet {
    // Throws std::out_of_range for an index that was never marked.
    Talvik::DSI::DSIParamSetStatus GetStatus(uint32_t in_index) override { return marks.at(in_index); }
    void SetStatus(uint32_t in_index, Talvik::DSI::DSIParamSetStatus in_status) override
    {
        marks[in_index] = in_status;
    }
    uint32_t GetStatusSetCount() const override { return 10; }
    bool IsEmpty() override { return false; }
    // Holds just the indexes that were marked, so a test can check that nothing was marked too
    // early and that no extra index was touched.
    std::map<uint32_t, Talvik::DSI::DSIParamSetStatus> marks;
};

}  // namespace clienttest
