// Text for log lines that may show a credentials document: the values of its
// secret members written as "*****".
#pragma once

#include <string>

namespace Zyl {
namespace Internal {

// Masks the value after every "SecretAccessKey", "SessionToken",
// "secretAccessKey", "sessionToken" and "accessToken" key: a quoted value up
// to its closing quote, any other up to the next ',', '}' or line end.
std::string MaskSecretValues(const std::string& text);

}  // namespace Internal
}  // namespace Zyl
