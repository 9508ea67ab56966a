// PGOReplacer: the escape scanner's replacer that writes each ODBC escape
// clause, scalar-function call and parameter marker of a statement in the
// server's SQL. One replacer serves one statement text at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ODBCEscaper.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace PostgreSQLODBC {

class PGOReplacer : public Support::ODBCEscaper::IReplacer {
public:
    // The most markers one statement may number: the protocol's limit.
    static const int MAX_PARAMS = 65535;

    PGOReplacer();
    ~PGOReplacer() override;

    // The replacement of one clause. PARAM gives "($n)" (numbering on) or "?";
    // a marker past MAX_PARAMS raises HY000 "PGOPrepareError". The pieces may
    // be changed.
    Support::talvik_wstring operator()(Support::ODBCEscaper::ESC_TYPE in_type,
                                       std::vector<Support::talvik_wstring>& io_args) override;

    // Markers numbered since construction or Reset.
    int GetNumParams() const { return m_numParams; }
    // The last procedure-call clause had the {?= call ...} form.
    bool GetOneOutputParamOnly() const { return m_oneOutputParamOnly; }
    // False keeps the markers as "?" (and uncounted).
    void SetParameterReplacer(bool in_replaceParameters) { m_replaceParameters = in_replaceParameters; }
    // Count 0, flag off, numbering on.
    void Reset();

    // "CAST(EXTRACT(<field> FROM <argument>) AS INTEGER)".
    static Support::talvik_wstring CastPart(const Support::talvik_wstring& in_argument,
                                            const std::string& in_field);

private:
    Support::talvik_wstring ReplaceFunction(std::vector<Support::talvik_wstring>& io_args);

    uint16_t m_numParams;
    bool m_oneOutputParamOnly;
    bool m_replaceParameters;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik
