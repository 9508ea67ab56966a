/*
 * Builds the exceptions that carry a diagnostic state, a message and a row and column up to the
 * ODBC layer. The constructors hold no logic of their own: each picks the state and component,
 * then forwards to ErrorException, directly or through DSIException or CallbackException.
 * DSIException and its two subclasses report under the DSI_ERROR component when given a message
 * key, while the callback and state families take the component id from the caller. Two macros
 * stamp out the classes that differ only in name or state.
 */
#include "DSIException.h"

namespace Talvik {
namespace DSI {

using Support::DIAG_GENERAL_ERROR;
using Support::DIAG_INVALID_CATALOG_NAME;
using Support::DIAG_INVALID_SCHEMA_NAME;
using Support::DIAG_OPERATION_CANCELED;
using Support::DiagState;
using Support::ErrorException;
using Support::LocalizableDiagnostic;
using Support::talvik_wstring;

// For text that is already worded, with the caller's native code in place of a component and key.
// The base takes the code before the text, the reverse of this parameter order.
DSIException::DSIException(bool in_isPreformatted, const talvik_wstring& in_msgText,
                           int in_nativeErrorCode, int in_rowNum, int in_colNum)
    : ErrorException(in_isPreformatted, DIAG_GENERAL_ERROR, in_nativeErrorCode, in_msgText,
                     in_rowNum, in_colNum)
{
}

// Without a state argument the error is reported as DIAG_GENERAL_ERROR; the overload that takes a
// DiagState is the way to report something more specific.
DSIException::DSIException(const talvik_wstring& in_msgKey, int in_rowNum, int in_colNum)
    : ErrorException(DIAG_GENERAL_ERROR, DSI_ERROR, in_msgKey, in_rowNum, in_colNum)
{
}

DSIException::DSIException(DiagState in_stateKey, const talvik_wstring& in_msgKey, int in_rowNum,
                           int in_colNum)
    : ErrorException(in_stateKey, DSI_ERROR, in_msgKey, in_rowNum, in_colNum)
{
}

// The parameters are passed on beside the key instead of being merged into the text here, so
// formatting is left to the base class.
DSIException::DSIException(const talvik_wstring& in_msgKey, const ParamVector& in_msgParams,
                           int in_rowNum, int in_colNum)
    : ErrorException(DIAG_GENERAL_ERROR, DSI_ERROR, in_msgKey, in_msgParams, in_rowNum, in_colNum)
{
}

DSIException::DSIException(DiagState in_stateKey, const talvik_wstring& in_msgKey,
                           const ParamVector& in_msgParams, int in_rowNum, int in_colNum)
    : ErrorException(in_stateKey, DSI_ERROR, in_msgKey, in_msgParams, in_rowNum, in_colNum)
{
}

// No component or key is passed beside the diagnostic; this constructor adds just the general
// state and the position.
DSIException::DSIException(const LocalizableDiagnostic& in_diagnostic, int in_rowNum,
                           int in_colNum)
    : ErrorException(DIAG_GENERAL_ERROR, in_diagnostic, in_rowNum, in_colNum)
{
}

// Differs from the overload above only in letting the caller choose the state.
DSIException::DSIException(DiagState in_stateKey, const LocalizableDiagnostic& in_diagnostic,
                           int in_rowNum, int in_colNum)
    : ErrorException(in_stateKey, in_diagnostic, in_rowNum, in_colNum)
{
}

DSIException::~DSIException() {}

// None of this class's constructors takes a state, so a bad column is reported as a general error.
// Its separate type is what lets a handler tell it from other DSIExceptions.
BadColumnException::BadColumnException(const talvik_wstring& in_msgKey, int in_rowNum,
                                       int in_colNum)
    : DSIException(in_msgKey, in_rowNum, in_colNum)
{
}

BadColumnException::BadColumnException(const talvik_wstring& in_msgKey,
                                       const ParamVector& in_msgParams, int in_rowNum,
                                       int in_colNum)
    : DSIException(in_msgKey, in_msgParams, in_rowNum, in_colNum)
{
}

// Goes through the DSIException overload without a state, which fills in DIAG_GENERAL_ERROR.
BadColumnException::BadColumnException(const LocalizableDiagnostic& in_diagnostic, int in_rowNum,
                                       int in_colNum)
    : DSIException(in_diagnostic, in_rowNum, in_colNum)
{
}

BadColumnException::~BadColumnException() {}

// Keeps DSIException's order of text before native code; the swap for ErrorException happens one
// level down, so swapping here as well would not compile or would mix up the two.
BadDefaultParamException::BadDefaultParamException(bool in_isPreformatted,
                                                   const talvik_wstring& in_msgText,
                                                   int in_nativeErrorCode, int in_rowNum,
                                                   int in_colNum)
    : DSIException(in_isPreformatted, in_msgText, in_nativeErrorCode, in_rowNum, in_colNum)
{
}

// Reported under DSI_ERROR, which DSIException supplies; the caller has no component id to give,
// unlike in the callback classes below.
BadDefaultParamException::BadDefaultParamException(const talvik_wstring& in_msgKey,
                                                   int in_rowNum, int in_colNum)
    : DSIException(in_msgKey, in_rowNum, in_colNum)
{
}

BadDefaultParamException::BadDefaultParamException(const talvik_wstring& in_msgKey,
                                                   const ParamVector& in_msgParams,
                                                   int in_rowNum, int in_colNum)
    : DSIException(in_msgKey, in_msgParams, in_rowNum, in_colNum)
{
}

BadDefaultParamException::~BadDefaultParamException() {}

// Derives from ErrorException and not from DSIException, so a handler for DSIException does not
// catch it. The component id comes from the caller, which lets the message key belong to a
// component other than DSI.
CallbackException::CallbackException(int in_componentId, const talvik_wstring& in_msgKey,
                                     int in_rowNum, int in_colNum)
    : ErrorException(DIAG_GENERAL_ERROR, in_componentId, in_msgKey, in_rowNum, in_colNum)
{
}

CallbackException::CallbackException(int in_componentId, const talvik_wstring& in_msgKey,
                                     const ParamVector& in_msgParams, int in_rowNum,
                                     int in_colNum)
    : ErrorException(DIAG_GENERAL_ERROR, in_componentId, in_msgKey, in_msgParams, in_rowNum,
                     in_colNum)
{
}

// The one callback constructor without a component id. The classes made by the macro below do not
// offer it, so a LocalizableDiagnostic can be thrown only as a plain CallbackException.
CallbackException::CallbackException(const LocalizableDiagnostic& in_diagnostic, int in_rowNum,
                                     int in_colNum)
    : ErrorException(DIAG_GENERAL_ERROR, in_diagnostic, in_rowNum, in_colNum)
{
}

CallbackException::~CallbackException() {}

// Defines two constructors and a destructor for a class that adds only its type to
// CallbackException. A class used with it must declare exactly these signatures, and a new
// constructor added here has to be declared in each of them.
#define TALVIK_DSI_CALLBACK_EXCEPTION_IMPL(Name)                                            \
    Name::Name(int in_componentId, const talvik_wstring& in_msgKey, int in_rowNum,          \
               int in_colNum)                                                               \
        : CallbackException(in_componentId, in_msgKey, in_rowNum, in_colNum)                \
    {                                                                                       \
    }                                                                                       \
    Name::Name(int in_componentId, const talvik_wstring& in_msgKey,                         \
               const ParamVector& in_msgParams, int in_rowNum, int in_colNum)               \
        : CallbackException(in_componentId, in_msgKey, in_msgParams, in_rowNum, in_colNum)  \
    {                                                                                       \
    }                                                                                       \
    Name::~Name() {}

// For example, BadStateException(7, key, 3, 2) becomes CallbackException(7, key, 3, 2), which adds
// DIAG_GENERAL_ERROR and passes row 3 and column 2 on.
TALVIK_DSI_CALLBACK_EXCEPTION_IMPL(BadStateException)
TALVIK_DSI_CALLBACK_EXCEPTION_IMPL(ReadFromOutputParamException)
TALVIK_DSI_CALLBACK_EXCEPTION_IMPL(WriteToDefaultParamException)
TALVIK_DSI_CALLBACK_EXCEPTION_IMPL(WriteToInputParamException)

NoDataInputParamException::NoDataInputParamException(int in_componentId,
                                                     const talvik_wstring& in_msgKey)
    : CallbackException(in_componentId, in_msgKey, -1, -1)
{
}

// Written out by hand because, unlike the macro's classes, it takes no row or column; -1 is passed
// for both in their place.
NoDataInputParamException::NoDataInputParamException(int in_componentId,
                                                     const talvik_wstring& in_msgKey,
                                                     const ParamVector& in_msgParams)
    : CallbackException(in_componentId, in_msgKey, in_msgParams, -1, -1)
{
}

NoDataInputParamException::~NoDataInputParamException() {}

// Ties each class to one fixed state, so the throwing code cannot pair the type with a different
// one. These errors take no position and pass -1 for row and column. The preformatted constructor
// takes the native code before the text, the opposite of DSIException, so arguments cannot be
// copied across unchanged.
#define TALVIK_DSI_STATE_EXCEPTION_IMPL(Name, State)                                         \
    Name::Name(int in_componentId, const talvik_wstring& in_msgKey)                          \
        : ErrorException(State, in_componentId, in_msgKey, -1, -1)                           \
    {                                                                                        \
    }                                                                                        \
    Name::Name(int in_componentId, const talvik_wstring& in_msgKey,                          \
               const ParamVector& in_msgParams)                                              \
        : ErrorException(State, in_componentId, in_msgKey, in_msgParams, -1, -1)             \
    {                                                                                        \
    }                                                                                        \
    Name::Name(bool in_isPreformatted, int in_nativeErrorCode, const talvik_wstring& in_msgText) \
        : ErrorException(in_isPreformatted, State, in_nativeErrorCode, in_msgText, -1, -1)   \
    {                                                                                        \
    }                                                                                        \
    Name::~Name() {}

// InvalidCatalogException(5, key), for instance, expands to
// ErrorException(DIAG_INVALID_CATALOG_NAME, 5, key, -1, -1). As in the callback family, the base
// is ErrorException, so code that catches only DSIException lets these through.
TALVIK_DSI_STATE_EXCEPTION_IMPL(InvalidCatalogException, DIAG_INVALID_CATALOG_NAME)
TALVIK_DSI_STATE_EXCEPTION_IMPL(InvalidSchemaException, DIAG_INVALID_SCHEMA_NAME)
TALVIK_DSI_STATE_EXCEPTION_IMPL(OperationCanceledException, DIAG_OPERATION_CANCELED)

}  // namespace DSI
}  // namespace Talvik
