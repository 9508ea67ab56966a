// The exception family of the shared code. No class adds data: each fixes how
// state, component, key, parameters, row and column are derived, and gives
// catchers a kind to test. Throw by value (TALVIK_THROW), catch by reference.
#pragma once

#include <vector>

#include "ErrorException.h"
#include "LocalizableString.h"
#include "NumberConverter.h"
#include "SupportError.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

// Message keys of SI_ERR_INVALID_ARG and SI_ERR_INVALID_OPR.
extern const talvik_wstring SI_EK_INVALID_ARG;  // "InvalidArgument"
// Namespace-scope objects of class type in other source files have no fixed initialization order
// relative to this one, so a static initializer elsewhere must not read these keys.
extern const talvik_wstring SI_EK_INVALID_OPR;  // "InvalidOperation"

// State, key, row and column of a SupportError kind; component SUPPORT_ERROR.
class SupportException : public ErrorException {
public:
    // A SupportError built with SI_ERR_NUMERIC_VAL_OUT_OF_RANGE, row 3 and column 2 gives state
    // 22003, key NumericValOutOfRange and that row and column; without the two numbers both are
    // -1. A value that is no kind stops the process while the SupportError is built, before any
    // exception exists.
    explicit SupportException(const SupportError& in_error);                         // A
    // The parameters are finished texts. This form and the next differ only in the vector's
    // element type, so a bare braced list can be ambiguous; name the vector type, as
    // TALVIK_BROKEN_CALL_PARAMS does.
    SupportException(const SupportError& in_error,
                     const std::vector<talvik_wstring>& in_msgParams);                  // B
    // The vector is taken by value, so a caller that is done with its own can move it in.
    SupportException(const SupportError& in_error,
                     std::vector<LocalizableString> in_msgParams);                      // C
    // Declaring the destructor suppresses the implicit move constructor, here and in the classes
    // below, so moving such an exception copies it.
    ~SupportException() override;
};

// As SupportException, or with a given state and component.
class InvalidArgumentException : public ErrorException {
public:
    // The base is ErrorException, not SupportException: a handler for SupportException lets this
    // class pass, although both can be built from the same SupportError.
    explicit InvalidArgumentException(const SupportError& in_error);                 // A
    InvalidArgumentException(const SupportError& in_error,
                             const std::vector<talvik_wstring>& in_msgParams);          // B
    InvalidArgumentException(const SupportError& in_error,
                             std::vector<LocalizableString> in_msgParams);              // C
    // The state and component come from the caller and take the place of the kind's own state and
    // of SUPPORT_ERROR; in_error still supplies what they don't cover.
    InvalidArgumentException(DiagState in_stateKey, int in_componentId,
                             const SupportError& in_error,
                             const std::vector<talvik_wstring>& in_msgParams);          // D
    // With a bare key there is no SupportError to take a row or column from, so use the form above
    // when the position matters.
    InvalidArgumentException(DiagState in_stateKey, int in_componentId,
                             const talvik_wstring& in_msgKey,
                             const std::vector<talvik_wstring>& in_msgParams);          // E
    // There is no component argument because the diagnostic brings its own; only the state has to
    // be given beside it.
    InvalidArgumentException(DiagState in_stateKey, LocalizableDiagnostic in_diagnostic);  // F
    // Here the error comes first and no state is passed, so the state stays that of in_error and
    // only the component is replaced. InvalidOperationException orders its localizable form
    // differently.
    InvalidArgumentException(const SupportError& in_error, int in_componentId,
                             std::vector<LocalizableString> in_msgParams);              // G1
    ~InvalidArgumentException() override;
};

// A sibling of InvalidArgumentException, not a base or a subclass: code that treats both alike
// needs two handlers or one for ErrorException.
class InvalidOperationException : public ErrorException {
public:
    explicit InvalidOperationException(const SupportError& in_error);                // A
    InvalidOperationException(const SupportError& in_error,
                              const std::vector<talvik_wstring>& in_msgParams);         // B
    InvalidOperationException(const SupportError& in_error,
                              std::vector<LocalizableString> in_msgParams);             // C
    InvalidOperationException(DiagState in_stateKey, int in_componentId,
                              const SupportError& in_error,
                              const std::vector<talvik_wstring>& in_msgParams);         // D
    InvalidOperationException(DiagState in_stateKey, int in_componentId,
                              const talvik_wstring& in_msgKey,
                              const std::vector<talvik_wstring>& in_msgParams);         // E
    InvalidOperationException(DiagState in_stateKey, LocalizableDiagnostic in_diagnostic);  // F
    // Unlike the matching form of InvalidArgumentException, this one takes a state, and takes it
    // first. Only the element type of the last vector separates it from the text form with the
    // same leading arguments.
    InvalidOperationException(DiagState in_stateKey, int in_componentId,
                              const SupportError& in_error,
                              std::vector<LocalizableString> in_msgParams);             // G2
    ~InvalidOperationException() override;
};

// Being a SupportException, it is caught by handlers for that class, so a handler for this kind
// must stand before the general one.
class InvalidTypeConversionException : public SupportException {
public:
    explicit InvalidTypeConversionException(const SupportError& in_error);
    InvalidTypeConversionException(const SupportError& in_error,
                                   const std::vector<talvik_wstring>& in_msgParams);
    InvalidTypeConversionException(const SupportError& in_error,
                                   std::vector<LocalizableString> in_msgParams);
    ~InvalidTypeConversionException() override;
};

