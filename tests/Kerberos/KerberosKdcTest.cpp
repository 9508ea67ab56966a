// Initiator and acceptor in one process against a throwaway MIT KDC on
// loopback. Skipped with a message when the KDC cannot be set up here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "Security/TalvikCredentials.h"
#include "Security/TalvikSecurity.h"
#include "Security/TalvikSecurityContext.h"
#include "SupportException.h"
#include "TestEnv.h"

using namespace Talvik::Support;

namespace {

const char* const USER = "user@PLENTH.TEST";
const char* const SERVICE = "plenth/localhost@PLENTH.TEST";

// GoogleTest compares and prints narrow strings, so library text is turned into UTF-8 before it
// meets USER or an expected key.
std::string U8(const talvik_wstring& in_text) { return in_text.GetAsAnsiString(ENC_UTF_8); }

std::string g_realmDir;
// Empty means the KDC is running. SetUpTestSuite writes it once, and SetUp reads it before each
// test.
std::string g_skipReason;

// Returns the message key of the ErrorException that in_call raises, or "" when nothing is thrown,
// so a call that wrongly succeeds shows up as an empty key in the comparison. An exception of
// another type passes through and fails the test.
template <typename Call>
std::string RaisedKey(Call in_call)
{
    try {
        in_call();
    } catch (const ErrorException& e) {
        return U8(e.GetMessageKeyOrText());
    }
    return "";
}

class KerberosKdcTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. A failed start is only recorded here, and
    // SetUp then skips each test with that reason.
    static void SetUpTestSuite()
    {
        g_realmDir = plenth_test::MakeTempDir("krb5-");
        std::string out;
        // 2>&1 folds the script's error output into out, so the skip message says what went wrong.
        // The single quotes keep the path one shell word.
        int rc = plenth_test::RunCommand(std::string(PLENTH_KRB5_REALM_SCRIPT) + " start '" +
                                             g_realmDir + "' 2>&1",
                                         &out);
        if (rc != 0) {
            g_skipReason = "no local KDC (install krb5-kdc, krb5-admin-server, krb5-user): " + out;
            return;
        }
        // The Kerberos library takes its configuration from these variables, so they are set
        // before a test makes its first call. The final 1 replaces values already in the
        // environment, which keeps the tests off the machine's own realm, ticket cache and keytab.
        // The initiator uses the cache, the acceptor the keytab.
        setenv("KRB5_CONFIG", (g_realmDir + "/krb5.conf").c_str(), 1);
        setenv("KRB5_KDC_PROFILE", (g_realmDir + "/kdc.conf").c_str(), 1);
        setenv("KRB5CCNAME", ("FILE:" + g_realmDir + "/ccache").c_str(), 1);
        setenv("KRB5_KTNAME", ("FILE:" + g_realmDir + "/service.keytab").c_str(), 1);
    }
    // Also runs after a failed start, so that whatever the script had begun is stopped as well.
    static void TearDownTestSuite()
    {
        plenth_test::RunCommand(std::string(PLENTH_KRB5_REALM_SCRIPT) + " stop '" + g_realmDir +
                                    "' 2>&1",
                                nullptr);
    }
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so m_factory stays null; the test body is then not run.
        if (!g_skipReason.empty())
            GTEST_SKIP() << g_skipReason;
        m_factory.reset(m_security.CreateCredentialFactory(nullptr));
    }

    // Runs the exchange as a client and a server would: every non-empty token
    // goes to the other side until the acceptor hands out the peer's credentials.
    std::unique_ptr<ICredentials> Exchange(ISecurityContext& io_context)
    {
        // The call that opens the exchange; the initiator speaks first.
        AutoArrayPtr<unsigned char> token = io_context.GetToken();
        // The bound turns an exchange that never completes into a test failure instead of an
        // endless loop.
        for (int round = 0; round < 5; ++round) {
            EXPECT_NE(0u, token.GetLength());
            AutoArrayPtr<unsigned char> answer;
            // A null peer means that the acceptor needs another token. The token is moved in, so
            // the variable is refilled at the end of the round.
            ICredentials* peer = m_factory->GetAuthenticatedCredentials(std::move(token), answer);
            if (peer) {
                // With mutual authentication the acceptor finishes first and still has an answer
                // for the initiator. The initiator must take it and have nothing more to send.
                if (answer.GetLength()) {
                    AutoArrayPtr<unsigned char> last = io_context.UpdateToken(std::move(answer));
                    EXPECT_EQ(0u, last.GetLength());
                }
                return std::unique_ptr<ICredentials>(peer);
            }
            token = io_context.UpdateToken(std::move(answer));
        }
        ADD_FAILURE() << "the exchange did not finish";
        return nullptr;
    }

    // Declared before m_factory, so the factory is destroyed while the security object that made
    // it still exists.
    TalvikSecurity m_security;
    std::unique_ptr<ICredentialFactory> m_factory;
};

}  // namespace

