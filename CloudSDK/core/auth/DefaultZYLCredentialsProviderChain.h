// The provider used when nobody names one: environment, credentials file,
// credential process, web identity, single sign-on, then the container or
// instance role.
#pragma once

#include "core/auth/ZYLCredentialsProvider.h"

namespace Zyl {
namespace Auth {

class DefaultZYLCredentialsProviderChain : public ZYLCredentialsProviderChain {
 public:
  // Reads the environment and the active profile once; the SDK must be started.
  DefaultZYLCredentialsProviderChain();
  ~DefaultZYLCredentialsProviderChain() override = default;
};

}  // namespace Auth
}  // namespace Zyl
