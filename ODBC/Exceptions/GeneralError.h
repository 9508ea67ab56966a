// The record of an unexpected failure: "GenErr1" (HY000) whose parameter is
// the exception's own diagnostic, so that the reason reaches the application.
#pragma once

#include "ErrorException.h"

namespace Talvik {
namespace ODBC {

// Call only inside a catch handler.
Support::ErrorException MakeGeneralErrorFromCurrentException();

}  // namespace ODBC
}  // namespace Talvik
