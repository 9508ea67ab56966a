// HSM client certificates and HSM configurations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plenth/model/ModelCore.h"

namespace Zyl {
namespace Plenth {
namespace Model {

#define PLENTH_HSM_CLIENT_CERTIFICATE_MEMBERS(X)                                      \
  X(String, std::string, HsmClientCertificateIdentifier, nullptr, PLENTH_NESTED_NONE) \
  X(String, std::string, HsmClientCertificatePublicKey, nullptr, PLENTH_NESTED_NONE)  \
  X(RecordList, std::vector<Tag>, Tags, "Tag", PLENTH_NESTED_RECORD(Tag))
PLENTH_RECORD(HsmClientCertificate, PLENTH_HSM_CLIENT_CERTIFICATE_MEMBERS)

#define PLENTH_HSM_CONFIGURATION_MEMBERS(X)                                       \
  X(String, std::string, HsmConfigurationIdentifier, nullptr, PLENTH_NESTED_NONE) \
  X(String, std::string, Description, nullptr, PLENTH_NESTED_NONE)                \
  X(String, std::string, HsmIpAddress, nullptr, PLENTH_NESTED_NONE)               \
  X(String, std::string, HsmPartitionName, nullptr, PLENTH_NESTED_NONE)           \
  X(RecordList, std::vector<Tag>, Tags, "Tag", PLENTH_NESTED_RECORD(Tag))
PLENTH_RECORD(HsmConfiguration, PLENTH_HSM_CONFIGURATION_MEMBERS)

#define PLENTH_CREATE_HSM_CLIENT_CERTIFICATE_REQUEST_MEMBERS(X)                       \
  X(String, std::string, HsmClientCertificateIdentifier, nullptr, PLENTH_NESTED_NONE) \
  X(RecordList, std::vector<Tag>, Tags, "member", PLENTH_NESTED_RECORD(Tag))
PLENTH_REQUEST(CreateHsmClientCertificateRequest, "CreateHsmClientCertificate",
               PLENTH_CREATE_HSM_CLIENT_CERTIFICATE_REQUEST_MEMBERS)

#define PLENTH_CREATE_HSM_CONFIGURATION_REQUEST_MEMBERS(X)                        \
  X(String, std::string, HsmConfigurationIdentifier, nullptr, PLENTH_NESTED_NONE) \
  X(String, std::string, Description, nullptr, PLENTH_NESTED_NONE)                \
  X(String, std::string, HsmIpAddress, nullptr, PLENTH_NESTED_NONE)               \
  X(String, std::string, HsmPartitionName, nullptr, PLENTH_NESTED_NONE)           \
  X(String, std::string, HsmPartitionPassword, nullptr, PLENTH_NESTED_NONE)       \
  X(String, std::string, HsmServerPublicCertificate, nullptr, PLENTH_NESTED_NONE) \
  X(RecordList, std::vector<Tag>, Tags, "member", PLENTH_NESTED_RECORD(Tag))
PLENTH_REQUEST(CreateHsmConfigurationRequest, "CreateHsmConfiguration", PLENTH_CREATE_HSM_CONFIGURATION_REQUEST_MEMBERS)

#define PLENTH_DELETE_HSM_CLIENT_CERTIFICATE_REQUEST_MEMBERS(X)                       \
  X(String, std::string, HsmClientCertificateIdentifier, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DeleteHsmClientCertificateRequest, "DeleteHsmClientCertificate",
               PLENTH_DELETE_HSM_CLIENT_CERTIFICATE_REQUEST_MEMBERS)

#define PLENTH_DELETE_HSM_CONFIGURATION_REQUEST_MEMBERS(X)                        \
  X(String, std::string, HsmConfigurationIdentifier, nullptr, PLENTH_NESTED_NONE)
PLENTH_REQUEST(DeleteHsmConfigurationRequest, "DeleteHsmConfiguration", PLENTH_DELETE_HSM_CONFIGURATION_REQUEST_MEMBERS)

#define PLENTH_DESCRIBE_HSM_CLIENT_CERTIFICATES_REQUEST_MEMBERS(X)                    \
  X(String, std::string, HsmClientCertificateIdentifier, nullptr, PLENTH_NESTED_NONE) \
  X(Int32, int32_t, MaxRecords, nullptr, PLENTH_NESTED_NONE)                          \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)                         \
  X(StringList, std::vector<std::string>, TagKeys, "member", PLENTH_NESTED_NONE)      \
  X(StringList, std::vector<std::string>, TagValues, "member", PLENTH_NESTED_NONE)
PLENTH_REQUEST(DescribeHsmClientCertificatesRequest, "DescribeHsmClientCertificates",
               PLENTH_DESCRIBE_HSM_CLIENT_CERTIFICATES_REQUEST_MEMBERS)

#define PLENTH_DESCRIBE_HSM_CONFIGURATIONS_REQUEST_MEMBERS(X)                      \
  X(String, std::string, HsmConfigurationIdentifier, nullptr, PLENTH_NESTED_NONE)  \
  X(Int32, int32_t, MaxRecords, nullptr, PLENTH_NESTED_NONE)                       \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)                      \
  X(StringList, std::vector<std::string>, TagKeys, "member", PLENTH_NESTED_NONE)   \
  X(StringList, std::vector<std::string>, TagValues, "member", PLENTH_NESTED_NONE)
PLENTH_REQUEST(DescribeHsmConfigurationsRequest, "DescribeHsmConfigurations",
               PLENTH_DESCRIBE_HSM_CONFIGURATIONS_REQUEST_MEMBERS)

#define PLENTH_CREATE_HSM_CLIENT_CERTIFICATE_RESULT_MEMBERS(X)                                               \
  X(Record, HsmClientCertificate, HsmClientCertificate, nullptr, PLENTH_NESTED_RECORD(HsmClientCertificate))
PLENTH_RESULT(CreateHsmClientCertificateResult, PLENTH_CREATE_HSM_CLIENT_CERTIFICATE_RESULT_MEMBERS)

#define PLENTH_CREATE_HSM_CONFIGURATION_RESULT_MEMBERS(X)                                        \
  X(Record, HsmConfiguration, HsmConfiguration, nullptr, PLENTH_NESTED_RECORD(HsmConfiguration))
PLENTH_RESULT(CreateHsmConfigurationResult, PLENTH_CREATE_HSM_CONFIGURATION_RESULT_MEMBERS)

#define PLENTH_DESCRIBE_HSM_CLIENT_CERTIFICATES_RESULT_MEMBERS(X)                                 \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)                                     \
  X(RecordList, std::vector<HsmClientCertificate>, HsmClientCertificates, "HsmClientCertificate", \
    PLENTH_NESTED_RECORD(HsmClientCertificate))
PLENTH_RESULT(DescribeHsmClientCertificatesResult, PLENTH_DESCRIBE_HSM_CLIENT_CERTIFICATES_RESULT_MEMBERS)

#define PLENTH_DESCRIBE_HSM_CONFIGURATIONS_RESULT_MEMBERS(X)                          \
  X(String, std::string, Marker, nullptr, PLENTH_NESTED_NONE)                         \
  X(RecordList, std::vector<HsmConfiguration>, HsmConfigurations, "HsmConfiguration", \
    PLENTH_NESTED_RECORD(HsmConfiguration))
PLENTH_RESULT(DescribeHsmConfigurationsResult, PLENTH_DESCRIBE_HSM_CONFIGURATIONS_RESULT_MEMBERS)

}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl
