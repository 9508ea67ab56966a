#include "IAMText.h"

#include "IAMUtils.h"

namespace Talvik {
namespace DriverIamSupport {

void ThrowIamError(const std::string& in_text)
{
    IAMUtils::ThrowConnectionExceptionWithInfo(Utf8ToWide(in_text), IAM_CONNECTION_ERROR_KEY);
}

}  // namespace DriverIamSupport
}  // namespace Talvik