// The context is given only the target, so the client is the default principal of the ticket
// cache, which must be USER.
TEST_F(KerberosKdcTest, ExchangeWithoutRequestFlags)
{
    std::unique_ptr<ICredentials> local(m_factory->GetLocalCredentials());
    EXPECT_EQ(USER, U8(local->GetName()));
    std::unique_ptr<ISecurityContext> context(local->GetSecurityContext(talvik_wstring(SERVICE)));
    std::unique_ptr<ICredentials> peer = Exchange(*context);
    ASSERT_TRUE(peer);
    EXPECT_EQ(USER, U8(peer->GetName()));
}

TEST_F(KerberosKdcTest, MutualAuthenticationAndDelegation)
{
    std::unique_ptr<ICredentials> local(m_factory->GetLocalCredentials());
    std::unique_ptr<ISecurityContext> context(
        local->GetSecurityContext(talvik_wstring(USER), talvik_wstring(SERVICE)));
    context->SetRequestMutualAuthentication(true);
    context->SetRequestDelegation(true);
    // In GSS-API delegation is bit 1 and mutual authentication bit 2, so both together give 3.
    EXPECT_EQ(3u, static_cast<TalvikSecurityContext*>(context.get())->GetRequestFlags());
    AutoArrayPtr<unsigned char> token = context->GetToken();
    ASSERT_NE(0u, token.GetLength());
    // The exchange has started: the flags are fixed now.
    EXPECT_EQ("SecurityContextInProgress",
              RaisedKey([&] { context->SetRequestDelegation(false); }));
    EXPECT_EQ("SecurityContextInProgress",
              RaisedKey([&] { context->SetRequestMutualAuthentication(false); }));
    // The steps are written out rather than left to Exchange, because GetToken has already been
    // called on this context.
    AutoArrayPtr<unsigned char> answer;
    std::unique_ptr<ICredentials> peer(
        m_factory->GetAuthenticatedCredentials(std::move(token), answer));
    ASSERT_TRUE(peer);
    // Mutual authentication: the acceptor answers, and the initiator then completes.
    ASSERT_NE(0u, answer.GetLength());
    EXPECT_EQ(0u, context->UpdateToken(std::move(answer)).GetLength());
    EXPECT_EQ(USER, U8(peer->GetName()));
}

TEST_F(KerberosKdcTest, PrincipalHandlesAreCachedWithoutRegardToCase)
{
    TalvikLocalCredentials local(nullptr, m_security.GetGSSAPI(), false);
    gss_cred_id_t named = local.GetCredentialHandle(talvik_wstring(USER));
    // Without this check two empty handles would compare equal below and the test would pass for
    // nothing.
    ASSERT_NE(GSS_C_NO_CREDENTIAL, named);
    EXPECT_EQ(named, local.GetCredentialHandle(talvik_wstring("USER@plenth.test")));
    // The default principal is the same one: its new handle gives way to the cached one.
    EXPECT_EQ(named, local.GetCredentialHandle());
    EXPECT_EQ(USER, U8(local.GetName(named)));
}

TEST_F(KerberosKdcTest, FailuresRaiseTheirKeys)
{
    std::unique_ptr<ICredentials> local(m_factory->GetLocalCredentials());
    std::unique_ptr<ISecurityContext> unknown(
        local->GetSecurityContext(talvik_wstring("nosuch/service@PLENTH.TEST")));
    // Creating the context for an unknown service succeeds. The failure appears only when the
    // first token is requested, so only GetToken is inside RaisedKey.
    EXPECT_EQ("IntegratedSecurityAuthFailed", RaisedKey([&] { unknown->GetToken(); }));
    // Here the client principal is the unknown one, and the error already comes from
    // GetSecurityContext.
    EXPECT_EQ("FailedToAcquireCredentials",
              RaisedKey([&] { local->GetSecurityContext(talvik_wstring("nobody@PLENTH.TEST"),
                                                        talvik_wstring(SERVICE)); }));
    // A token that is no token.
    AutoArrayPtr<unsigned char> junk(4);
    for (uint32_t i = 0; i < 4; ++i)
        junk.Get()[i] = 0x42;
    AutoArrayPtr<unsigned char> answer;
    EXPECT_EQ("IntegratedSecurityAuthFailed",
              RaisedKey([&] { m_factory->GetAuthenticatedCredentials(std::move(junk), answer); }));
}

TEST_F(KerberosKdcTest, UnloadedWhenTheLastUserLeavesAndLoadedAgain)
{
    // This extra reference keeps the library loaded after the credentials in the inner scope are
    // gone.
    m_security.AddRefAPI();
    {
        std::unique_ptr<ICredentials> local(m_factory->GetLocalCredentials());
        EXPECT_EQ(USER, U8(local->GetName()));
    }
    EXPECT_TRUE(m_security.GetGSSAPI()->IsLoaded());
    m_security.ReleaseRefAPI();
    // The factory still exists here, so it alone must not keep the library loaded.
    EXPECT_FALSE(m_security.GetGSSAPI()->IsLoaded());
    // Asking for credentials must load the library again without an explicit AddRefAPI.
    std::unique_ptr<ICredentials> again(m_factory->GetLocalCredentials());
    EXPECT_EQ(USER, U8(again->GetName()));
    EXPECT_TRUE(m_security.GetGSSAPI()->IsLoaded());
}
