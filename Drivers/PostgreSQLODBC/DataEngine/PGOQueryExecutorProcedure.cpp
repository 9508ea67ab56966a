// Procedure calls: the CALL of a statement is found, its procedure's argument
// modes and types are looked up in the catalog, the call is checked against
// them and rebuilt without its output arguments.
#include "PGOProcedureCall.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ILogger.h"
#include "NumberParser.h"
#include "PGOClient.h"
#include "PGOError.h"
#include "PGOQueryExecutor.h"
#include "PGOUtils.h"
#include "SqlLexicalRules.h"
#include "WireClient.h"

namespace Talvik {
namespace PostgreSQLODBC {

using Support::talvik_wstring;

namespace {

const char FILE_NAME[] = "DataEngine/PGOQueryExecutorProcedure.cpp";
const char NAMESPACE[] = "Talvik::PostgreSQLODBC";
const char CLASS_NAME[] = "PGOQueryExecutor";

const char MORE_THAN_ONE_PROCEDURE[] =
    "There is more than one procedures of different argument types but share the same name.";
const char ONLY_ONE_OUTPUT[] =
    "Only one output parameter is allowed if the syntax {? = call "
    "procedure_name([parameter][,[parameter]]...)} is used.";
const char OUT_FIRST[] =
    "The OUT parameter has to be declared first in the stored procedure signature if the syntax "
    "{? = call procedure_name([parameter][,[parameter]]...)} is used.";
const char COUNT_MISMATCH[] =
    "The number of parameters does not match the number of arguments of the stored procedure. ";
const char DEFAULT_PARAMETER[] = "Default parameter is not yet supported in procedure calls.";

[[noreturn]] void ThrowPrepareError(const char* in_text)
{
    PGOUtils::ThrowPGOError(PGOError(talvik_wstring(in_text), std::string(), CONN_OK,
                                     std::string(), false),
                            "PGOPrepareError");
}

bool IsDelimiter(int32_t in_c) { return in_c == 9 || in_c == 10 || in_c == 13 || in_c == 32; }

int32_t AsciiLower(int32_t in_c) { return (in_c >= 'A' && in_c <= 'Z') ? in_c + 32 : in_c; }

bool StartsWith(const talvik_wstring& in_text, const char* in_prefix)
{
    const int length = static_cast<int>(std::char_traits<char>::length(in_prefix));
    if (in_text.GetLength() < length)
        return false;
    for (int i = 0; i < length; ++i)
        if (in_text.CharAt(i) != static_cast<unsigned char>(in_prefix[i]))
            return false;
    return true;
}

// The first "call" in any ASCII case outside strings, quoted names and
// comments, or -1: a "call" inside a string must not turn a statement into
// a procedure call.
int FindCall(const talvik_wstring& in_text)
{
    static const char word[] = "call";
    const int length = in_text.IsNull() ? 0 : in_text.GetLength();
    const char16_t* s = in_text.GetConstBuffer();
    for (int i = 0; i + 4 <= length;) {
        const int end = Support::SqlLexicalRules::EndOfRun(s, length, i, false);
        if (end != i) {
            i = end;
            continue;
        }
        int k = 0;
        while (k < 4 && AsciiLower(s[i + k]) == word[k])
            ++k;
        if (k == 4)
            return i;
        ++i;
    }
    return -1;
}


std::string Utf8(const talvik_wstring& in_text)
{
    return in_text.IsNull() ? std::string() : in_text.GetAsAnsiString(Support::ENC_UTF_8);
}

// A name as the catalog holds it: a quoted name without its quotes (inner
// doubled quotes single), an unquoted one folded to lower case as the server
// folds it.
std::string CatalogName(const std::string& in_name)
{
    if (in_name.size() >= 2 && in_name.front() == '"' && in_name.back() == '"') {
        std::string inner;
        const std::string body = in_name.substr(1, in_name.size() - 2);
        for (size_t i = 0; i < body.size(); ++i) {
            inner += body[i];
            if (body[i] == '"' && i + 1 < body.size() && body[i + 1] == '"')
                ++i;
        }
        return inner;
    }
    std::string lower(in_name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return lower;
}

std::vector<std::string> Split(const std::string& in_text, char in_separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        const size_t end = in_text.find(in_separator, start);
        pieces.push_back(in_text.substr(start, end == std::string::npos ? std::string::npos
                                                                         : end - start));
        if (end == std::string::npos)
            return pieces;
        start = end + 1;
    }
}

struct ResultDeleter {
    void operator()(pg_result* in_result) const { PQclear(in_result); }
};

}  // namespace

bool HoldsCallLetters(const std::string& in_text)
{
    // Every statement's text is asked: memchr finds the candidate first
    // letters of each case a word at a time, where a loop over the letters
    // costs several instructions each.
    if (in_text.size() < 4)
        return false;
    const char* const begin = in_text.data();
    const char* const last = begin + in_text.size() - 3;  // past the last start
    for (const char first : {'c', 'C'}) {
        for (const char* at = begin;
             (at = static_cast<const char*>(memchr(at, first, static_cast<size_t>(last - at)))) != nullptr;
             ++at)
            if ((at[1] | 0x20) == 'a' && (at[2] | 0x20) == 'l' && (at[3] | 0x20) == 'l')
                return true;
    }
    return false;
}

void PGOQueryExecutor::AnalyzeProcedureCall()
{
    // The parse finds the word "call" in ASCII letters of any case; a text
    // without it calls nothing, and the parse is not needed.
    if (!HoldsCallLetters(m_queryText))
        return;
    PGOProcedureCall call(m_isReturnValueCall);
    if (!call.Parse(m_queryText))
        return;
    // The names travel as parameters, never inside the SQL text: a quote in
    // an application's name must not change what the lookup runs.
    std::string lookup =
        "select proargmodes, proallargtypes, proargtypes from pg_proc_info p LEFT JOIN "
        "pg_namespace n ON n.oid = p.pronamespace where n.nspname = ";
    std::vector<std::string> values;
    if (call.GetSchema().empty()) {
        lookup += "current_schema() and proname = $1";
    } else {
        lookup += "$1 and proname = $2";
        values.push_back(CatalogName(call.GetSchema()));
    }
    values.push_back(CatalogName(call.GetName()));
    std::vector<const char*> pointers;
    for (const std::string& v : values)
        pointers.push_back(v.c_str());
    ApplyExecutionContext();
    m_client->CheckForValidExecutionNumber(m_executionNumber);
    std::unique_ptr<pg_result, ResultDeleter> found(
        PQexecParams(m_conn, lookup.c_str(), static_cast<int>(pointers.size()), nullptr,
                     pointers.data(), nullptr, nullptr, 0));
    // A failing lookup reads as no procedure.
    const int rows =
        found && PQresultStatus(found.get()) == PGRES_TUPLES_OK ? PQntuples(found.get()) : 0;
    TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "AnalyzeProcedureCall",
                     "Procedure %s: %d catalog rows", call.GetName().c_str(), rows);
    std::vector<PGOProcedureRow> catalogRows;
    for (int row = 0; row < rows; ++row)
        catalogRows.push_back(PGOProcedureRow{PQgetvalue(found.get(), row, 0),
                                              PQgetvalue(found.get(), row, 1),
                                              PQgetvalue(found.get(), row, 2)});
    found.reset();
    call.Resolve(catalogRows);
    if (catalogRows.empty())
        return;
    m_paramModes = call.GetParamModes();
    m_paramTypes = call.GetParamTypes();
    m_argValues = call.GetArgValues();
    m_paramPositions = call.GetParamPositions();
    m_numOutputParams = call.GetNumOutputParams();
    if (!call.GetQueryText().empty())
        m_queryText = call.GetQueryText();
    m_client->SetParamTypeVector(m_executionNumber, m_paramTypes, m_paramPositions);
}

PGOProcedureCall::PGOProcedureCall(bool in_isReturnValueCall)
    : m_isReturnValueCall(in_isReturnValueCall), m_arguments(""), m_numOutputParams(0)
{
}

bool PGOProcedureCall::Parse(const std::string& in_text)
{
    m_catalog.clear();
    m_schema.clear();
    m_name.clear();
    m_arguments = ParseProcedureCall(in_text, m_catalog, m_schema, m_name);
    return !m_name.empty();
}

void PGOProcedureCall::Resolve(const std::vector<PGOProcedureRow>& in_rows)
{
    if (in_rows.size() > 1)
        ThrowPrepareError(MORE_THAN_ONE_PROCEDURE);
    if (in_rows.empty())
        return;
    const PGOProcedureRow& row = in_rows[0];
    ParseParamValues(m_arguments);
    if (!row.m_modes.empty() && !row.m_allTypes.empty()) {
        SplitParamTypes(row.m_modes, ',');
        SplitParamDataTypes(row.m_allTypes, ',', true);
        if (m_isReturnValueCall) {
            if (m_numOutputParams > 1)
                ThrowPrepareError(ONLY_ONE_OUTPUT);
            if (m_paramModes.empty() || m_paramModes[0] == DSI::DSI_PARAM_INPUT)
                ThrowPrepareError(OUT_FIRST);
        }
        if (m_argValues.size() != m_paramModes.size())
            ThrowPrepareError(COUNT_MISMATCH);
        BuildProcedureCallQuery(m_catalog, m_schema, m_name);
    } else if (!row.m_inputTypes.empty()) {
        // A procedure without arguments has an empty list: no number to read,
        // and a parameter given to it fails the position check below.
        SplitParamDataTypes(row.m_inputTypes, ' ', false);
    }
    // Every parameter must feed an argument the procedure has.
    for (uint16_t position : m_paramPositions)
        if (position >= m_paramTypes.size())
            ThrowPrepareError(COUNT_MISMATCH);
}

talvik_wstring PGOProcedureCall::TrimLeadingDelimiters(talvik_wstring& io_text)
{
    if (io_text.IsNull())
        return io_text;
    int start = 0;
    while (start < io_text.GetLength() && IsDelimiter(io_text.CharAt(start)))
        ++start;
    if (start > 0)
        io_text = io_text.Substr(start);
    return io_text;
}

talvik_wstring PGOProcedureCall::RemoveLeadingComments(talvik_wstring& io_text)
{
    while (io_text.GetLength() > 2) {
        TrimLeadingDelimiters(io_text);
        if (io_text.GetLength() <= 2)
            break;
        if (!StartsWith(io_text, "/*") && !StartsWith(io_text, "--"))
            break;
        // Block comments nest; an unclosed one, and a line comment without
        // a line break, take the rest.
        const int length = io_text.GetLength();
        const Support::SqlLexicalRules::Run run =
            Support::SqlLexicalRules::RunAt(io_text.GetConstBuffer(), length, 0, false);
        const int end = run.m_kind == Support::SqlLexicalRules::RUN_COMMENT && run.m_end < length
                            ? run.m_end + (StartsWith(io_text, "--") ? 1 : 0)
                            : length;
        io_text = end >= length ? talvik_wstring("") : io_text.Substr(end);
    }
    return io_text;
}

std::string PGOProcedureCall::RemoveDoubleQuotes(const std::string& in_text)
{
    if (in_text.size() >= 2 && in_text.front() == '"' && in_text.back() == '"')
        return in_text.substr(1, in_text.size() - 2);
    return in_text;
}

talvik_wstring PGOProcedureCall::ParseProcedureCall(const std::string& in_text,
                                                    std::string& out_catalog,
                                                    std::string& out_schema, std::string& out_name)
{
    // Structure is found case-blind; names keep the case they are written in:
    // a quoted name is the server's exact name, lost when lower-cased, and an
    // unquoted one is folded by the server (and by CatalogName for the
    // lookup) in any case. Literal arguments must reach the server as written.
    talvik_wstring text;
    text.SetFromUTF8(in_text);
    RemoveLeadingComments(text);
    const int call = FindCall(text);
    if (call < 0)
        return talvik_wstring("");
    talvik_wstring rest = text.Substr(call + 4);
    talvik_wstring part("");
    std::vector<talvik_wstring> parts;
    talvik_wstring kept("");
    bool inName = false, quoted = false, skipped = false;
    int i = 0;
    while (i < rest.GetLength()) {
        const int32_t c = rest.CharAt(i);
        if (c == '"' && inName && quoted && i + 1 < rest.GetLength() && rest.CharAt(i + 1) == '"') {
            // A doubled quote inside a quoted name belongs to the name.
            part += rest.Substr(i, 2);
            i += 2;
        } else if (c == '"') {
            part += rest.Substr(i, 1);
            if (inName) {
                parts.push_back(part);
                part = talvik_wstring("");
            }
            inName = !inName;
            quoted = !quoted;
            ++i;
        } else if (!inName) {
            if (c == '.') {
                ++i;
            } else if (c == '(') {
                kept = rest.Substr(i + 1);
                break;
            } else if (!skipped) {
                rest = rest.Substr(i);
                RemoveLeadingComments(rest);
                i = 0;
                skipped = true;
            } else {
                skipped = false;
                inName = true;
            }
        } else if (c == '(') {
            parts.push_back(part);
            kept = rest.Substr(i + 1);
            break;
        } else if (c == '.' && !quoted) {
            parts.push_back(part);
            part = talvik_wstring("");
            inName = false;
            ++i;
        } else {
            part += rest.Substr(i, 1);
            ++i;
        }
    }
    if (parts.size() >= 3) {
        out_catalog = Utf8(parts[0]);
        out_schema = Utf8(parts[1]);
        out_name = Utf8(parts[2]);
    } else if (parts.size() == 2) {
        out_schema = Utf8(parts[0]);
        out_name = Utf8(parts[1]);
    } else if (parts.size() == 1) {
        out_name = Utf8(parts[0]);
    }
    return kept;
}

void PGOProcedureCall::ParseParamValues(talvik_wstring in_args)
{
    talvik_wstring value("");
    uint16_t counter = 0;
    int markers = 0;
    bool inLiteral = false, literalDone = false, inBare = false, afterMarker = false;
    if (m_isReturnValueCall) {
        m_argValues.push_back(talvik_wstring(""));
        m_paramPositions.push_back(0);
    }
    while (in_args.GetLength() > 0) {
        if (inLiteral && in_args.GetLength() >= 2) {
            if (StartsWith(in_args, "''")) {
                value += talvik_wstring("''");
                in_args = in_args.Substr(2);
            } else {
                value += in_args.Substr(0, 1);
                if (in_args.CharAt(0) == '\'') {
                    inLiteral = false;
                    literalDone = true;
                }
                in_args = in_args.Substr(1);
            }
            continue;
        }
        if (inBare) {
            // A string, quoted name or comment is one piece of a bare value: its
            // commas and parentheses do not end the argument.
            const int run = Support::SqlLexicalRules::EndOfRun(in_args.GetConstBuffer(),
                                                               in_args.GetLength(), 0, false);
            if (run > 0) {
                value += in_args.Substr(0, run);
                in_args = in_args.Substr(run);
                continue;
            }
            const int32_t c = in_args.CharAt(0);
            if (c == ',' || c == ')') {
                // A bare last argument ends at the closing parenthesis.
                m_argValues.push_back(value);
                value = talvik_wstring("");
                ++counter;
                inBare = false;
                if (c == ')')
                    return;
            } else {
                value += in_args.Substr(0, 1);
            }
            in_args = in_args.Substr(1);
            continue;
        }
        RemoveLeadingComments(in_args);
        if (in_args.GetLength() == 0)
            break;
        const std::string marker = "($" + std::to_string(markers + 1) + ")";
        talvik_wstring wideMarker(marker.c_str());
        if (in_args.GetLength() > wideMarker.GetLength() && StartsWith(in_args, marker.c_str())) {
            m_argValues.push_back(talvik_wstring(""));
            m_paramPositions.push_back(
                static_cast<uint16_t>(m_isReturnValueCall ? counter + 1 : counter));
            ++counter;
            in_args = in_args.Substr(wideMarker.GetLength());
            ++markers;
            afterMarker = true;
            continue;
        }
        const int32_t c = in_args.CharAt(0);
        if (c == '\'') {
            value = talvik_wstring("'");
            inLiteral = true;
            in_args = in_args.Substr(1);
        } else if (c == ',') {
            if (afterMarker) {
                afterMarker = false;
            } else if (literalDone) {
                m_argValues.push_back(value);
                value = talvik_wstring("");
                ++counter;
                literalDone = false;
            } else {
                ThrowPrepareError(DEFAULT_PARAMETER);
            }
            in_args = in_args.Substr(1);
        } else if (c == ')') {
            if (literalDone) {
                m_argValues.push_back(value);
                ++counter;
            }
            return;
        } else if (afterMarker) {
            in_args = in_args.Substr(1);
        } else {
            inBare = true;
        }
    }
}

void PGOProcedureCall::SplitParamTypes(const std::string& in_modes, char in_separator)
{
    if (in_modes.size() < 2)
        return;
    for (const std::string& mode : Split(in_modes.substr(1, in_modes.size() - 2), in_separator)) {
        if (mode == "b") {
            m_paramModes.push_back(DSI::DSI_PARAM_INPUT_OUTPUT);
            ++m_numOutputParams;
        } else if (mode == "o") {
            m_paramModes.push_back(DSI::DSI_PARAM_OUTPUT);
            ++m_numOutputParams;
        } else {
            m_paramModes.push_back(DSI::DSI_PARAM_INPUT);
        }
    }
}

void PGOProcedureCall::SplitParamDataTypes(const std::string& in_types, char in_separator,
                                           bool in_braces)
{
    std::string list = in_types;
    if (in_braces)
        list = list.size() >= 2 ? list.substr(1, list.size() - 2) : std::string();
    // Read as 32-bit numbers: the type numbers of user-defined types pass
    // 65535, and a 16-bit reading would refuse procedures that take them.
    for (const std::string& type : Split(list, in_separator))
        m_paramTypes.push_back(Support::NumberParser::ConvertStringToUInt32(type, true));
}

void PGOProcedureCall::BuildProcedureCallQuery(const std::string& in_catalog,
                                               const std::string& in_schema,
                                               const std::string& in_name)
{
    std::string text = "CALL ";
    if (!in_catalog.empty())
        text += in_catalog + ".";
    if (!in_schema.empty())
        text += in_schema + ".";
    text += in_name + "(";
    int markers = 0;
    bool first = true;
    for (size_t i = 0; i < m_paramModes.size() && i < m_argValues.size(); ++i) {
        if (m_paramModes[i] != DSI::DSI_PARAM_INPUT && m_paramModes[i] != DSI::DSI_PARAM_INPUT_OUTPUT)
            continue;
        if (!first)
            text += ",";
        first = false;
        if (!m_argValues[i].IsNull() && m_argValues[i].GetLength() > 0)
            text += Utf8(m_argValues[i]);
        else
            text += "($" + std::to_string(++markers) + ")";
    }
    text += ");";
    m_queryText = text;
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
