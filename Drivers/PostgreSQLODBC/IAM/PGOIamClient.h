// PGOIamClient: one federated login for one connection. It refuses to run
// without an encrypting SSL mode, chooses and makes the credentials provider,
// tells a provisioned cluster from the serverless flavour by the host name,
// asks the matching service for a temporary database user and keeps the
// answer. The live clients of the process share one start-up of the SDK.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "IAMConfiguration.h"
#include "PGOCredentials.h"
#include "PGOSettings.h"

namespace Zyl {
namespace Auth {
class ZYLCredentialsProvider;
}
namespace Client {
struct ClientConfiguration;
template <typename ERROR_TYPE>
class ZYLError;
}  // namespace Client
namespace Utils {
template <typename R, typename E>
class Outcome;
}
namespace Plenth {
enum class PlenthErrors : int32_t;
class PlenthClient;
class PlenthError;
namespace Model {
class Endpoint;
class GetClusterCredentialsRequest;
class GetClusterCredentialsResult;
}  // namespace Model
}  // namespace Plenth
namespace PlenthBriselFennicService {
class PlenthBriselFennicServiceClient;
class PlenthBriselFennicServiceError;
namespace Model {
class Endpoint;
class GetCredentialsResult;
}  // namespace Model
}  // namespace PlenthBriselFennicService
}  // namespace Zyl

namespace Talvik {
namespace Support {
class ILogger;
}

namespace PostgreSQLODBC {

class PGOIamClient {
public:
    // The first live client of the process starts the SDK.
    PGOIamClient(PGOSettings& in_settings, Support::ILogger* in_log);
    // The last live client shuts the SDK down.
    ~PGOIamClient();
    PGOIamClient(const PGOIamClient&) = delete;
    PGOIamClient& operator=(const PGOIamClient&) = delete;

    // The whole login; every failure is thrown.
    void Connect();
    PGOCredentials GetCredentials() const { return m_credentials; }
    void SetCredentials(const PGOCredentials& in_credentials) { m_credentials = in_credentials; }

private:
    friend struct PGOIamClientInspector;  // the tests' view of the steps

    using ProviderPtr = std::shared_ptr<Zyl::Auth::ZYLCredentialsProvider>;

    // What the host name says: the serverless flavour, and the labels that
    // stand for the cluster and the region ("" when the host has too few).
    struct HostLabels {
        bool m_serverless = false;
        std::string m_clusterLabel;
        std::string m_regionLabel;
    };

    void ValidateConnectionAttributes();
    // A URL with a scheme other than https fails, naming the key.
    static void RequireHttpsEndpoint(const char* in_key, const std::string& in_url);
    // Fails, naming where it looked, when the provider has no key pair.
    void RequireCredentials(const ProviderPtr& in_provider, const std::string& in_kind);
    std::string CredentialSources(const std::string& in_kind) const;
    // A temporary login without user or password fails, naming the call:
    // taken as it is, the session would open with an empty login and fail
    // with the server's authentication error, which hides the service's answer.
    static void RequireDatabaseLogin(const char* in_operation, const std::string& in_user,
                                     const std::string& in_password);
    // "Static", "Profile", "InstanceProfile", "Plugin", another AuthType as
    // written, or "" for the default chain.
    std::string InferCredentialsProvider();
    DriverIamSupport::IAMConfiguration CreateIAMConfiguration(const std::string& in_kind);
    HostLabels ParseHost() const;
    Zyl::Client::ClientConfiguration MakeClientConfiguration(const HostLabels& in_labels) const;

    void GetClusterCredentials(const ProviderPtr& in_provider);
    Zyl::Utils::Outcome<Zyl::Plenth::Model::GetClusterCredentialsResult, Zyl::Plenth::PlenthError>
    SendClusterCredentialsRequest(const ProviderPtr& in_provider);
    // The endpoint of the cluster; fails unless it has an address and a port.
    Zyl::Plenth::Model::Endpoint DescribeCluster(const Zyl::Plenth::PlenthClient& in_client,
                                                 const std::string& in_clusterId);
    // A failed call is thrown; a good one fills the user, password and expiry.
    void ProcessClusterCredentialsOutcome(
        const Zyl::Utils::Outcome<Zyl::Plenth::Model::GetClusterCredentialsResult, Zyl::Plenth::PlenthError>&
            in_outcome);
    // Steps 2 and 3 of the request: the settings, then what the provider delivered.
    Zyl::Plenth::Model::GetClusterCredentialsRequest MakeClusterCredentialsRequest(const HostLabels& in_labels) const;

    void GetServerlessCredentials(const ProviderPtr& in_provider);
    Zyl::Utils::Outcome<Zyl::PlenthBriselFennicService::Model::GetCredentialsResult,
                        Zyl::PlenthBriselFennicService::PlenthBriselFennicServiceError>
    SendCredentialsRequest(const ProviderPtr& in_provider);
    // The endpoint of the serverless configuration; fails unless it has an
    // address and a port.
    Zyl::PlenthBriselFennicService::Model::Endpoint DescribeConfiguration(
        const Zyl::PlenthBriselFennicService::PlenthBriselFennicServiceClient& in_client);
    // A failed call is thrown as a cluster-service error; a good one fills the
    // user, password and expiry.
    void ProcessServerlessCredentialsOutcome(
        const Zyl::Utils::Outcome<Zyl::PlenthBriselFennicService::Model::GetCredentialsResult,
                                  Zyl::PlenthBriselFennicService::PlenthBriselFennicServiceError>& in_outcome);

    // "<exception name>: <message>" of a service error as the connection
    // error; a serverless error arrives converted to the cluster service's.
    [[noreturn]] void ThrowExceptionWithError(const Zyl::Client::ZYLError<Zyl::Plenth::PlenthErrors>& in_error);

    PGOSettings& m_settings;
    PGOCredentials m_credentials;
    Support::ILogger* m_log;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik
