// The elliptic-curve signer over the runtime's own auth library: a real
// signature, checked with the public key derived from the credentials.
#include <gtest/gtest.h>

#include <regex>

#include "PeerScript.h"
#include "core/Api.h"
#include "core/auth/ZYLCredentialsProvider.h"
#include "core/auth/signer/ZYLAuthV4Signer.h"
#include "core/http/standard/StandardHttpRequest.h"
#include "core/runtimeauth/RuntimeAuthServices.h"
#include "core/utils/HashingUtils.h"
#include "zyl/auth/credentials.h"
#include "zyl/auth/signing.h"

namespace {

using Zyl::Client::ZYLAuthV4Signer;
using Zyl::Http::HttpMethod;
using Zyl::Http::Standard::StandardHttpRequest;

// The signer and the key derivation further down both read this one constant. The public key can
// only match the signature while both sides use the same access key and secret.
const char kSecret[] = "v4a/secret+key";
const char kToken[] = "v4a-session-token";

// The runtime's auth library signs; the signature verifies over the string to
// sign rebuilt from the canonical request that sigv4.py makes of the request as sent.
TEST(SigV4aOverTheRuntime, HeaderSignatureVerifiesWithTheDerivedKey) {
  Zyl::Internal::RuntimeAuthServices runtime;
  // Registered before InitAPI and cleared only after ShutdownAPI, so the services are in place for
  // the API's whole lifetime. The runtime is a local object, so the pointer must not outlive this
  // function.
  Zyl::SetRuntimeServices(&runtime);
  Zyl::SDKOptions options;
  Zyl::InitAPI(options);
  {
    // The inner block destroys the signer, credentials and requests before ShutdownAPI runs.
    auto creds = std::make_shared<Zyl::Auth::SimpleZYLCredentialsProvider>(
        Zyl::Auth::ZYLCredentials("AKIDV4A", kSecret, kToken));
    ZYLAuthV4Signer signer(creds, "svc", "test-region-1", ZYLAuthV4Signer::PayloadSigningPolicy::AsRequested, true,
                           Zyl::Auth::ZYLSigningAlgorithm::AsymmetricSignatureV4);
    StandardHttpRequest request("https://svc.example/a?b=2&a=1", HttpMethod::GET);
    request.SetHeaderValue("user-agent", "agent/1");
    // With null region and service the signer falls back to its constructor's values, as the
    // checks below expect. The final false asks for no body signing, which over https gives the
    // unsigned marker.
    ASSERT_TRUE(signer.SignRequest(request, nullptr, nullptr, false));
    EXPECT_EQ("UNSIGNED-PAYLOAD", request.GetHeaderValue("x-vrz-content-sha256"));
    EXPECT_EQ("test-region-1", request.GetHeaderValue("x-vrz-region-set"));
    EXPECT_EQ(kToken, request.GetHeaderValue("x-vrz-security-token"));
    std::smatch m;
    const std::string authorization = request.GetHeaderValue("authorization");
    // The credential scope holds date, service and terminator but no region, which travels in its
    // own header. Trailing asterisks are accepted yet stay outside group 3, so only hex digits
    // reach the verification.
    ASSERT_TRUE(std::regex_match(authorization, m,
                                 std::regex("ZYL4-ECDSA-P256-SHA256 Credential=AKIDV4A/(\\d{8})/svc/zyl4_request, "
                                            "SignedHeaders=([a-z0-9;-]+), Signature=([0-9a-f]+)\\**")))
        << authorization;
    EXPECT_EQ(std::string::npos, m[2].str().find("user-agent"));
    const std::string date = request.GetHeaderValue("x-vrz-date");
    // The scope date must be the day part of the timestamp, for example 20260102 out of
    // 20260102T030405Z.
    EXPECT_EQ(m[1].str(), date.substr(0, 8));

    Zyl::Utils::Json::JsonValue headers;
    for (const auto& h : request.GetHeaders()) headers.WithString(h.first, h.second);
    Zyl::Utils::Json::JsonValue desc;
    desc.WithString("method", "GET").WithString("path", "/a").WithString("query", "b=2&a=1")
        .WithObject("headers", headers).WithString("signed_headers", m[2].str())
        .WithString("payload_hash", "UNSIGNED-PAYLOAD").WithString("secret", kSecret).WithString("date", date)
        .WithString("region", "test-region-1").WithString("service", "svc");
    const std::string canonical = sdk_test::RunPeerScript("sigv4.py", desc).View().GetString("canonical_request");
    ASSERT_FALSE(canonical.empty());
    // Four lines joined by newlines: algorithm, timestamp, scope, and the hex SHA-256 of the
    // canonical request. A difference in any byte makes the verification fail.
    const std::string stringToSign =
        "ZYL4-ECDSA-P256-SHA256\n" + date + "\n" + m[1].str() + "/svc/zyl4_request\n" +
        Zyl::Utils::HashingUtils::HexEncode(Zyl::Utils::HashingUtils::CalculateSHA256(canonical));

    zyl_allocator* alloc = zyl_default_allocator();
    zyl_credentials* plain = zyl_credentials_new(alloc, zyl_byte_cursor_from_c_str("AKIDV4A"),
                                                 zyl_byte_cursor_from_c_str(kSecret),
                                                 zyl_byte_cursor_from_c_str(kToken), UINT64_MAX);
    zyl_credentials* ecc = zyl_credentials_new_ecc_from_zyl_credentials(alloc, plain);
    ASSERT_NE(nullptr, ecc);
    // An ECDSA signature can differ from run to run, so it is verified with the public key instead
    // of being compared with a fixed text.
    const std::string signature = m[3].str();
    EXPECT_EQ(0, zyl_validate_v4a_authorization_value(alloc, zyl_credentials_get_ecc_key_pair(ecc),
                                                      zyl_byte_cursor_from_c_str(stringToSign.c_str()),
                                                      zyl_byte_cursor_from_c_str(signature.c_str())));
    // Despite the name, the region is not touched: one extra character after the hash changes the
    // signed text. The same signature must now be rejected, which shows that the zero result above
    // was not given for just any input.
    const std::string otherRegion = stringToSign + "0";
    EXPECT_NE(0, zyl_validate_v4a_authorization_value(alloc, zyl_credentials_get_ecc_key_pair(ecc),
                                                      zyl_byte_cursor_from_c_str(otherRegion.c_str()),
                                                      zyl_byte_cursor_from_c_str(signature.c_str())));
    // The key pair is read from ecc in both validations, so the release has to come after the
    // second one.
    zyl_credentials_release(ecc);
    zyl_credentials_release(plain);

    // Presigning puts the runtime's parameters, signature last, in the query.
    StandardHttpRequest presigned("https://svc.example/obj?x=1", HttpMethod::GET);
    ASSERT_TRUE(signer.PresignRequest(presigned, 900));
    const std::string query = presigned.GetUri().GetQueryString();
    EXPECT_NE(std::string::npos, query.find("X-Vrz-Algorithm=ZYL4-ECDSA-P256-SHA256")) << query;
    EXPECT_NE(std::string::npos, query.find("X-Vrz-Expires=900")) << query;
    EXPECT_NE(std::string::npos, query.find("x=1")) << query;
    // The leading ampersand and the end anchor together prove that the signature is the last
    // parameter and not the only one.
    EXPECT_TRUE(std::regex_search(query, std::regex("&X-Vrz-Signature=[0-9a-f]+$"))) << query;
    EXPECT_FALSE(presigned.HasHeader("authorization"));
  }
  Zyl::ShutdownAPI(options);
  Zyl::SetRuntimeServices(nullptr);
}

}  // namespace
