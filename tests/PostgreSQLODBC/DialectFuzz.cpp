// libFuzzer target for the statement scanner and the escape replacer: no read
// out of bounds, only the driver's own errors, and results that hold together.
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
//         -DPLENTH_BUILD_FUZZ=ON -DPLENTH_BUILD_TESTS=ON
//   cmake --build build/fuzz --target pgodbc_dialect_fuzz
//   build/fuzz/tests/PostgreSQLODBC/pgodbc_dialect_fuzz -max_len=4096 -max_total_time=300
#include <cstddef>
#include <cstdint>
#include <string>

#include "ErrorException.h"
#include "ODBCEscaper.h"
#include "PGOQueryParser.h"
#include "PGOReplacer.h"

using namespace Talvik::PostgreSQLODBC;
using Talvik::Support::talvik_wstring;

namespace {

void Check(bool in_condition)
{
    if (!in_condition)
        __builtin_trap();
}

// The scanner's results fit the text, and a second scan agrees.
void Scan(const talvik_wstring& in_text)
{
    PGOQueryParser parser;
    parser.ProcessStatement(in_text);
    const int length = in_text.GetLength();
    const int values = parser.GetIndexValueKeyword();
    const int open = parser.GetIndexOfFirstOpenBracketAfterInsertValues();
    const int close = parser.GetIndexOfFirstCloseBracketAfterInsertValues();
    const int semicolon = parser.GetIndexTrailingSemicolon();
    Check(parser.GetQueryCount() >= 1);
    Check(values == -1 || (values >= 0 && values + 6 <= length));
    Check(open >= -1 && open < length && close >= -1 && close < length);
    Check(semicolon == -1 || (semicolon < length && in_text.CodeUnitAt(semicolon) == ';'));
    if (values >= 0) {
        Check(parser.IsInsertWithValuesStatement());
        talvik_wstring word = in_text.Substr(values, 6);
        Check(word.IsEqual(talvik_wstring("VALUES"), false));
    }
    if (open >= 0) {
        Check(in_text.CodeUnitAt(open) == '(' && open > values);
    }
    if (close >= 0)
        Check(in_text.CodeUnitAt(close) == ')' && close > values);
    const int count = parser.GetQueryCount();
    const bool multiple = parser.IsInsertWithValuesWithMultipleRows();
    parser.ProcessStatement(in_text);
    Check(count == parser.GetQueryCount() && values == parser.GetIndexValueKeyword() &&
          open == parser.GetIndexOfFirstOpenBracketAfterInsertValues() &&
          close == parser.GetIndexOfFirstCloseBracketAfterInsertValues() &&
          multiple == parser.IsInsertWithValuesWithMultipleRows());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    talvik_wstring text;
    text.SetFromUTF8(reinterpret_cast<const char*>(in_data), static_cast<int>(in_size));
    Scan(text);
    static Talvik::Support::ODBCEscaper* escaper = new Talvik::Support::ODBCEscaper();
    try {
        PGOReplacer replacer;
        const talvik_wstring out = escaper->Apply(replacer, text);
        Check(replacer.GetNumParams() >= 0 && replacer.GetNumParams() <= PGOReplacer::MAX_PARAMS);
        Scan(out);
    } catch (const Talvik::Support::ErrorException&) {
        // Nesting too deep or too many markers: reported, not a fault.
    }
    return 0;
}
