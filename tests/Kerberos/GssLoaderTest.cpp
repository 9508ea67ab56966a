// The GSS-API loader and the parts of the security classes that need no KDC.
#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

#include "Security/GSSAPIWrapper.h"
#include "Security/TalvikCredentials.h"
#include "Security/TalvikSecurity.h"
#include "Security/TalvikSecurityContext.h"
#include "FileTestUtil.h"
#include "SupportException.h"

using namespace Talvik::Support;

namespace {

std::string U8(const talvik_wstring& in_text) { return in_text.GetAsAnsiString(ENC_UTF_8); }

bool SystemLibraryPresent()
{
    void* library = dlopen("libgssapi_krb5.so.2", RTLD_NOW);
    if (library)
        dlclose(library);
    return library != nullptr;
}

// Key and parameters of the error the call raises.
template <typename Call>
std::pair<std::string, std::vector<std::string>> Raised(Call in_call)
{
    try {
        in_call();
    } catch (const ErrorException& e) {
        std::vector<std::string> params;
        for (const talvik_wstring& p : e.GetMessageParams())
            params.push_back(U8(p));
        return {U8(e.GetMessageKeyOrText()), params};
    }
    return {"", {}};
}

}  // namespace

TEST(GssLoaderTest, MissingLibraryFailsAtFirstUseNamingTheLastCandidate)
{
    GSSAPIWrapper wrapper({"libplenth-no-gss-1.so", "libplenth-no-gss-2.so"});
    EXPECT_FALSE(wrapper.IsLoaded());  // nothing opened at construction
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto raised = Raised([&] { wrapper.CheckDelayLoad(); });
        EXPECT_EQ("GSSAPILoadFailed", raised.first);
        EXPECT_EQ(std::vector<std::string>{"libplenth-no-gss-2.so"}, raised.second);
        EXPECT_FALSE(wrapper.IsLoaded());
    }
    OM_uint32 minor = 0;
    gss_name_t name = GSS_C_NO_NAME;
    EXPECT_EQ("GSSAPILoadFailed", Raised([&] { wrapper.gss_release_name(&minor, &name); }).first);
    // The status text still carries the numbers.
    EXPECT_EQ("Routine Error: \nError retrieving GSS error message.\nMajor: 851968 Minor: 0",
              U8(wrapper.GetErrorMessage(GSS_S_FAILURE, 0)));
}

TEST(GssLoaderTest, LibraryWithoutTheEntryPointsIsRefused)
{
    GSSAPIWrapper wrapper({"libc.so.6"});
    auto raised = Raised([&] { wrapper.CheckDelayLoad(); });
    EXPECT_EQ("GSSAPILoadFailed", raised.first);
    EXPECT_EQ(std::vector<std::string>{"libc.so.6"}, raised.second);
}

TEST(GssLoaderTest, LaterCandidateLoadsAndStatusTextReadsTheLibrary)
{
    if (!SystemLibraryPresent())
        GTEST_SKIP() << "libgssapi_krb5.so.2 is not installed for this architecture";
    GSSAPIWrapper wrapper({"libplenth-no-gss.so", "libgssapi_krb5.so.2"});
    wrapper.CheckDelayLoad();
    EXPECT_TRUE(wrapper.IsLoaded());
    std::string text = U8(wrapper.GetErrorMessage(GSS_S_FAILURE, 0));
    EXPECT_EQ(0u, text.rfind("Routine Error: \n", 0)) << text;
    EXPECT_NE(std::string::npos, text.find("\nMajor: 851968 Minor: 0")) << text;
    EXPECT_GT(text.size(), std::string("Routine Error: \n\nMajor: 851968 Minor: 0").size());
    // Calling error and supplementary bits each open a section.
    text = U8(wrapper.GetErrorMessage((1u << 24) | GSS_S_CONTINUE_NEEDED, 0));
    EXPECT_EQ(0u, text.rfind("Calling Error: \n", 0)) << text;
    EXPECT_NE(std::string::npos, text.find("\nSupplementary Info: \n")) << text;

    wrapper.Unload();
    EXPECT_FALSE(wrapper.IsLoaded());
    OM_uint32 minor = 0;
    gss_name_t name = GSS_C_NO_NAME;
    const char* target = "plenth/localhost@PLENTH.TEST";
    gss_buffer_desc buffer = {strlen(target), const_cast<char*>(target)};
    EXPECT_EQ(GSS_S_COMPLETE, wrapper.gss_import_name(&minor, &buffer, GSS_C_NO_OID, &name));
    EXPECT_TRUE(wrapper.IsLoaded());  // reopened by the call
    wrapper.gss_release_name(&minor, &name);
}

