// The exceptions of the data-store interface. They add nothing to
// ErrorException: the class tells a catcher the kind of failure, and each
// constructor fixes the diagnostic state and, for the key-only forms, the
// component.
#pragma once

#include <vector>

#include "ErrorException.h"
#include "LocalizableString.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace DSI {

using Support::DSI_ERROR;
using Support::ODBC_ERROR;

// The native error code of a ready-made text that has no code of its own, and
// of a message that could not be delivered.
static const int DSI_INVALID_ERRORCODE = -1;

typedef std::vector<Support::talvik_wstring> ParamVector;

class DSIException : public Support::ErrorException {
public:
    // Ready-made text; the flag only selects this form.
    DSIException(bool in_isPreformatted, const Support::talvik_wstring& in_msgText,
                 int in_nativeErrorCode, int in_rowNum = -1, int in_colNum = -1);
    explicit DSIException(const Support::talvik_wstring& in_msgKey, int in_rowNum = -1,
                          int in_colNum = -1);
    DSIException(Support::DiagState in_stateKey, const Support::talvik_wstring& in_msgKey,
                 int in_rowNum = -1, int in_colNum = -1);
    DSIException(const Support::talvik_wstring& in_msgKey, const ParamVector& in_msgParams,
                 int in_rowNum = -1, int in_colNum = -1);
    DSIException(Support::DiagState in_stateKey, const Support::talvik_wstring& in_msgKey,
                 const ParamVector& in_msgParams, int in_rowNum = -1, int in_colNum = -1);
    explicit DSIException(const Support::LocalizableDiagnostic& in_diagnostic, int in_rowNum = -1,
                          int in_colNum = -1);
    DSIException(Support::DiagState in_stateKey, const Support::LocalizableDiagnostic& in_diagnostic,
                 int in_rowNum = -1, int in_colNum = -1);
    ~DSIException() override;
};

// A column looked up by a number or name that the result does not have.
class BadColumnException : public DSIException {
public:
    explicit BadColumnException(const Support::talvik_wstring& in_msgKey, int in_rowNum = -1,
                                int in_colNum = -1);
    BadColumnException(const Support::talvik_wstring& in_msgKey, const ParamVector& in_msgParams,
                       int in_rowNum = -1, int in_colNum = -1);
    explicit BadColumnException(const Support::LocalizableDiagnostic& in_diagnostic,
                                int in_rowNum = -1, int in_colNum = -1);
    ~BadColumnException() override;
};

// A parameter default that cannot be used.
class BadDefaultParamException : public DSIException {
public:
    BadDefaultParamException(bool in_isPreformatted, const Support::talvik_wstring& in_msgText,
                             int in_nativeErrorCode, int in_rowNum = -1, int in_colNum = -1);
    explicit BadDefaultParamException(const Support::talvik_wstring& in_msgKey,
                                      int in_rowNum = -1, int in_colNum = -1);
    BadDefaultParamException(const Support::talvik_wstring& in_msgKey,
                             const ParamVector& in_msgParams, int in_rowNum = -1,
                             int in_colNum = -1);
    ~BadDefaultParamException() override;
};

// A call back into the ODBC layer's parameter sources or descriptors failed.
class CallbackException : public Support::ErrorException {
public:
    CallbackException(int in_componentId, const Support::talvik_wstring& in_msgKey,
                      int in_rowNum = -1, int in_colNum = -1);
    CallbackException(int in_componentId, const Support::talvik_wstring& in_msgKey,
                      const ParamVector& in_msgParams, int in_rowNum = -1, int in_colNum = -1);
    explicit CallbackException(const Support::LocalizableDiagnostic& in_diagnostic,
                               int in_rowNum = -1, int in_colNum = -1);
    ~CallbackException() override;
};

// The callback family whose members take (component, key[, parameters], row,
// column) and nothing else.
#define TALVIK_DSI_CALLBACK_EXCEPTION(Name)                                                    \
    class Name : public CallbackException {                                                    \
    public:                                                                                    \
        Name(int in_componentId, const Support::talvik_wstring& in_msgKey, int in_rowNum = -1, \
             int in_colNum = -1);                                                              \
        Name(int in_componentId, const Support::talvik_wstring& in_msgKey,                     \
             const ParamVector& in_msgParams, int in_rowNum = -1, int in_colNum = -1);         \
        ~Name() override;                                                                      \
    }

// A call back in a state that does not allow it.
TALVIK_DSI_CALLBACK_EXCEPTION(BadStateException);
// Input data read from an output-only parameter.
TALVIK_DSI_CALLBACK_EXCEPTION(ReadFromOutputParamException);
// Output written to a parameter that uses its default.
TALVIK_DSI_CALLBACK_EXCEPTION(WriteToDefaultParamException);
// Output written to an input-only parameter.
TALVIK_DSI_CALLBACK_EXCEPTION(WriteToInputParamException);

#undef TALVIK_DSI_CALLBACK_EXCEPTION

// Input data read from a parameter that has none; row and column are -1.
class NoDataInputParamException : public CallbackException {
public:
    NoDataInputParamException(int in_componentId, const Support::talvik_wstring& in_msgKey);
    NoDataInputParamException(int in_componentId, const Support::talvik_wstring& in_msgKey,
                              const ParamVector& in_msgParams);
    ~NoDataInputParamException() override;
};

// Catalog, schema and cancel failures, each with its own state; row and
// column are -1. The flag form holds a ready-made text with its code.
#define TALVIK_DSI_STATE_EXCEPTION(Name)                                                    \
    class Name : public Support::ErrorException {                                           \
    public:                                                                                 \
        Name(int in_componentId, const Support::talvik_wstring& in_msgKey);                 \
        Name(int in_componentId, const Support::talvik_wstring& in_msgKey,                  \
             const ParamVector& in_msgParams);                                              \
        Name(bool in_isPreformatted, int in_nativeErrorCode,                                \
             const Support::talvik_wstring& in_msgText);                                    \
        ~Name() override;                                                                   \
    }

TALVIK_DSI_STATE_EXCEPTION(InvalidCatalogException);    // 3D000
TALVIK_DSI_STATE_EXCEPTION(InvalidSchemaException);     // 3F000
TALVIK_DSI_STATE_EXCEPTION(OperationCanceledException); // HY008

#undef TALVIK_DSI_STATE_EXCEPTION

}  // namespace DSI
}  // namespace Talvik
