// The session's parameter handling: values of parameter sources as text
// parameters and their type OIDs, data at execution, the description of a
// prepared statement's parameters and values written into the text as
// literals.
#include <sql.h>
#include <sqlext.h>

#include <climits>
#include <cstdint>
#include <cstring>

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
using Support::CriticalSectionLock;
using Support::talvik_wstring;

namespace {

bool IsGeometrySlot(const std::vector<Oid>& in_types, size_t in_slot)
{
    return in_slot < in_types.size() && (in_types[in_slot] == 3000 || in_types[in_slot] == 3001);
}

// Writes the OID to send for each source's slot from in_firstSlot on; a value
// sent as NULL (in_values holds no text for it: bound or put at execution as
// NULL) goes with the OID its declared type gives a NULL. io_types may be
// in_slotTypes itself: each slot's described type is read before it is
// overwritten.
void ConvertSQLTypesToOIDs(const PGOClient::ParameterSources& in_sources, uint16_t in_firstSlot,
                           const std::vector<Oid>& in_slotTypes,
                           const std::vector<Oid>& in_procedureTypes,
                           const std::vector<const char*>& in_values, std::vector<Oid>& io_types)
{
    const size_t needed = in_firstSlot + in_sources.size();
    if (io_types.size() < needed)
        io_types.resize(needed, 0);
    for (size_t i = 0; i < in_sources.size(); ++i) {
        const size_t slot = in_firstSlot + i;
        const Oid slotType = slot < in_slotTypes.size() ? in_slotTypes[slot] : 0;
        const int64_t procedureType =
            slot < in_procedureTypes.size() ? static_cast<int64_t>(in_procedureTypes[slot]) : -1;
        const int16_t type = in_sources[i]->GetSqlType();
        io_types[slot] = (slot < in_values.size() && !in_values[slot]) || in_sources[i]->IsNull()
                             ? Impl::DeclaredTypeOid(type)
                             : Impl::ParameterOid(type, slotType, procedureType,
                                                  in_procedureTypes.empty());
    }
}

}  // namespace