TEST(GssLoaderTest, LastReleaseUnloadsTheLibrary)
{
    if (!SystemLibraryPresent())
        GTEST_SKIP() << "libgssapi_krb5.so.2 is not installed for this architecture";
    TalvikSecurity security(new GSSAPIWrapper({"libgssapi_krb5.so.2"}));
    security.AddRefAPI();
    security.AddRefAPI();
    security.GetGSSAPI()->CheckDelayLoad();
    security.ReleaseRefAPI();
    EXPECT_TRUE(security.GetGSSAPI()->IsLoaded());
    security.ReleaseRefAPI();
    EXPECT_FALSE(security.GetGSSAPI()->IsLoaded());
    security.GetGSSAPI()->CheckDelayLoad();
    EXPECT_TRUE(security.GetGSSAPI()->IsLoaded());
}

TEST(GssLoaderTest, RequestFlagsBeforeTheExchange)
{
    if (!SystemLibraryPresent())
        GTEST_SKIP() << "libgssapi_krb5.so.2 is not installed for this architecture";
    GSSAPIWrapper wrapper({"libgssapi_krb5.so.2"});
    TalvikSecurityContext context(nullptr, &wrapper, GSS_C_NO_CREDENTIAL,
                                  talvik_wstring("plenth/localhost@PLENTH.TEST"));
    EXPECT_EQ(0u, context.GetRequestFlags());
    context.SetRequestMutualAuthentication(true);
    EXPECT_EQ(GSS_C_MUTUAL_FLAG, context.GetRequestFlags());
    context.SetRequestDelegation(true);
    EXPECT_EQ(3u, context.GetRequestFlags());
    EXPECT_TRUE(context.GetRequestMutualAuthentication());
    EXPECT_TRUE(context.GetRequestDelegation());
}

TEST(GssLoaderTest, AuthenticatedCredentialsCannotAct)
{
    GSSAPIWrapper wrapper({"libplenth-no-gss.so"});
    TalvikAuthenticatedCredentials peer(nullptr, &wrapper, GSS_C_NO_CONTEXT);
    struct Action : ICredentials::PrivilegedAction {
        void* Run() override { return this; }
    } action;
    auto raised = Raised([&] { peer.GetSecurityContext(talvik_wstring("x")); });
    EXPECT_EQ("InvalidOperation", raised.first);
    ASSERT_EQ(3u, raised.second.size());
    EXPECT_EQ("TalvikAuthenticatedCredentials::GetSecurityContext", raised.second[0]);
    EXPECT_EQ("TalvikAuthenticatedCredentials::ExecuteAs",
              Raised([&] { peer.ExecuteAs(action); }).second.at(0));
    EXPECT_EQ("TalvikAuthenticatedCredentials::GetCredentialHandle",
              Raised([&] { peer.GetCredentialHandle(); }).second.at(0));
    EXPECT_EQ("InvalidOperation",
              Raised([&] { peer.GetSecurityContext(talvik_wstring("a"), talvik_wstring("b")); })
                  .first);

    TalvikLocalCredentials local(nullptr, &wrapper, false);
    EXPECT_EQ(&action, local.ExecuteAs(action));
    // Without a library the first credential call names it.
    EXPECT_EQ("GSSAPILoadFailed", Raised([&] { local.GetName(); }).first);
}

TEST(GssLoaderTest, FirstStepLogsItsOwnEntrance)
{
    if (!SystemLibraryPresent())
        GTEST_SKIP() << "libgssapi_krb5.so.2 is not installed for this architecture";
    // No realm and no credential cache: the step fails at once, after its entrance.
    const std::string dir = ::testing::TempDir();
    setenv("KRB5_CONFIG", (dir + "/plenth-no-krb5.conf").c_str(), 1);
    setenv("KRB5CCNAME", ("FILE:" + dir + "/plenth-no-ccache").c_str(), 1);
    GSSAPIWrapper wrapper({"libgssapi_krb5.so.2"});
    filetest::RecordingLogger logger;
    TalvikSecurityContext context(&logger, &wrapper, GSS_C_NO_CREDENTIAL,
                                  talvik_wstring("plenth/localhost@PLENTH.TEST"));
    logger.lines.clear();
    Raised([&] { context.GetToken(); });
    const std::vector<std::string> entrances = logger.Of("ENTRANCE");
    ASSERT_FALSE(entrances.empty());
    EXPECT_EQ("ENTRANCE GetToken", entrances.front());
    unsetenv("KRB5_CONFIG");
    unsetenv("KRB5CCNAME");
}
