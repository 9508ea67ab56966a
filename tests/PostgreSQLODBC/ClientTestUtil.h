// Helpers of the server-session tests: product information as start-up
// records it, settings for a peer, and checks of the errors the session
// raises.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DSProductHelper.h"
#include "ErrorException.h"
#include "PGOProductUtils.h"
#include "PGOSettings.h"

namespace clienttest {

using Talvik::Support::talvik_wstring;

inline std::string U8(const talvik_wstring& in_text)
{
    return in_text.IsNull() ? "<NULL>" : in_text.GetAsAnsiString(Talvik::Support::ENC_UTF_8);
}

// The product values that the driver factory records at start-up.
inline void RecordProductInfo()
{
    using Talvik::PostgreSQLODBC::PGOProductUtils;
    const talvik_wstring name = PGOProductUtils::GetDefaultDriverName();
    Talvik::DriverSupport::DSProductHelper::SetProductInfo(
        PGOProductUtils::GetDriverDIdFileName(), name, PGOProductUtils::GetStartupVersion(),
        U8(name), nullptr, nullptr, talvik_wstring("Talvik"));
}

// A record as the connect flow leaves it for a plain login.
inline Talvik::PostgreSQLODBC::PGOSettings Settings(const std::string& in_server, int in_port,
                                                    const std::string& in_user,
                                                    const std::string& in_password)
{
    Talvik::PostgreSQLODBC::PGOSettings s;
    s.m_server = in_server;
    s.m_port = in_port;
    s.m_user = in_user;
    s.m_password = in_password;
    s.m_database = "postgres";
    s.m_sslMode = "disable";
    s.m_keepAlives = 1;
    s.m_clientProtocolVersion = 1;
    return s;
}

// Runs the call and checks the ErrorException it must throw: its key, its
// SQLSTATE and its one parameter's start (no parameter for a null prefix).
inline void ExpectError(const std::function<void()>& in_call, const std::string& in_key,
                        const std::string& in_sqlState, const char* in_paramPrefix)
{
    try {
        in_call();
        ADD_FAILURE() << "no exception, expected " << in_key;
    } catch (const Talvik::Support::ErrorException& e) {
        EXPECT_EQ(101, e.GetComponentId());
        EXPECT_EQ(in_key, U8(e.GetLocalizableDiagnostic().GetMessageKey()));
        const std::string state = e.HasCustomState()
                                      ? std::string(e.GetCustomState().c_str())
                                      : std::string(Talvik::Support::SQLState::GetStateText(
                                            e.GetStateKey()));
        EXPECT_EQ(in_sqlState, state);
        const auto& params = e.GetLocalizableDiagnostic().GetMessageParameters();
        if (!in_paramPrefix) {
            EXPECT_TRUE(params.empty());
            return;
        }
        ASSERT_EQ(1u, params.size());
        const std::string param = U8(params[0].GetStringForLogging());
        EXPECT_EQ(0u, param.find(in_paramPrefix)) << param;
    }
}

}  // namespace clienttest
