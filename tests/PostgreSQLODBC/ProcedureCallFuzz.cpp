// libFuzzer target for the procedure-call parser: any statement text with any
// catalog rows gives either the driver's own errors or results that hold
// together, and never a read out of bounds.
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
//         -DPLENTH_BUILD_FUZZ=ON -DPLENTH_BUILD_TESTS=ON
//   cmake --build build/fuzz --target pgodbc_procedure_call_fuzz
//   build/fuzz/tests/PostgreSQLODBC/pgodbc_procedure_call_fuzz -max_len=2048 -max_total_time=300
// Input: one flag byte (bit 0 the return-value form, bits 1-2 the number of
// catalog rows), then NUL-separated fields: the statement text and, per row,
// proargmodes, proallargtypes and proargtypes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ErrorException.h"
#include "PGOProcedureCall.h"

using namespace Talvik::PostgreSQLODBC;
using Talvik::Support::talvik_wstring;

namespace {

void Check(bool in_condition)
{
    if (!in_condition)
        __builtin_trap();
}

std::vector<std::string> Fields(const uint8_t* in_data, size_t in_size)
{
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < in_size; ++i) {
        if (in_data[i] == 0)
            fields.emplace_back();
        else
            fields.back() += static_cast<char>(in_data[i]);
    }
    return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    if (in_size == 0)
        return 0;
    const bool returnValue = (in_data[0] & 1) != 0;
    const size_t rowCount = (in_data[0] >> 1) & 3;
    std::vector<std::string> fields = Fields(in_data + 1, in_size - 1);
    fields.resize(1 + 3 * rowCount);
    std::vector<PGOProcedureRow> rows;
    for (size_t r = 0; r < rowCount; ++r)
        rows.push_back(PGOProcedureRow{fields[1 + 3 * r], fields[2 + 3 * r], fields[3 + 3 * r]});

    PGOProcedureCall call(returnValue);
    const bool found = call.Parse(fields[0]);
    Check(found == !call.GetName().empty());
    // Parsing is a function of the text.
    PGOProcedureCall again(returnValue);
    Check(again.Parse(fields[0]) == found && again.GetName() == call.GetName() &&
          again.GetSchema() == call.GetSchema() && again.GetCatalog() == call.GetCatalog());
    if (!found)
        return 0;
    try {
        call.Resolve(rows);
    } catch (const Talvik::Support::ErrorException&) {
        // A call that does not fit or a type number that does not parse.
        return 0;
    }
    Check(rows.size() <= 1);
    const auto& values = call.GetArgValues();
    const auto& positions = call.GetParamPositions();
    const auto& modes = call.GetParamModes();
    const auto& types = call.GetParamTypes();
    if (rows.empty()) {
        Check(values.empty() && positions.empty() && modes.empty() && types.empty() &&
              call.GetQueryText().empty());
        return 0;
    }
    // Every parameter feeds an argument with a type; markers leave empty values.
    Check(positions.size() <= values.size());
    for (uint16_t position : positions) {
        Check(position < types.size() && position < values.size());
        Check(values[position].GetLength() == 0);
    }
    // No modes: an input-only procedure, whose text is kept, or a mode list
    // too short to hold one (such as "}"), whose text is rebuilt.
    if (modes.empty()) {
        Check(call.GetNumOutputParams() == 0);
        Check(rows[0].m_modes.size() >= 1 || call.GetQueryText().empty());
        return 0;
    }
    Check(values.size() == modes.size());
    uint16_t outputs = 0;
    size_t markers = 0;
    for (size_t i = 0; i < modes.size(); ++i) {
        if (modes[i] != Talvik::DSI::DSI_PARAM_INPUT)
            ++outputs;
        if (modes[i] != Talvik::DSI::DSI_PARAM_OUTPUT && values[i].GetLength() == 0)
            ++markers;
    }
    Check(outputs == call.GetNumOutputParams());
    if (returnValue)
        Check(outputs == 1 && modes[0] != Talvik::DSI::DSI_PARAM_INPUT);
    // The rebuilt CALL numbers one marker per input argument without a value.
    const std::string& text = call.GetQueryText();
    Check(text.compare(0, 5, "CALL ") == 0 && text.size() >= 7 && text.compare(text.size() - 2, 2, ");") == 0);
    const std::string last = "($" + std::to_string(markers) + ")";
    Check(markers == 0 || text.find(last) != std::string::npos);
    return 0;
}