// Groups the precision and scale kinds below: one handler here takes both, and a handler for
// either of them must come earlier to be reached.
class BadTypeMetadataException : public SupportException {
public:
    explicit BadTypeMetadataException(const SupportError& in_error);
    BadTypeMetadataException(const SupportError& in_error,
                             const std::vector<talvik_wstring>& in_msgParams);
    BadTypeMetadataException(const SupportError& in_error,
                             std::vector<LocalizableString> in_msgParams);
    ~BadTypeMetadataException() override;
};

class BadPrecisionException : public BadTypeMetadataException {
public:
    explicit BadPrecisionException(const SupportError& in_error);
    BadPrecisionException(const SupportError& in_error,
                          const std::vector<talvik_wstring>& in_msgParams);
    BadPrecisionException(const SupportError& in_error,
                          std::vector<LocalizableString> in_msgParams);
    ~BadPrecisionException() override;
};

// No form with localizable parameters.
class BadScaleException : public BadTypeMetadataException {
public:
    // Parameters for this kind must already be text, since a vector of LocalizableString converts
    // to neither constructor.
    explicit BadScaleException(const SupportError& in_error);
    BadScaleException(const SupportError& in_error,
                      const std::vector<talvik_wstring>& in_msgParams);
    ~BadScaleException() override;
};

// DIAG_GENERAL_ERROR; component SUPPORT_ERROR, or that of the diagnostic.
class ProductException : public ErrorException {
public:
    // No constructor takes a state, row or column, so subclasses can't pass one through either. A
    // failure that must report its own SQL state needs one of the classes built from a
    // SupportError.
    explicit ProductException(const talvik_wstring& in_msgKey);                       // P1
    ProductException(const talvik_wstring& in_msgKey,
                     const std::vector<talvik_wstring>& in_msgParams);                  // P2
    // The way to give localizable content, as the parameter vector of the form above holds plain
    // texts only.
    explicit ProductException(LocalizableDiagnostic in_diagnostic);                   // P3
    ~ProductException() override;
};

class StartupInitException : public ProductException {
public:
    explicit StartupInitException(const talvik_wstring& in_msgKey);
    StartupInitException(const talvik_wstring& in_msgKey,
                         const std::vector<talvik_wstring>& in_msgParams);
    explicit StartupInitException(LocalizableDiagnostic in_diagnostic);
    ~StartupInitException() override;
};

// Handlers for this class take both the invalid-data and the out-of-range kind below; test for
// those first where the difference matters.
class NumberConversionException : public ProductException {
public:
    explicit NumberConversionException(const talvik_wstring& in_msgKey);
    NumberConversionException(const talvik_wstring& in_msgKey,
                              const std::vector<talvik_wstring>& in_msgParams);
    explicit NumberConversionException(LocalizableDiagnostic in_diagnostic);
    ~NumberConversionException() override;
};

class NumberConversionInvalidDataException : public NumberConversionException {
public:
    explicit NumberConversionInvalidDataException(const talvik_wstring& in_msgKey);
    NumberConversionInvalidDataException(const talvik_wstring& in_msgKey,
                                         const std::vector<talvik_wstring>& in_msgParams);
    explicit NumberConversionInvalidDataException(LocalizableDiagnostic in_diagnostic);
    ~NumberConversionInvalidDataException() override;
};

// The class tells the catcher about the range, the state does not: it is DIAG_GENERAL_ERROR as in
// ProductException, not the 22003 that SI_ERR_NUMERIC_VAL_OUT_OF_RANGE carries.
class NumberConversionOutOfRangeException : public NumberConversionException {
public:
    explicit NumberConversionOutOfRangeException(const talvik_wstring& in_msgKey);
    NumberConversionOutOfRangeException(const talvik_wstring& in_msgKey,
                                        const std::vector<talvik_wstring>& in_msgParams);
    explicit NumberConversionOutOfRangeException(LocalizableDiagnostic in_diagnostic);
    ~NumberConversionOutOfRangeException() override;
};

// DIAG_GENERAL_ERROR, component SUPPORT_ERROR.
class ThreadInterruptException : public ErrorException {
public:
    // The class derives from ErrorException directly, so handlers for ProductException or
    // SupportException do not swallow an interrupt; one for ErrorException does.
    explicit ThreadInterruptException(const talvik_wstring& in_msgKey);
    ThreadInterruptException(const talvik_wstring& in_msgKey,
                             const std::vector<talvik_wstring>& in_msgParams);
    ~ThreadInterruptException() override;
};

}  // namespace Support
}  // namespace Talvik

// The three parameters of the broken-call kinds: a name, the source file and
// the line as decimal text. Usage:
//   TALVIK_THROW(InvalidArgumentException(SupportError(SI_ERR_INVALID_ARG_PARAM),
//                                         TALVIK_BROKEN_CALL_PARAMS("in_length")));
#define TALVIK_BROKEN_CALL_PARAMS(name)                                            \
    std::vector< ::Talvik::Support::talvik_wstring>{                               \
        ::Talvik::Support::talvik_wstring(name), ::Talvik::Support::talvik_wstring(__FILE__), \
        ::Talvik::Support::NumberConverter::ConvertInt32ToWString(__LINE__)}
