// The exception family of the shared code.
#include "SupportException.h"

namespace Talvik {
namespace Support {

// Both keys are objects built while this source file's statics are initialised. The order against
// other source files is not fixed, so a static initialiser elsewhere must not read them.
const talvik_wstring SI_EK_INVALID_ARG(L"InvalidArgument");
// A const at namespace scope is private to its source file unless an earlier declaration says
// extern, so sharing either key depends on such a declaration being seen before this point.
const talvik_wstring SI_EK_INVALID_OPR(L"InvalidOperation");

namespace {

// Joins the caller's component id to the message key of the error. The state, row and column do
// not travel in the diagnostic; each constructor passes them to ErrorException separately, which
// is what lets some forms replace the state yet keep the error's position.
LocalizableDiagnostic KindDiagnostic(int in_componentId, const SupportError& in_error,
                                     const std::vector<talvik_wstring>& in_msgParams)
{
    return LocalizableDiagnostic(in_componentId, in_error.GetMsgKey(), in_msgParams);
}

// Same pairing for parameters that are themselves localizable. The overloads differ only in the
// vector's element type, so a bare {} as the last argument would be ambiguous; that is why the
// form without parameters passes an explicitly typed empty vector.
LocalizableDiagnostic KindDiagnostic(int in_componentId, const SupportError& in_error,
                                     const std::vector<LocalizableString>& in_msgParams)
{
    return LocalizableDiagnostic(in_componentId, in_error.GetMsgKey(), in_msgParams);
}

}  // namespace

// Forms A, B and C of the SupportError-based classes.
#define TALVIK_KIND_FORMS(Class, Base)                                                         \
    Class::Class(const SupportError& in_error)                                                 \
        : Base(in_error.GetDiagState(),                                                        \
               KindDiagnostic(SUPPORT_ERROR, in_error, std::vector<talvik_wstring>()),          \
               in_error.GetRowNumber(), in_error.GetColNumber())                               \
    {                                                                                          \
    }                                                                                          \
    Class::Class(const SupportError& in_error, const std::vector<talvik_wstring>& in_msgParams) \
        : Base(in_error.GetDiagState(), KindDiagnostic(SUPPORT_ERROR, in_error, in_msgParams),  \
               in_error.GetRowNumber(), in_error.GetColNumber())                               \
    {                                                                                          \
    }                                                                                          \
    Class::Class(const SupportError& in_error, std::vector<LocalizableString> in_msgParams)    \
        : Base(in_error.GetDiagState(), KindDiagnostic(SUPPORT_ERROR, in_error, in_msgParams),  \
               in_error.GetRowNumber(), in_error.GetColNumber())                               \
    {                                                                                          \
    }                                                                                          \
    Class::~Class() {}

// SupportException is where the state, position and diagnostic are unpacked from the error for its
// whole branch. An error at row 3, column 7 reaches ErrorException as 3 and 7 with the error's own
// state, and the component is always SUPPORT_ERROR here. The derived classes below only forward,
// so a change to this mapping reaches all of them.
TALVIK_KIND_FORMS(SupportException, ErrorException)

// Derived classes hand every form to their base.
#define TALVIK_DERIVED_KIND_FORMS(Class, Base)                                                 \
    Class::Class(const SupportError& in_error) : Base(in_error) {}                            \
    Class::Class(const SupportError& in_error, const std::vector<talvik_wstring>& in_msgParams) \
        : Base(in_error, in_msgParams)                                                         \
    {                                                                                          \
    }                                                                                          \
    Class::Class(const SupportError& in_error, std::vector<LocalizableString> in_msgParams)    \
        : Base(in_error, std::move(in_msgParams))                                              \
    {                                                                                          \
    }                                                                                          \
    Class::~Class() {}

TALVIK_DERIVED_KIND_FORMS(InvalidTypeConversionException, SupportException)
TALVIK_DERIVED_KIND_FORMS(BadTypeMetadataException, SupportException)
TALVIK_DERIVED_KIND_FORMS(BadPrecisionException, BadTypeMetadataException)

BadScaleException::BadScaleException(const SupportError& in_error)
    : BadTypeMetadataException(in_error)
{
}
// Only two forms are written out for this class. TALVIK_DERIVED_KIND_FORMS would also define the
// LocalizableString form, and a constructor can be defined outside its class only if the class
// declares it. The error passes unchanged through BadTypeMetadataException to SupportException,
// which builds the diagnostic once.
BadScaleException::BadScaleException(const SupportError& in_error,
                                     const std::vector<talvik_wstring>& in_msgParams)
    : BadTypeMetadataException(in_error, in_msgParams)
{
}
BadScaleException::~BadScaleException() {}

// Forms A to F of the argument and operation classes.
#define TALVIK_CALL_FORMS(Class)                                                               \
    TALVIK_KIND_FORMS(Class, ErrorException)                                                   \
    Class::Class(DiagState in_stateKey, int in_componentId, const SupportError& in_error,      \
                 const std::vector<talvik_wstring>& in_msgParams)                              \
        : ErrorException(in_stateKey, KindDiagnostic(in_componentId, in_error, in_msgParams),  \
                         in_error.GetRowNumber(), in_error.GetColNumber())                     \
    {                                                                                          \
    }                                                                                          \
    Class::Class(DiagState in_stateKey, int in_componentId, const talvik_wstring& in_msgKey,   \
                 const std::vector<talvik_wstring>& in_msgParams)                              \
        : ErrorException(in_stateKey,                                                          \
                         LocalizableDiagnostic(in_componentId, in_msgKey, in_msgParams), -1, -1) \
    {                                                                                          \
    }                                                                                          \
    Class::Class(DiagState in_stateKey, LocalizableDiagnostic in_diagnostic)                   \
        : ErrorException(in_stateKey, in_diagnostic, -1, -1)                                   \
    {                                                                                          \
    }

// These two classes sit directly on ErrorException, so a handler for SupportException does not
// catch them. In the forms that take in_stateKey, that key wins and the error's own state is not
// read: an error passed with DIAG_GENERAL_ERROR is raised under DIAG_GENERAL_ERROR whatever state
// it holds. The destructor already comes from the nested TALVIK_KIND_FORMS, so adding one to the
// outer macro would define it twice.
TALVIK_CALL_FORMS(InvalidArgumentException)
TALVIK_CALL_FORMS(InvalidOperationException)

InvalidArgumentException::InvalidArgumentException(const SupportError& in_error,
                                                   int in_componentId,
                                                   std::vector<LocalizableString> in_msgParams)
    : ErrorException(in_error.GetDiagState(), KindDiagnostic(in_componentId, in_error, in_msgParams),
                     in_error.GetRowNumber(), in_error.GetColNumber())
{
}

// Unlike the extra InvalidArgumentException form above, which takes its state from the error, this
// one takes it from the caller. Only the message key and the position are read from in_error.
InvalidOperationException::InvalidOperationException(DiagState in_stateKey, int in_componentId,
                                                     const SupportError& in_error,
                                                     std::vector<LocalizableString> in_msgParams)
    : ErrorException(in_stateKey, KindDiagnostic(in_componentId, in_error, in_msgParams),
                     in_error.GetRowNumber(), in_error.GetColNumber())
{
}

// The product branch: state DIAG_GENERAL_ERROR, row and column -1.
ProductException::ProductException(const talvik_wstring& in_msgKey)
    : ErrorException(DIAG_GENERAL_ERROR,
                     LocalizableDiagnostic(SUPPORT_ERROR, in_msgKey, std::vector<talvik_wstring>()))
{
}
// The component is fixed to SUPPORT_ERROR. A message that belongs to another component needs a
// ready-made diagnostic and the next constructor.
ProductException::ProductException(const talvik_wstring& in_msgKey,
                                   const std::vector<talvik_wstring>& in_msgParams)
    : ErrorException(DIAG_GENERAL_ERROR,
                     LocalizableDiagnostic(SUPPORT_ERROR, in_msgKey, in_msgParams))
{
}
// Component, key and parameters stay as the caller set them; only the state is imposed. The
// derived classes' diagnostic and parameter forms both end up here.
ProductException::ProductException(LocalizableDiagnostic in_diagnostic)
    : ErrorException(DIAG_GENERAL_ERROR, in_diagnostic)
{
}
ProductException::~ProductException() {}

// The parameter form builds its diagnostic itself, so a Base needs just two constructors, one from
// a key and one from a diagnostic. Classes made by this macro have both and can serve as Base in
// turn, as NumberConversionException does.
#define TALVIK_PRODUCT_FORMS(Class, Base)                                                      \
    Class::Class(const talvik_wstring& in_msgKey) : Base(in_msgKey) {}                         \
    Class::Class(const talvik_wstring& in_msgKey, const std::vector<talvik_wstring>& in_msgParams) \
        : Base(LocalizableDiagnostic(SUPPORT_ERROR, in_msgKey, in_msgParams))                  \
    {                                                                                          \
    }                                                                                          \
    Class::Class(LocalizableDiagnostic in_diagnostic) : Base(std::move(in_diagnostic)) {}      \
    Class::~Class() {}

// A handler for NumberConversionException also takes the invalid-data and out-of-range kinds. The
// size, count and file number conversions in FileHandler depend on that to fall back to a default
// or 0, so moving either kind to another base would let it escape them. A handler for one specific
// kind must stand before the general one.
TALVIK_PRODUCT_FORMS(StartupInitException, ProductException)
TALVIK_PRODUCT_FORMS(NumberConversionException, ProductException)
TALVIK_PRODUCT_FORMS(NumberConversionInvalidDataException, NumberConversionException)
TALVIK_PRODUCT_FORMS(NumberConversionOutOfRangeException, NumberConversionException)

ThreadInterruptException::ThreadInterruptException(const talvik_wstring& in_msgKey)
    : ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, in_msgKey, -1, -1)
{
}
// The base is ErrorException, not ProductException, so code that catches ProductException to
// recover lets an interrupt pass on up the stack.
ThreadInterruptException::ThreadInterruptException(const talvik_wstring& in_msgKey,
                                                   const std::vector<talvik_wstring>& in_msgParams)
    : ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, in_msgKey, in_msgParams, -1, -1)
{
}
ThreadInterruptException::~ThreadInterruptException() {}

}  // namespace Support
}  // namespace Talvik
