// PGOProcedureCall: the text side of a procedure call, apart from the server.
// It reads the names and argument list of a CALL and, given the catalog rows
// of the procedure, the argument values and parameter positions, the argument
// modes and types, checks the call against them and rebuilds the CALL without
// its output arguments. The executor looks the procedure up and hands the rows
// in. A class of its own rather than the executor's private steps, so that
// the parse and the checks run, in tests and under the fuzzer, without a
// server or an executor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DSIExecutionTypes.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace PostgreSQLODBC {

// One row of the procedure lookup, as the server's text.
struct PGOProcedureRow {
    std::string m_modes;       // proargmodes: "{i,o,b}", empty for input-only procedures
    std::string m_allTypes;    // proallargtypes: "{23,25}", empty likewise
    std::string m_inputTypes;  // proargtypes: "23 25"
};

class PGOProcedureCall {
public:
    // in_isReturnValueCall: the {? = call ...} form, whose first parameter is
    // the procedure's output.
    explicit PGOProcedureCall(bool in_isReturnValueCall);

    // Reads the first "call" of in_text (UTF-8). False when the text names no
    // procedure; then nothing is to be looked up.
    bool Parse(const std::string& in_text);

    // Given the lookup's rows: with none, nothing happens; with one, the
    // argument values, modes and types are read, checked and the text rebuilt.
    // A call that does not fit raises HY000 "PGOPrepareError"; a type number
    // that does not parse, the number-conversion error.
    void Resolve(const std::vector<PGOProcedureRow>& in_rows);

    // Names as written, double quotes kept (UTF-8); empty when absent.
    const std::string& GetCatalog() const { return m_catalog; }
    const std::string& GetSchema() const { return m_schema; }
    const std::string& GetName() const { return m_name; }
    // The text after the opening parenthesis of the argument list.
    const Support::talvik_wstring& GetArguments() const { return m_arguments; }

    // What Resolve settled: per argument, its mode (only when the procedure
    // has output arguments), its type and its text (a literal as written, or
    // empty for a parameter marker); per statement parameter, the argument
    // position it feeds.
    const std::vector<DSI::DSIParameterType>& GetParamModes() const { return m_paramModes; }
    const std::vector<uint32_t>& GetParamTypes() const { return m_paramTypes; }
    const std::vector<Support::talvik_wstring>& GetArgValues() const { return m_argValues; }
    const std::vector<uint16_t>& GetParamPositions() const { return m_paramPositions; }
    uint16_t GetNumOutputParams() const { return m_numOutputParams; }
    // The rebuilt CALL, or empty when the statement is sent as written.
    const std::string& GetQueryText() const { return m_queryText; }

    // The steps, each on its own.
    static Support::talvik_wstring ParseProcedureCall(const std::string& in_text, std::string& out_catalog,
                                                      std::string& out_schema, std::string& out_name);
    void ParseParamValues(Support::talvik_wstring in_args);
    void SplitParamTypes(const std::string& in_modes, char in_separator);
    void SplitParamDataTypes(const std::string& in_types, char in_separator, bool in_braces);
    void BuildProcedureCallQuery(const std::string& in_catalog, const std::string& in_schema,
                                 const std::string& in_name);

    // Leading blanks, tabs and line ends removed; a NULL text stays NULL.
    static Support::talvik_wstring TrimLeadingDelimiters(Support::talvik_wstring& io_text);
    // Leading blanks and comments removed.
    static Support::talvik_wstring RemoveLeadingComments(Support::talvik_wstring& io_text);
    // Without one leading and one trailing double quote when it has both.
    static std::string RemoveDoubleQuotes(const std::string& in_text);

private:
    bool m_isReturnValueCall;
    std::string m_catalog;
    std::string m_schema;
    std::string m_name;
    Support::talvik_wstring m_arguments;
    std::vector<DSI::DSIParameterType> m_paramModes;
    std::vector<uint32_t> m_paramTypes;
    std::vector<Support::talvik_wstring> m_argValues;
    std::vector<uint16_t> m_paramPositions;
    uint16_t m_numOutputParams;
    std::string m_queryText;
};

// Whether the UTF-8 text holds "call" in ASCII letters of any case: a text
// without it calls no procedure, and is not parsed.
bool HoldsCallLetters(const std::string& in_text);

}  // namespace PostgreSQLODBC
}  // namespace Talvik