void PGOClient::ConvertParamSourcesToPostgreSQLParams(const ParameterSources& in_sources,
                                                      uint16_t in_firstSlot,
                                                      const std::vector<Oid>& in_slotTypes,
                                                      const std::vector<Oid>& in_procedureTypes,
                                                      std::vector<std::string>& io_texts,
                                                      std::vector<const char*>& io_values,
                                                      bool in_borrow)
{
    const size_t needed = in_firstSlot + in_sources.size();
    if (io_values.size() < needed)
        io_values.resize(needed, nullptr);
    if (io_texts.size() < io_values.size()) {
        // Growing moves the texts: every value that points at its own slot's
        // text points at it again.
        std::vector<const char*> before(io_texts.size());
        for (size_t slot = 0; slot < io_texts.size(); ++slot)
            before[slot] = io_texts[slot].c_str();
        io_texts.resize(io_values.size());
        for (size_t slot = 0; slot < before.size(); ++slot) {
            if (io_values[slot] == before[slot])
                io_values[slot] = io_texts[slot].c_str();
        }
    }
    SizeSlotLists();
    const int holder = m_executionNumber.load(std::memory_order_acquire);
    const uint32_t set = m_pushedParamSet;
    for (size_t i = 0; i < in_sources.size(); ++i) {
        IParameterSource* source = in_sources[i];
        const size_t slot = in_firstSlot + i;
        const uint32_t number = static_cast<uint32_t>(slot + 1);
        m_paramFormats[slot] = 0;
        m_paramLengths[slot] = 0;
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
        if (kind == Impl::INPUT_HOLDER_TEXT && !source->IsPushedValue() &&
            Impl::SendsHolderTextAsIs(type)) {
            // A number or a GUID goes as its holder writes it: straight into
            // the slot's own text.
            std::string& text = io_texts[slot];
            if (!Impl::HolderText(source, text))
                Impl::ThrowUnknownType(source, number);
            io_values[slot] = text.c_str();
            m_paramLengths[slot] = static_cast<int>(text.size());
            continue;
        }
        const bool geometry =
            IsGeometrySlot(in_slotTypes, slot) || IsGeometrySlot(in_procedureTypes, slot);
        // The input: borrowed bytes of the source, or owned by the pushed
        // pieces (moved out of them) or by a copy.
        const char* bytes = nullptr;
        size_t length = 0;
        std::string owned;
        bool hasInput = true;
        if (source->IsPushedValue()) {
            // Found under the key SetPushParamData stored it with (the
            // source's number, within this execution's set), not slot + 1:
            // the slots of a parameter array's later sets run past the
            // numbers. Each entry goes as it is taken; the other statements'
            // entries stay theirs, so the map is not cleared whole.
            CriticalSectionLock lock(m_pushedParamLock);
            auto pushed = m_pushedParamData.find(
                PushedParamKey(holder, set, source->GetParameterNumber()));
            if (pushed != m_pushedParamData.end() && pushed->second.m_isNull) {
                m_pushedParamData.erase(pushed);
                io_values[slot] = nullptr;
                continue;
            }
            if (pushed == m_pushedParamData.end()) {
                hasInput = false;
            } else {
                owned.swap(kind == Impl::INPUT_BYTES ? pushed->second.m_bytes
                                                     : pushed->second.m_text);
                m_pushedParamData.erase(pushed);
            }
            bytes = owned.data();
            length = owned.size();
        } else if (kind == Impl::INPUT_BYTES) {
            uint32_t inputLength = 0;
            bytes = static_cast<const char*>(source->GetInputData(inputLength));
            length = bytes ? inputLength : 0;
            hasInput = bytes != nullptr;
        } else {
            if (!Impl::HolderText(source, owned))
                Impl::ThrowUnknownType(source, number);
            bytes = owned.data();
            length = owned.size();
        }
        Impl::CheckCharacterValue(type, bytes, length, source->GetParameterNumber());
        if (length > static_cast<size_t>(INT32_MAX))
            PGOUtils::ThrowPGOError(
                PGOError(talvik_wstring("A parameter value is longer than 2147483647 bytes."),
                         std::string(), CONN_OK, std::string(), false),
                "PGOExecuteError");
        const bool asBytes = Impl::SendsBytes(type, geometry);
        if (Impl::IsCharacterType(type) || asBytes) {
            // Sent as they are: the bytes themselves when they stay put until
            // the send, else kept in the slot.
            if (!hasInput) {
                length = 0;
                io_texts[slot].clear();
                io_values[slot] = io_texts[slot].c_str();
            } else if (bytes == owned.data()) {
                io_texts[slot].swap(owned);
                io_values[slot] = io_texts[slot].c_str();
            } else if (in_borrow) {
                io_texts[slot].clear();
                io_values[slot] = bytes;
            } else {
                io_texts[slot].assign(bytes, length);
                io_values[slot] = io_texts[slot].c_str();
            }
            m_paramLengths[slot] = static_cast<int>(length);
            m_paramFormats[slot] = asBytes ? 1 : 0;
            continue;
        }
        std::string text;
        bool isNull = false;
        if (!Impl::ParameterText(type, hasInput ? bytes : nullptr, length, geometry, text, isNull))
            Impl::ThrowUnknownType(source, number);
        if (isNull) {
            io_values[slot] = nullptr;
        } else {
            io_texts[slot].swap(text);
            io_values[slot] = io_texts[slot].c_str();
            m_paramLengths[slot] = static_cast<int>(io_texts[slot].size());
        }
    }
}

void PGOClient::SizeSlotLists()
{
    if (m_paramFormats.size() < m_paramValues.size())
        m_paramFormats.resize(m_paramValues.size(), 0);
    if (m_paramLengths.size() < m_paramValues.size())
        m_paramLengths.resize(m_paramValues.size(), 0);
}

void PGOClient::ConvertSources(const ParameterSources& in_sources, uint16_t in_firstSlot,
                               bool in_withTypes, bool in_borrow)
{
    // The holder's own statement's types, never those another statement of
    // the session described or sent last.
    std::vector<Oid>& described = m_holderDescribedTypes;
    std::vector<Oid>& procedure = m_holderProcedureTypes;
    described.clear();
    procedure.clear();
    HolderParamTypes(described, procedure);
    ConvertParamSourcesToPostgreSQLParams(in_sources, in_firstSlot, described, procedure,
                                          m_paramTexts, m_paramValues, in_borrow);
    if (in_withTypes)
        ConvertSQLTypesToOIDs(in_sources, in_firstSlot, described, procedure, m_paramValues,
                              m_paramTypes);
}

bool PGOClient::IsNullValue(IParameterSource* in_source)
{
    if (in_source->IsNull())
        return true;
    if (!in_source->IsPushedValue())
        return false;
    CriticalSectionLock lock(m_pushedParamLock);
    const auto pushed = m_pushedParamData.find(
        PushedParamKey(m_executionNumber.load(std::memory_order_acquire), m_pushedParamSet,
                       in_source->GetParameterNumber()));
    return pushed != m_pushedParamData.end() && pushed->second.m_isNull;
}

