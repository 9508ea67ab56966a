// The start-up gateway in front of the shared PostgreSQL server, started once
// per test program and recording every start-up packet it relays.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ClientTestUtil.h"
#include "ConnectTestUtil.h"
#include "TestEnv.h"

namespace clienttest {

struct Gateway {
    int port = 0;
    std::string record;
    wiretest::Child child;
};

// Starts a gateway in front of the shared server with the extra options given;
// false when the server or the gateway did not start (the reason is reported).
inline bool StartGateway(Gateway& out_gateway, const std::string& in_options)
{
    plenth_test::PgServer& server = plenth_test::SharedPgServer();
    if (!server.Running()) {
        ADD_FAILURE() << server.Error();
        return false;
    }
    out_gateway.record = plenth_test::MakeTempDir("gw") + "/startup.bin";
    const auto command = [&](int in_port) {
        return "python3 " PLENTH_PEERS_SOURCE_DIR "/startup_gateway.py --port " + std::to_string(in_port) +
               " --upstream-port " + std::to_string(server.Port()) + " --record " + out_gateway.record + in_options;
    };
    if (!out_gateway.child.StartOnFreePort(command, &out_gateway.port)) {
        ADD_FAILURE() << "the start-up gateway did not start";
        return false;
    }
    return true;
}

// Null when the server or the gateway did not start (the reason is reported).
// The gateway ends with the program.
inline Gateway* SharedGateway()
{
    static Gateway s_gateway;
    static const bool s_started = StartGateway(s_gateway, "");
    return s_started ? &s_gateway : nullptr;
}

// A gateway whose servers report "datashare_enabled" as "on" at start-up (the
// cross-database catalog mode); null when it did not start.
inline Gateway* DatashareGateway()
{
    static Gateway s_gateway;
    static const bool s_started = StartGateway(s_gateway, " --parameter-status datashare_enabled=on");
    return s_started ? &s_gateway : nullptr;
}

// Tests of sessions through the gateway: the suite records the product
// information and starts the gateway, whose port s_port holds.
class GatewayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RecordProductInfo();
        Gateway* gateway = SharedGateway();
        ASSERT_TRUE(gateway);
        s_port = gateway->port;
    }
    static inline int s_port = 0;
};

}  // namespace clienttest
