// Failure reports of the checked integer casts.
#include "TalvikNumberCast.h"

#include <vector>

#include "ErrorException.h"
#include "NumberConverter.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "trace.h"

namespace Talvik {
namespace Support {
namespace Impl {

const char* const NUMBER_CAST_NEGATIVE_TO_UNSIGNED =
    "trying to assign a negative number to an unsigned type.";
const char* const NUMBER_CAST_BELOW_MINIMUM = "due to being outside the minimum bound of the new type.";
const char* const NUMBER_CAST_ABOVE_MAXIMUM = "due to being outside the maximum bound of the new type.";
const char* const NUMBER_CAST_OUTSIDE_BOUND = "due to being outside the bound of the new type.";

namespace {

// The four places are filled by position: source value, source type, destination type, failed
// check. The trace and the abort below both pass their arguments in this order.
const char s_failureFormat[] =
    "The cast failed: source value: (%s), source type: (%s), destination type: (%s). "
    "Failed Check: (%s).";

// The texts are ASCII (digits, type names, checks, function and file names):
// read as UTF-8, so an ANSI setting of another form cannot change them.
talvik_wstring Narrow(const char* in_text)
{
    return talvik_wstring(reinterpret_cast<const unsigned char*>(in_text), -3, ENC_UTF_8);
}

}  // namespace

TALVIK_NUMBER_CAST_INSTANCES()

const char* NumberCastTypeName(const std::type_info& in_type)
{
    // A leading '*' is skipped, so "*Foo" gives "Foo". The result points into the string the
    // type_info itself holds: nothing is copied, and the caller has nothing to free.
    const char* name = in_type.name();
    return name[0] == '*' ? name + 1 : name;
}

// Traces the failure, then throws it as an ErrorException. The trace has to come first, since
// nothing after the throw runs.
void ThrowNumberCastException(const char* in_functionName, long in_line,
                              const std::string& in_sourceValue, const char* in_sourceType,
                              const char* in_targetType, const char* in_fileName,
                              const char* in_check)
{
    talvik_trace(1, in_functionName, in_fileName, static_cast<int>(in_line), s_failureFormat,
                 in_sourceValue.c_str(), in_sourceType, in_targetType, in_check);

    // The parameters carry no names, so their order is their meaning: value, source type,
    // destination type, check, function, line, file.
    std::vector<talvik_wstring> parameters;
    parameters.reserve(7);
    parameters.push_back(Narrow(in_sourceValue.c_str()));
    parameters.push_back(Narrow(in_sourceType));
    parameters.push_back(Narrow(in_targetType));
    parameters.push_back(Narrow(in_check));
    parameters.push_back(Narrow(in_functionName));
    parameters.push_back(NumberConverter::ConvertInt32ToWString(static_cast<int>(in_line)));
    parameters.push_back(Narrow(in_fileName));
    TALVIK_THROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, L"NumberCastError", parameters));
}

// Reports the failure through talvik_abort. If that call throws, the handler calls it again for
// the same place in the source, now with the text of the exception. The second call has to stay
// inside the handler, because the current exception exists only there.
void AbortNumberCast(const char* in_functionName, long in_line, const std::string& in_sourceValue,
                     const char* in_sourceType, const char* in_targetType, const char* in_fileName,
                     const char* in_check)
{
    try {
        ::talvik_abort(in_functionName, in_fileName, static_cast<int>(in_line), s_failureFormat,
                       in_sourceValue.c_str(), in_sourceType, in_targetType, in_check);
    } catch (...) {
        ::talvik_abort(in_functionName, in_fileName, static_cast<int>(in_line),
                       "Exception occurred while calling talvik_abort(): %s",
                       ::talvik_getCurrentExceptionMessageNoFail(nullptr));
    }
}

}  // namespace Impl
}  // namespace Support
}  // namespace Talvik
