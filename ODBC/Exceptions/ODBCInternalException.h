// The ODBC layer's own exceptions. None adds data or operations: the class
// tells the catcher what the failure means.
#pragma once

#include <vector>

#include "ErrorException.h"
#include "LocalizableString.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace ODBC {

// A failure of the ODBC layer itself: HY000 with a key of the ODBC component,
// or a diagnostic of any component (its text or its key and parameters).
class ODBCInternalException : public Support::ErrorException {
public:
    explicit ODBCInternalException(const Support::talvik_wstring& in_msgKey);
    ODBCInternalException(const Support::talvik_wstring& in_msgKey,
                          const std::vector<Support::talvik_wstring>& in_msgParams);
    explicit ODBCInternalException(const Support::LocalizableDiagnostic& in_diagnostic);
    ~ODBCInternalException() override;
};

// Nothing to return: readers answer SQL_NO_DATA and post no record.
class NoDataException : public ODBCInternalException {
public:
    explicit NoDataException(const Support::talvik_wstring& in_msgKey);
    NoDataException(const Support::talvik_wstring& in_msgKey,
                    const std::vector<Support::talvik_wstring>& in_msgParams);
    ~NoDataException() override;
};

// A descriptor record refused a concise type; the catcher re-raises it with a
// state of its own.
class InvalidTypeException : public ODBCInternalException {
public:
    explicit InvalidTypeException(const Support::talvik_wstring& in_msgKey);
    InvalidTypeException(const Support::talvik_wstring& in_msgKey,
                         const std::vector<Support::talvik_wstring>& in_msgParams);
    ~InvalidTypeException() override;
};

// An application descriptor's C type.
class InvalidCTypeException : public InvalidTypeException {
public:
    explicit InvalidCTypeException(const Support::talvik_wstring& in_msgKey);
    InvalidCTypeException(const Support::talvik_wstring& in_msgKey,
                          const std::vector<Support::talvik_wstring>& in_msgParams);
    ~InvalidCTypeException() override;
};

// An implementation parameter descriptor's SQL type.
class InvalidSQLTypeException : public InvalidTypeException {
public:
    explicit InvalidSQLTypeException(const Support::talvik_wstring& in_msgKey);
    InvalidSQLTypeException(const Support::talvik_wstring& in_msgKey,
                            const std::vector<Support::talvik_wstring>& in_msgParams);
    ~InvalidSQLTypeException() override;
};

}  // namespace ODBC
}  // namespace Talvik
