// Helpers of the federated-login tests: UTF-8 wide text, the raised
// exception as state, component, key and parameters, and a fixture that
// points HOME into a fresh folder and keeps the SDK off the network.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ErrorException.h"
#include "ScopedEnv.h"
#include "TestEnv.h"
#include "talvik_wstring.h"

namespace iam_test {

inline Talvik::Support::talvik_wstring W(const std::string& in_utf8)
{
    return Talvik::Support::talvik_wstring(reinterpret_cast<const unsigned char*>(in_utf8.data()),
                                           static_cast<int>(in_utf8.size()), Talvik::Support::ENC_UTF_8);
}

inline std::string U(const Talvik::Support::talvik_wstring& in_text)
{
    return in_text.IsNull() ? std::string() : in_text.GetAsAnsiString(Talvik::Support::ENC_UTF_8);
}

struct Caught {
    bool thrown = false;
    std::string sqlState;
    int component = -1;
    std::string key;
    std::vector<std::string> params;
    // "08S01 101 PGOConnectionError <first parameter>", for one-line checks.
    std::string Line() const
    {
        return sqlState + " " + std::to_string(component) + " " + key + " " + (params.empty() ? "" : params[0]);
    }
};

inline Caught CatchError(const std::function<void()>& in_call)
{
    Caught caught;
    try {
        in_call();
    } catch (const Talvik::Support::ErrorException& e) {
        caught.thrown = true;
        caught.sqlState = e.HasCustomState() ? e.GetCustomState().c_str() : "";
        caught.component = e.GetComponentId();
        caught.key = U(e.GetMessageKeyOrText());
        for (const auto& p : e.GetMessageParams())
            caught.params.push_back(U(p));
    }
    return caught;
}

// A fresh HOME; no instance metadata, no platform variables of the host.
class IamEnvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = plenth_test::MakeTempDir("iam-home");
        env.Set("HOME", home);
        env.Set("ZYL_NODEX_METADATA_DISABLED", "true");
        env.Set("ZYL_REGION", "test-region-1");
        for (const char* v :
             {"ZYL_DEFAULT_REGION", "ZYL_MAX_ATTEMPTS", "ZYL_RETRY_MODE", "ZYL_DEFAULT_PROFILE", "ZYL_PROFILE",
              "ZYL_CONFIG_FILE", "ZYL_SHARED_CREDENTIALS_FILE", "ZYL_NODEX_METADATA_SERVICE_ENDPOINT",
              "ZYL_NODEX_METADATA_SERVICE_ENDPOINT_MODE", "ZYL_ACCESS_KEY_ID", "ZYL_SECRET_ACCESS_KEY",
              "ZYL_SESSION_TOKEN", "ZYL_CONTAINER_CREDENTIALS_RELATIVE_URI", "ZYL_CONTAINER_CREDENTIALS_FULL_URI",
              "ZYL_CONTAINER_AUTHORIZATION_TOKEN", "ZYL_ROLE_QRN", "ZYL_WEB_IDENTITY_TOKEN_FILE",
              "ZYL_ROLE_SESSION_NAME"})
            env.Unset(v);
    }

    std::string home;
    sdk_test::ScopedEnv env;
};

}  // namespace iam_test
