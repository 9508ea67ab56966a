// The result of one login: its constructors, the database user that providers
// write through the base class, and copies.
#include <gtest/gtest.h>

#include <vector>

#include "PGOCredentials.h"

namespace {

using Talvik::DriverIamSupport::IAMCredentials;
using Talvik::PostgreSQLODBC::PGOCredentials;

TEST(PgoCredentials, EmptyResultHasNoExpiryNorEndpoint)
{
    const PGOCredentials empty("", "", "");
    EXPECT_EQ(0, empty.GetExpirationTime());
    EXPECT_EQ("", empty.GetHost());
    EXPECT_EQ(0, empty.GetPort());
    EXPECT_EQ("", empty.GetDbUser());
    EXPECT_EQ("", empty.GetDbPassword());
    EXPECT_TRUE(empty.GetZYLCredentials().IsEmpty());

    // The integer third argument selects a different constructor from the three strings above:
    // user, password and expiry are filled, while host, port and access key stay at their empty
    // values.
    const PGOCredentials answer("IAM:alice", "tmp-pass", 1700000000123);
    EXPECT_EQ("IAM:alice", answer.GetDbUser());
    EXPECT_EQ("tmp-pass", answer.GetDbPassword());
    EXPECT_EQ(1700000000123, answer.GetExpirationTime());
    EXPECT_EQ("", answer.GetHost());
    EXPECT_EQ(0, answer.GetPort());
    EXPECT_EQ("", answer.GetAccessId());

    // Platform keys bring no expiry with them, so the time stays 0.
    const PGOCredentials platform(Zyl::Auth::ZYLCredentials("AK", "SK", "ST"));
    EXPECT_EQ("AK", platform.GetAccessId());
    EXPECT_EQ("ST", platform.GetSessionToken());
    EXPECT_EQ(0, platform.GetExpirationTime());
}

TEST(PgoCredentials, UserWrittenThroughTheBaseIsTheResultsOwn)
{
    PGOCredentials result("", "", "");
    IAMCredentials& base = result;
    base.SetDbUser("learned");
    base.SetDbGroups("g1,g2");
    base.SetForceLowercase(true);
    EXPECT_EQ("learned", result.GetDbUser());
    // SetDbUser and GetDbUser dispatch to the derived class: even a call through the base
    // reference returns the user stored in the result.
    EXPECT_EQ("learned", base.GetDbUser());
    // The qualified call bypasses that dispatch and reads the base's own user, which the write
    // above left empty.
    EXPECT_EQ("", result.IAMCredentials::GetDbUser());
    EXPECT_EQ("g1,g2", result.GetDbGroups());
    EXPECT_TRUE(result.GetForceLowercase());
}

TEST(PgoCredentials, CopiesCarryEveryField)
{
    PGOCredentials result(Zyl::Auth::ZYLCredentials("AK", "SK", "ST"));
    result.SetDbUser("u");
    result.SetDbPassword("p");
    result.SetExpirationTime(42);
    result.SetHost("cluster.example");
    result.SetPort(5439);
    result.SetDbGroups("g");
    result.SetForceLowercase(true);
    result.SetAutoCreate(true);
    // Starts out empty, so the values checked below can only have come through the assignment;
    // constructed covers the copy constructor.
    PGOCredentials copy("", "", "");
    copy = result;
    const PGOCredentials constructed(result);
    for (const PGOCredentials* c : std::vector<const PGOCredentials*>{&copy, &constructed}) {
        EXPECT_EQ("u", c->GetDbUser());
        EXPECT_EQ("p", c->GetDbPassword());
        EXPECT_EQ(42, c->GetExpirationTime());
        EXPECT_EQ("cluster.example", c->GetHost());
        EXPECT_EQ(5439, c->GetPort());
        EXPECT_EQ("g", c->GetDbGroups());
        EXPECT_TRUE(c->GetForceLowercase());
        EXPECT_TRUE(c->GetAutoCreate());
        EXPECT_EQ("SK", c->GetSecretKey());
        // SetHost wrote the result's own host and left the server name in its settings empty; a
        // copy must not mix the two.
        EXPECT_EQ("", c->GetSettings().m_server);
    }
}

}  // namespace