std::vector<Oid> PGOClient::PreparedParamTypes(const ParameterSources& in_sources)
{
    std::vector<Oid> types(in_sources.size(), 0);
    std::vector<Oid> described;
    std::vector<Oid> procedure;
    HolderParamTypes(described, procedure);
    for (size_t slot = 0; slot < in_sources.size(); ++slot) {
        // A NULL has no bytes to read: untyped, it takes the type the
        // statement gives it, whatever type it was bound with.
        if (IsNullValue(in_sources[slot]))
            continue;
        const bool geometry = IsGeometrySlot(described, slot) || IsGeometrySlot(procedure, slot);
        if (Impl::SendsBytes(in_sources[slot]->GetSqlType(), geometry))
            types[slot] = 17;
    }
    return types;
}

void PGOClient::SetPushParamData(uint32_t in_paramSet, IParameterSource* in_source,
                                 int in_executionNumber)
{
    const uint32_t number = in_source->GetParameterNumber();
    const Impl::ParameterInputKind kind = Impl::InputKind(in_source->GetSqlType());
    if (kind == Impl::INPUT_UNSUPPORTED)
        Impl::ThrowUnknownType(in_source, number);
    const PushedParamKey key(in_executionNumber, in_paramSet, number);
    // A NULL comes as the only piece (the statement refuses it after others).
    if (in_source->IsNull()) {
        CriticalSectionLock lock(m_pushedParamLock);
        PushedParamData& entry = m_pushedParamData[key];
        m_hasPushedParams.store(true, std::memory_order_release);
        entry = PushedParamData();
        entry.m_isNull = true;
        return;
    }
    if (kind == Impl::INPUT_BYTES) {
        uint32_t length = 0;
        const void* bytes = in_source->GetInputData(length);
        CriticalSectionLock lock(m_pushedParamLock);
        PushedParamData& entry = m_pushedParamData[key];
        m_hasPushedParams.store(true, std::memory_order_release);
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
    CriticalSectionLock lock(m_pushedParamLock);
    PushedParamData& entry = m_pushedParamData[key];
    m_hasPushedParams.store(true, std::memory_order_release);
    entry.m_isNull = false;
    entry.m_text.swap(text);
    entry.m_length = entry.m_text.size();
}

void PGOClient::ClearPushedParamData(int in_executionNumber)
{
    // Nothing pushed on the connection: no lock to take. A piece of this
    // execution was pushed on its own statement's calls, which come before.
    if (!m_hasPushedParams.load(std::memory_order_acquire))
        return;
    CriticalSectionLock lock(m_pushedParamLock);
    auto entry = m_pushedParamData.lower_bound(PushedParamKey(in_executionNumber, 0, 0));
    while (entry != m_pushedParamData.end() && std::get<0>(entry->first) == in_executionNumber)
        entry = m_pushedParamData.erase(entry);
    m_hasPushedParams.store(!m_pushedParamData.empty(), std::memory_order_release);
}

namespace {

// The OIDs at the indices; an index past the OIDs keeps its position with an
// unknown type.
std::vector<Oid> TypesAt(const std::vector<uint32_t>& in_oids, const std::vector<uint16_t>& in_indices)
{
    std::vector<Oid> types;
    types.reserve(in_indices.size());
    for (uint16_t index : in_indices)
        types.push_back(index < in_oids.size() ? in_oids[index] : 0);
    return types;
}

}  // namespace

void PGOClient::SetParamTypeVector(int in_executionNumber, const std::vector<uint32_t>& in_oids,
                                   const std::vector<uint16_t>& in_indices)
{
    std::vector<Oid> types = TypesAt(in_oids, in_indices);
    CriticalSectionLock lock(m_contextLock);
    ContextOf(in_executionNumber).m_procedureParamTypes.swap(types);
}

void PGOClient::SetParamTypes(int in_executionNumber, const std::vector<Oid>& in_described,
                              const std::vector<uint32_t>& in_oids, const std::vector<uint16_t>& in_indices)
{
    std::vector<Oid> types = TypesAt(in_oids, in_indices);
    CriticalSectionLock lock(m_contextLock);
    ExecutionContext& context = ContextOf(in_executionNumber);
    context.m_describedTypes = in_described;
    context.m_procedureParamTypes.swap(types);
}

std::vector<Oid> PGOClient::GetProcedureParamTypes(int in_executionNumber)
{
    CriticalSectionLock lock(m_contextLock);
    const ExecutionContext* context = FindContext(in_executionNumber);
    return context ? context->m_procedureParamTypes : std::vector<Oid>();
}

void PGOClient::SetDescribedParamTypes(int in_executionNumber, const std::vector<Oid>& in_types)
{
    CriticalSectionLock lock(m_contextLock);
    ContextOf(in_executionNumber).m_describedTypes = in_types;
}

void PGOClient::HolderParamTypes(std::vector<Oid>& out_described, std::vector<Oid>& out_procedure)
{
    const int holder = m_executionNumber.load(std::memory_order_acquire);
    CriticalSectionLock lock(m_contextLock);
    if (const ExecutionContext* context = FindContext(holder)) {
        out_described = context->m_describedTypes;
        out_procedure = context->m_procedureParamTypes;
    }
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
    for (size_t i = 0; i < count; ++i) {
        IParameterSource* source = in_manager->RegisterParameter(static_cast<uint16_t>(i + 1));
        Oid oid = 0;
        if (withDirections) {
            const uint16_t index = in_indices[i];
            if (index < in_directions.size())
                source->SetParameterType(in_directions[index]);
            oid = index < in_oids.size() ? in_oids[index] : 0;
        } else {
            oid = in_description->GetParamOid(static_cast<int>(i));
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
    const char* value = PQstandardConformingStrings(m_pgConn);
    // "on" exactly, compared in place: every statement asks.
    return value && value[0] == 'o' && value[1] == 'n' && value[2] == '\0';
}

bool PGOClient::BackslashQuotes() const
{
    // Only a session that says so: the server reports the setting at start-up
    // and whenever it changes. "off" exactly, compared in place.
    const char* value = PQstandardConformingStrings(m_pgConn);
    return value && value[0] == 'o' && value[1] == 'f' && value[2] == 'f' && value[3] == '\0';
}

void PGOClient::ReplaceBindParameter(std::string& io_sql, const ParameterSources& in_sources,
                                     const std::string& in_prefix)
{
    if (in_sources.empty()) {
        if (!in_prefix.empty())
            io_sql.insert(0, in_prefix);
        return;
    }
    const PGOConvertToLiteral convert(StandardConformingStrings());
    // UTF-8 throughout: a long value is held as its literal and once more in
    // the text, never as wide text.
    std::vector<std::optional<std::string>> literals(in_sources.size());
    const int holder = m_executionNumber.load(std::memory_order_acquire);
    for (size_t i = 0; i < in_sources.size(); ++i) {
        IParameterSource* source = in_sources[i];
        std::string literal;
        bool made = false;
        if (!source->IsPushedValue() || source->IsNull()) {
            made = convert.ToUtf8(source, literal);
        } else {
            // Pushed pieces are kept until the execution ends.
            const Impl::ParameterInputKind kind = Impl::InputKind(source->GetSqlType());
            CriticalSectionLock lock(m_pushedParamLock);
            auto pushed = m_pushedParamData.find(
                PushedParamKey(holder, m_pushedParamSet, source->GetParameterNumber()));
            if (pushed == m_pushedParamData.end()) {
                // Nothing came: empty, and a BIT is NULL.
                made = convert.ToUtf8(source, "", 0, source->GetSqlType() == SQL_BIT, literal);
            } else if (pushed->second.m_isNull) {
                made = convert.ToUtf8(source, "", 0, true, literal);
            } else if (source->GetSqlType() == SQL_BIT) {
                const std::string& bytes = pushed->second.m_bytes;
                const char* text = bytes.empty() ? "" : bytes[0] != 0 ? "1" : "0";
                made = convert.ToUtf8(source, text, bytes.empty() ? 0 : 1, bytes.empty(), literal);
            } else {
                const std::string& input =
                    kind == Impl::INPUT_BYTES ? pushed->second.m_bytes : pushed->second.m_text;
                made = convert.ToUtf8(source, input.data(), input.size(), false, literal);
            }
        }
        if (made)
            literals[i].emplace(std::move(literal));
    }
    if (talvik_trace_enabled(3)) {
        std::string joined;
        for (size_t i = 0; i < literals.size(); ++i) {
            if (i > 0)
                joined += ", ";
            if (literals[i])
                joined += *literals[i];
        }
        TALVIK_TRACE(3, "Param Literals ($1, ... $%u): [%s]",
                     static_cast<unsigned>(literals.size()), joined.c_str());
    }
    io_sql = Impl::InlineParameterLiterals(io_sql, literals, in_prefix, BackslashQuotes());
    if (talvik_trace_enabled(3))
        TALVIK_TRACE(3, "%s", io_sql.c_str());
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
