// The session's parameter handling: values of parameter sources as text
// parameters and their type OIDs, data at execution, the description of a
// prepared statement's parameters and values written into the text as
// literals.
#include <sql.h>
#include <sqlext.h>

#include "ErrorException.h"
#include "IParameters.h"
#include "PGOClient.h"
#include "PGOConvertToLiteral.h"
#include "PGOError.h"
#include "PGOParameterTexts.h"
#include "PGOResultSetInterface.h"
#include "PGOSettings.h"
#include "PGOUtils.h"
#include "trace.h"

namespace Talvik {
namespace PostgreSQLODBC {

using DSI::IParameterSource;
using Support::talvik_wstring;

namespace {

bool IsGeometrySlot(const std::vector<Oid>& in_types, size_t in_slot)
{
    return in_slot < in_types.size() && (in_types[in_slot] == 3000 || in_types[in_slot] == 3001);
}

// Writes the OID to send for each source's slot from in_firstSlot on; a NULL
// value goes as OID 0. io_types may be in_slotTypes itself: each slot's
// described type is read before it is overwritten.
void ConvertSQLTypesToOIDs(const PGOClient::ParameterSources& in_sources, uint16_t in_firstSlot,
                           const std::vector<Oid>& in_slotTypes,
                           const std::vector<Oid>& in_procedureTypes, std::vector<Oid>& io_types)
{
    const size_t needed = in_firstSlot + in_sources.size();
    if (io_types.size() < needed)
        io_types.resize(needed, 0);
    for (size_t i = 0; i < in_sources.size(); ++i) {
        const size_t slot = in_firstSlot + i;
        const Oid slotType = slot < in_slotTypes.size() ? in_slotTypes[slot] : 0;
        const int64_t procedureType =
            slot < in_procedureTypes.size() ? static_cast<int64_t>(in_procedureTypes[slot]) : -1;
        io_types[slot] = in_sources[i]->IsNull()
                             ? 0
                             : Impl::ParameterOid(in_sources[i]->GetSqlType(), slotType,
                                                  procedureType, in_procedureTypes.empty());
    }
}

}  // namespace

void PGOClient::ConvertParamSourcesToPostgreSQLParams(const ParameterSources& in_sources,
                                                      uint16_t in_firstSlot,
                                                      const std::vector<Oid>& in_slotTypes,
                                                      const std::vector<Oid>& in_procedureTypes,
                                                      std::vector<std::string>& io_texts,
                                                      std::vector<const char*>& io_values)
{
    const size_t needed = in_firstSlot + in_sources.size();
    if (io_values.size() < needed)
        io_values.resize(needed, nullptr);
    if (io_texts.size() < io_values.size()) {
        io_texts.resize(io_values.size());
        // Growing moved the texts: every value that is not NULL points at
        // its own slot's text.
        for (size_t slot = 0; slot < io_values.size(); ++slot) {
            if (io_values[slot])
                io_values[slot] = io_texts[slot].c_str();
        }
    }
    for (size_t i = 0; i < in_sources.size(); ++i) {
        IParameterSource* source = in_sources[i];
        const size_t slot = in_firstSlot + i;
        const uint32_t number = static_cast<uint32_t>(slot + 1);
        if (source->IsInputDefaultValue()) {
            PGOUtils::ThrowPGOError(PGOError(talvik_wstring("Default parameter is not supported."),
                                             std::string(), CONN_OK, std::string(), false),
                                    "PGOExecuteError");
        }
        if (source->IsNull()) {
            io_values[slot] = nullptr;
            continue;
        }
        const int16_t type = source->GetSqlType();
        const Impl::ParameterInputKind kind = Impl::InputKind(type);
        if (kind == Impl::INPUT_UNSUPPORTED)
            Impl::ThrowUnknownType(source, number);
        std::string input;
        bool hasInput = true;
        if (source->IsPushedValue()) {
            auto pushed = m_pushedParamData.find(number);
            if (pushed != m_pushedParamData.end() && pushed->second.m_isNull) {
                io_values[slot] = nullptr;
                continue;
            }
            if (pushed == m_pushedParamData.end())
                hasInput = false;
            else
                input = kind == Impl::INPUT_BYTES ? pushed->second.m_bytes : pushed->second.m_text;
        } else if (kind == Impl::INPUT_BYTES) {
            uint32_t length = 0;
            const void* bytes = source->GetInputData(length);
            if (bytes)
                input.assign(static_cast<const char*>(bytes), length);
            else
                hasInput = false;
        } else if (!Impl::HolderText(source, input)) {
            Impl::ThrowUnknownType(source, number);
        }
        std::string text;
        bool isNull = false;
        if (!Impl::ParameterText(type, hasInput ? input.data() : nullptr, input.size(),
                                 IsGeometrySlot(in_slotTypes, slot) ||
                                     IsGeometrySlot(in_procedureTypes, slot),
                                 text, isNull))
            Impl::ThrowUnknownType(source, number);
        if (isNull) {
            io_values[slot] = nullptr;
        } else {
            io_texts[slot].swap(text);
            io_values[slot] = io_texts[slot].c_str();
        }
    }
    m_pushedParamData.clear();
}

void PGOClient::ConvertSources(const ParameterSources& in_sources, uint16_t in_firstSlot,
                               bool in_withTypes)
{
    ConvertParamSourcesToPostgreSQLParams(in_sources, in_firstSlot, m_paramTypes,
                                          m_procedureParamTypes, m_paramTexts, m_paramValues);
    if (in_withTypes)
        ConvertSQLTypesToOIDs(in_sources, in_firstSlot, m_paramTypes, m_procedureParamTypes,
                              m_paramTypes);
    if (m_paramFormats.size() < m_paramValues.size())
        m_paramFormats.resize(m_paramValues.size(), 0);
}

void PGOClient::SetPushParamData(uint32_t, IParameterSource* in_source)
{
    const uint32_t number = in_source->GetParameterNumber();
    const Impl::ParameterInputKind kind = Impl::InputKind(in_source->GetSqlType());
    if (kind == Impl::INPUT_UNSUPPORTED)
        Impl::ThrowUnknownType(in_source, number);
    // A NULL comes as the only piece (the statement refuses it after others).
    if (in_source->IsNull()) {
        PushedParamData& entry = m_pushedParamData[number];
        entry = PushedParamData();
        entry.m_isNull = true;
        return;
    }
    if (kind == Impl::INPUT_BYTES) {
        uint32_t length = 0;
        const void* bytes = in_source->GetInputData(length);
        PushedParamData& entry = m_pushedParamData[number];
        entry.m_isNull = false;
        if (bytes) {
            entry.m_bytes.append(static_cast<const char*>(bytes), length);
            entry.m_length += length;
        }
        return;
    }
    std::string text;
    if (!Impl::HolderText(in_source, text))
        Impl::ThrowUnknownType(in_source, number);
    // A value of these types comes whole: a later piece replaces it.
    PushedParamData& entry = m_pushedParamData[number];
    entry.m_isNull = false;
    entry.m_text.swap(text);
    entry.m_length = entry.m_text.size();
}

void PGOClient::SetParamTypeVector(const std::vector<uint32_t>& in_oids,
                                   const std::vector<uint16_t>& in_indices)
{
    std::vector<Oid> types;
    types.reserve(in_indices.size());
    // An index past the OIDs keeps its position with an unknown type.
    for (uint16_t index : in_indices)
        types.push_back(index < in_oids.size() ? in_oids[index] : 0);
    m_procedureParamTypes.swap(types);
}

void PGOClient::PopulateParameters(DSI::IParameterManager* in_manager,
                                   IPGOResultSet* in_description,
                                   const std::vector<DSI::DSIParameterType>& in_directions,
                                   const std::vector<uint32_t>& in_oids,
                                   const std::vector<uint16_t>& in_indices)
{
    CheckConnectionStatus();
    const bool withDirections = !in_directions.empty();
    const size_t count =
        withDirections ? in_indices.size() : static_cast<size_t>(in_description->GetInputParamNum());
    if (!withDirections) {
        m_paramTypes.clear();
        for (size_t i = 0; i < count; ++i)
            m_paramTypes.push_back(in_description->GetParamOid(static_cast<uint16_t>(i)));
    }
    for (size_t i = 0; i < count; ++i) {
        IParameterSource* source = in_manager->RegisterParameter(static_cast<uint16_t>(i + 1));
        Oid oid = 0;
        if (withDirections) {
            const uint16_t index = in_indices[i];
            if (index < in_directions.size())
                source->SetParameterType(in_directions[index]);
            oid = index < in_oids.size() ? in_oids[index] : 0;
        } else {
            oid = m_paramTypes[i];
        }
        const Impl::ParameterDescription description =
            Impl::DescribeParameterOid(oid, m_pgoSettings);
        source->SetSQLType(description.sqlType);
        if (description.hasLength)
            source->SetLength(description.length);
        if (description.hasPrecisionAndScale) {
            source->SetPrecision(description.precision);
            source->SetScale(description.scale);
        }
    }
}

bool PGOClient::StandardConformingStrings() const
{
    const char* value = PQparameterStatus(m_pgConn, "standard_conforming_strings");
    return value && std::string(value) == "on";
}

bool PGOClient::BackslashQuotes() const
{
    // Only a session that says so: the server reports the setting at start-up
    // and whenever it changes.
    const char* value = m_pgConn ? PQparameterStatus(m_pgConn, "standard_conforming_strings") : nullptr;
    return value && std::string(value) == "off";
}

void PGOClient::ReplaceBindParameter(std::string& io_sql, const ParameterSources& in_sources)
{
    if (in_sources.empty())
        return;
    const PGOConvertToLiteral convert(StandardConformingStrings());
    std::vector<talvik_wstring> literals;
    literals.reserve(in_sources.size());
    for (IParameterSource* source : in_sources)
        literals.push_back(convert(source));
    if (talvik_trace_enabled(3)) {
        std::string joined;
        for (const talvik_wstring& literal : literals) {
            if (!joined.empty())
                joined += ", ";
            if (!literal.IsNull())
                joined += literal.GetAsAnsiString(Support::ENC_UTF_8);
        }
        TALVIK_TRACE(3, "Param Literals ($1, ... $%u): [%s]",
                     static_cast<unsigned>(literals.size()), joined.c_str());
    }
    io_sql = Impl::InlineParameterLiterals(io_sql, literals, BackslashQuotes());
    if (talvik_trace_enabled(3))
        TALVIK_TRACE(3, "%s", io_sql.c_str());
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
