#include "IAMExternalCredentialsProvider.h"

#include "ILogger.h"

namespace Talvik {
namespace DriverIamSupport {

namespace {

const char FILE_NAME[] = "Plugin/IAMExternalCredentialsProvider.cpp";
const char NAMESPACE[] = "Talvik::DriverIamSupport";
const char CLASS_NAME[] = "IAMExternalCredentialsProvider";

}  // namespace

// The words of a failure to run the external program; no path shows it here.
const std::string EXECUTE_ERROR = "Failed to execute the external plugin. ";

IAMExternalCredentialsProvider::IAMExternalCredentialsProvider(Support::ILogger* in_log,
                                                               const IAMConfiguration& in_config,
                                                               const ArgumentsMap& in_arguments)
    : IAMSamlPluginCredentialsProvider(in_log, in_config, in_arguments)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "IAMExternalCredentialsProvider");
    IAMExternalCredentialsProvider::InitArgumentsMap();
}

IAMExternalCredentialsProvider::~IAMExternalCredentialsProvider() = default;

void IAMExternalCredentialsProvider::InitArgumentsMap()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "InitArgumentsMap");
    IAMPluginCredentialsProvider::InitArgumentsMap();
}

void IAMExternalCredentialsProvider::ValidateArgumentsMap()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "ValidateArgumentsMap");
}

std::string IAMExternalCredentialsProvider::GetSamlAssertion()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "GetSamlAssertion");
    return RunExecutable();
}

std::string IAMExternalCredentialsProvider::RunExecutable()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "RunExecutable");
    return std::string();
}

}  // namespace DriverIamSupport
}  // namespace Talvik
