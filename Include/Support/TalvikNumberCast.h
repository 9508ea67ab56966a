// Checked integer casts: the value must survive the change of type. A failed
// check throws (ErrorException, key "NumberCastError") or ends the process,
// as the call site chooses.
#pragma once

#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace Talvik {
namespace Support {
namespace Impl {

// Texts of the four checks, in check order.
extern const char* const NUMBER_CAST_NEGATIVE_TO_UNSIGNED;
extern const char* const NUMBER_CAST_BELOW_MINIMUM;
extern const char* const NUMBER_CAST_ABOVE_MAXIMUM;
extern const char* const NUMBER_CAST_OUTSIDE_BOUND;

// The source value as narrow decimal text.
template <typename S>
std::string SourceToStr(S in_value)
{
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << +in_value;
    return stream.str();
}

// The run-time type name less a leading '*'.
const char* NumberCastTypeName(const std::type_info& in_type);

// Traces the failure at level 1 and throws the ErrorException.
[[noreturn]] void ThrowNumberCastException(const char* in_functionName, long in_line,
                                           const std::string& in_sourceValue,
                                           const char* in_sourceType, const char* in_targetType,
                                           const char* in_fileName, const char* in_check);

// Ends the process with the failure text.
[[noreturn]] void AbortNumberCast(const char* in_functionName, long in_line,
                                  const std::string& in_sourceValue, const char* in_sourceType,
                                  const char* in_targetType, const char* in_fileName,
                                  const char* in_check);

template <typename T, typename S>
void ThrowErrorBehavior(bool in_ok, const char* in_functionName, long in_line, S in_value,
                        const char* in_fileName, const char* in_check)
{
    if (in_ok)
        return;
    ThrowNumberCastException(in_functionName, in_line, SourceToStr(in_value),
                             NumberCastTypeName(typeid(S)), NumberCastTypeName(typeid(T)),
                             in_fileName, in_check);
}

template <typename T, typename S>
void ReleaseErrorBehavior(bool in_ok, const char* in_functionName, long in_line, S in_value,
                          const char* in_fileName, const char* in_check)
{
    if (in_ok)
        return;
    AbortNumberCast(in_functionName, in_line, SourceToStr(in_value),
                    NumberCastTypeName(typeid(S)), NumberCastTypeName(typeid(T)), in_fileName,
                    in_check);
}

// Instances kept out of line in TalvikNumberCast.cpp; every other pair is
// expanded at its call site.
#define TALVIK_NUMBER_CAST_BEHAVIOR_INSTANCE(prefix, behavior, T, S) \
    prefix template void behavior<T, S>(bool, const char*, long, S, const char*, const char*);
#define TALVIK_NUMBER_CAST_INSTANCES(prefix)                                                  \
    TALVIK_NUMBER_CAST_BEHAVIOR_INSTANCE(prefix, ThrowErrorBehavior, int, unsigned int)       \
    TALVIK_NUMBER_CAST_BEHAVIOR_INSTANCE(prefix, ThrowErrorBehavior, short, unsigned long long) \
    TALVIK_NUMBER_CAST_BEHAVIOR_INSTANCE(prefix, ThrowErrorBehavior, int, unsigned long long) \
    TALVIK_NUMBER_CAST_BEHAVIOR_INSTANCE(prefix, ThrowErrorBehavior, unsigned int, unsigned int) \
    TALVIK_NUMBER_CAST_BEHAVIOR_INSTANCE(prefix, ReleaseErrorBehavior, unsigned long, unsigned int) \
    prefix template std::string SourceToStr<unsigned int>(unsigned int);                      \
    prefix template std::string SourceToStr<int>(int);                                        \
    prefix template std::string SourceToStr<unsigned long long>(unsigned long long);
TALVIK_NUMBER_CAST_INSTANCES(extern)

template <typename V>
constexpr bool IsNegative(V in_value)
{
    if constexpr (std::is_signed<V>::value)
        return in_value < 0;
    else
        return ((void)in_value, false);
}

template <typename T, typename S>
struct talvik_number_cast_Impl {
    static_assert(std::is_integral<T>::value && std::is_integral<S>::value,
                  "talvik_number_cast converts integers");

    typedef void (*ErrorBehavior)(bool, const char*, long, S, const char*, const char*);

    T operator()(S in_value, ErrorBehavior in_behavior, const char* in_functionName,
                 const char* in_fileName, long in_line) const
    {
        const T result = static_cast<T>(in_value);
        const bool negative = IsNegative(in_value);
        const bool resultNegative = IsNegative(result);
        in_behavior(!(std::is_unsigned<T>::value && negative), in_functionName, in_line, in_value,
                    in_fileName, NUMBER_CAST_NEGATIVE_TO_UNSIGNED);
        in_behavior(!(negative && !resultNegative), in_functionName, in_line, in_value,
                    in_fileName, NUMBER_CAST_BELOW_MINIMUM);
        in_behavior(!(!negative && resultNegative), in_functionName, in_line, in_value,
                    in_fileName, NUMBER_CAST_ABOVE_MAXIMUM);
        in_behavior(static_cast<S>(result) == in_value, in_functionName, in_line, in_value,
                    in_fileName, NUMBER_CAST_OUTSIDE_BOUND);
        return result;
    }
};

}  // namespace Impl

// The checked cast of a value to T, reported through the call site's error
// behaviour with the site's function, file and line.
template <typename T, typename S>
T talvik_number_cast(S in_value,
                     typename Impl::talvik_number_cast_Impl<T, S>::ErrorBehavior in_behavior,
                     const char* in_functionName, const char* in_fileName, long in_line)
{
    return Impl::talvik_number_cast_Impl<T, S>()(in_value, in_behavior, in_functionName,
                                                 in_fileName, in_line);
}

}  // namespace Support
}  // namespace Talvik

// talvik_number_cast at a call site: TALVIK_NUMBER_CAST(T, value) throws on a
// failed check, TALVIK_NUMBER_CAST_RELEASE(T, value) ends the process.
#define TALVIK_NUMBER_CAST_WITH(T, value, behavior)                                               \
    (::Talvik::Support::talvik_number_cast<T, typename std::decay<decltype(value)>::type>(          \
        (value), &::Talvik::Support::Impl::behavior<T, typename std::decay<decltype(value)>::type>, \
        __func__, __FILE__, __LINE__))
#define TALVIK_NUMBER_CAST(T, value) TALVIK_NUMBER_CAST_WITH(T, value, ThrowErrorBehavior)
#define TALVIK_NUMBER_CAST_RELEASE(T, value) TALVIK_NUMBER_CAST_WITH(T, value, ReleaseErrorBehavior)
