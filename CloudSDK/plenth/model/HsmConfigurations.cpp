#include "plenth/model/HsmConfigurations.h"

#include "plenth/model/ModelTables.h"

namespace Zyl {
namespace Plenth {
namespace Model {

PLENTH_RECORD_IMPL(HsmClientCertificate, PLENTH_HSM_CLIENT_CERTIFICATE_MEMBERS)
PLENTH_RECORD_IMPL(HsmConfiguration, PLENTH_HSM_CONFIGURATION_MEMBERS)
PLENTH_REQUEST_IMPL(CreateHsmClientCertificateRequest, "CreateHsmClientCertificate",
                    PLENTH_CREATE_HSM_CLIENT_CERTIFICATE_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(CreateHsmConfigurationRequest, "CreateHsmConfiguration",
                    PLENTH_CREATE_HSM_CONFIGURATION_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DeleteHsmClientCertificateRequest, "DeleteHsmClientCertificate",
                    PLENTH_DELETE_HSM_CLIENT_CERTIFICATE_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DeleteHsmConfigurationRequest, "DeleteHsmConfiguration",
                    PLENTH_DELETE_HSM_CONFIGURATION_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DescribeHsmClientCertificatesRequest, "DescribeHsmClientCertificates",
                    PLENTH_DESCRIBE_HSM_CLIENT_CERTIFICATES_REQUEST_MEMBERS)
PLENTH_REQUEST_IMPL(DescribeHsmConfigurationsRequest, "DescribeHsmConfigurations",
                    PLENTH_DESCRIBE_HSM_CONFIGURATIONS_REQUEST_MEMBERS)
PLENTH_RESULT_IMPL(CreateHsmClientCertificateResult, PLENTH_CREATE_HSM_CLIENT_CERTIFICATE_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(CreateHsmConfigurationResult, PLENTH_CREATE_HSM_CONFIGURATION_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DescribeHsmClientCertificatesResult, PLENTH_DESCRIBE_HSM_CLIENT_CERTIFICATES_RESULT_MEMBERS)
PLENTH_RESULT_IMPL(DescribeHsmConfigurationsResult, PLENTH_DESCRIBE_HSM_CONFIGURATIONS_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl
