#include "DSSSLHelperMethods.h"

#include <openssl/crypto.h>

#include "ILogger.h"

namespace Talvik {
namespace DriverSupport {

namespace {

const char* const FILE_NAME = "DriverSupport/DSSSLHelperMethods.cpp";
const char* const NAMESPACE = "Talvik::DriverSupport";
const char* const CLASS_NAME = "DSSSLHelperMethods";

}  // namespace

void DSSSLHelperMethods::LogSslVersion(Support::ILogger& in_logger)
{
    TALVIK_LOG_DEBUG(&in_logger, FILE_NAME, NAMESPACE, CLASS_NAME, "LogSslVersion",
                     "OpenSSL Version: %s", OpenSSL_version(OPENSSL_VERSION));
}

}  // namespace DriverSupport
}  // namespace Talvik
