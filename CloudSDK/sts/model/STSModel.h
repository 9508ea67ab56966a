// The token service's model: the six records, the eight results read from
// the XML replies and the eight requests written in query form. Each class's
// members are listed once below; STSModel.cpp makes their tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/ModelCore.h"
#include "sts/STSRequest.h"

namespace Zyl {
namespace STS {
namespace Model {

// Version "2011-06-15", log tag "Zyl::STS::Model::", ResponseMetadata below.
extern const ::Zyl::Model::ServiceModel SERVICE_MODEL;

// ---- Records ----------------------------------------------------------------
#define ZYL_STS_ASSUMED_ROLE_USER_MEMBERS(X)                                  \
  X(String, std::string, AssumedRoleId, nullptr, ZYL_MODEL_NESTED_NONE)       \
  X(String, std::string, Qrn, nullptr, ZYL_MODEL_NESTED_NONE)
// Declares the class from its member list; STSModel.cpp expands the same list again for the table,
// so the two cannot drift apart. Each row gives the member's kind, its C++ type, its name, the
// element name for lists (nullptr for other kinds, "member" for the lists below) and the nested
// record, if it has one. The kind and the C++ type must agree, as in Int32 with int32_t. Records
// stand before the results and requests because those use them as member types: AssumeRoleResult
// holds an AssumedRoleUser by value, which needs the complete class.
ZYL_MODEL_RECORD(AssumedRoleUser, ZYL_STS_ASSUMED_ROLE_USER_MEMBERS)

#define ZYL_STS_CREDENTIALS_MEMBERS(X)                                        \
  X(String, std::string, AccessKeyId, nullptr, ZYL_MODEL_NESTED_NONE)         \
  X(String, std::string, SecretAccessKey, nullptr, ZYL_MODEL_NESTED_NONE)     \
  X(String, std::string, SessionToken, nullptr, ZYL_MODEL_NESTED_NONE)        \
  X(Timestamp, Utils::DateTime, Expiration, nullptr, ZYL_MODEL_NESTED_NONE)
ZYL_MODEL_RECORD(Credentials, ZYL_STS_CREDENTIALS_MEMBERS)

#define ZYL_STS_FEDERATED_USER_MEMBERS(X)                                     \
  X(String, std::string, FederatedUserId, nullptr, ZYL_MODEL_NESTED_NONE)     \
  X(String, std::string, Qrn, nullptr, ZYL_MODEL_NESTED_NONE)
ZYL_MODEL_RECORD(FederatedUser, ZYL_STS_FEDERATED_USER_MEMBERS)

// The only member written in lower case on the wire.
#define ZYL_STS_POLICY_DESCRIPTOR_TYPE_MEMBERS(X) X(String, std::string, qrn, nullptr, ZYL_MODEL_NESTED_NONE)
ZYL_MODEL_RECORD(PolicyDescriptorType, ZYL_STS_POLICY_DESCRIPTOR_TYPE_MEMBERS)

#define ZYL_STS_RESPONSE_METADATA_MEMBERS(X) X(String, std::string, RequestId, nullptr, ZYL_MODEL_NESTED_NONE)
ZYL_MODEL_RECORD(ResponseMetadata, ZYL_STS_RESPONSE_METADATA_MEMBERS)

#define ZYL_STS_TAG_MEMBERS(X)                                                \
  X(String, std::string, Key, nullptr, ZYL_MODEL_NESTED_NONE)                 \
  X(String, std::string, Value, nullptr, ZYL_MODEL_NESTED_NONE)
ZYL_MODEL_RECORD(Tag, ZYL_STS_TAG_MEMBERS)

// ---- Results, each followed by its ResponseMetadata -------------------------
#define ZYL_STS_ASSUME_ROLE_RESULT_MEMBERS(X)                                                         \
  X(Record, Credentials, Credentials, nullptr, ZYL_MODEL_NESTED_RECORD(Credentials))                  \
  X(Record, AssumedRoleUser, AssumedRoleUser, nullptr, ZYL_MODEL_NESTED_RECORD(AssumedRoleUser))      \
  X(Int32, int32_t, PackedPolicySize, nullptr, ZYL_MODEL_NESTED_NONE)                                 \
  X(String, std::string, SourceIdentity, nullptr, ZYL_MODEL_NESTED_NONE)
ZYL_MODEL_RESULT(AssumeRoleResult, ZYL_STS_ASSUME_ROLE_RESULT_MEMBERS)

#define ZYL_STS_ASSUME_ROLE_WITH_SAML_RESULT_MEMBERS(X)                                               \
  X(Record, Credentials, Credentials, nullptr, ZYL_MODEL_NESTED_RECORD(Credentials))                  \
  X(Record, AssumedRoleUser, AssumedRoleUser, nullptr, ZYL_MODEL_NESTED_RECORD(AssumedRoleUser))      \
  X(Int32, int32_t, PackedPolicySize, nullptr, ZYL_MODEL_NESTED_NONE)                                 \
  X(String, std::string, Subject, nullptr, ZYL_MODEL_NESTED_NONE)                                     \
  X(String, std::string, SubjectType, nullptr, ZYL_MODEL_NESTED_NONE)                                 \
  X(String, std::string, Issuer, nullptr, ZYL_MODEL_NESTED_NONE)                                      \
  X(String, std::string, Audience, nullptr, ZYL_MODEL_NESTED_NONE)                                    \
  X(String, std::string, NameQualifier, nullptr, ZYL_MODEL_NESTED_NONE)                               \
  X(String, std::string, SourceIdentity, nullptr, ZYL_MODEL_NESTED_NONE)
ZYL_MODEL_RESULT(AssumeRoleWithSAMLResult, ZYL_STS_ASSUME_ROLE_WITH_SAML_RESULT_MEMBERS)

#define ZYL_STS_ASSUME_ROLE_WITH_WEB_IDENTITY_RESULT_MEMBERS(X)                                       \
  X(Record, Credentials, Credentials, nullptr, ZYL_MODEL_NESTED_RECORD(Credentials))                  \
  X(String, std::string, SubjectFromWebIdentityToken, nullptr, ZYL_MODEL_NESTED_NONE)                 \
  X(Record, AssumedRoleUser, AssumedRoleUser, nullptr, ZYL_MODEL_NESTED_RECORD(AssumedRoleUser))      \
  X(Int32, int32_t, PackedPolicySize, nullptr, ZYL_MODEL_NESTED_NONE)                                 \
  X(String, std::string, Provider, nullptr, ZYL_MODEL_NESTED_NONE)                                    \
  X(String, std::string, Audience, nullptr, ZYL_MODEL_NESTED_NONE)                                    \
  X(String, std::string, SourceIdentity, nullptr, ZYL_MODEL_NESTED_NONE)
ZYL_MODEL_RESULT(AssumeRoleWithWebIdentityResult, ZYL_STS_ASSUME_ROLE_WITH_WEB_IDENTITY_RESULT_MEMBERS)

#define ZYL_STS_DECODE_AUTHORIZATION_MESSAGE_RESULT_MEMBERS(X) \
  X(String, std::string, DecodedMessage, nullptr, ZYL_MODEL_NESTED_NONE)
ZYL_MODEL_RESULT(DecodeAuthorizationMessageResult, ZYL_STS_DECODE_AUTHORIZATION_MESSAGE_RESULT_MEMBERS)

#define ZYL_STS_GET_ACCESS_KEY_INFO_RESULT_MEMBERS(X) X(String, std::string, Account, nullptr, ZYL_MODEL_NESTED_NONE)
ZYL_MODEL_RESULT(GetAccessKeyInfoResult, ZYL_STS_GET_ACCESS_KEY_INFO_RESULT_MEMBERS)

#define ZYL_STS_GET_CALLER_IDENTITY_RESULT_MEMBERS(X)                         \
  X(String, std::string, UserId, nullptr, ZYL_MODEL_NESTED_NONE)              \
  X(String, std::string, Account, nullptr, ZYL_MODEL_NESTED_NONE)             \
  X(String, std::string, Qrn, nullptr, ZYL_MODEL_NESTED_NONE)
ZYL_MODEL_RESULT(GetCallerIdentityResult, ZYL_STS_GET_CALLER_IDENTITY_RESULT_MEMBERS)

#define ZYL_STS_GET_FEDERATION_TOKEN_RESULT_MEMBERS(X)                                                \
  X(Record, Credentials, Credentials, nullptr, ZYL_MODEL_NESTED_RECORD(Credentials))                  \
  X(Record, FederatedUser, FederatedUser, nullptr, ZYL_MODEL_NESTED_RECORD(FederatedUser))            \
  X(Int32, int32_t, PackedPolicySize, nullptr, ZYL_MODEL_NESTED_NONE)
ZYL_MODEL_RESULT(GetFederationTokenResult, ZYL_STS_GET_FEDERATION_TOKEN_RESULT_MEMBERS)

#define ZYL_STS_GET_SESSION_TOKEN_RESULT_MEMBERS(X) \
  X(Record, Credentials, Credentials, nullptr, ZYL_MODEL_NESTED_RECORD(Credentials))
ZYL_MODEL_RESULT(GetSessionTokenResult, ZYL_STS_GET_SESSION_TOKEN_RESULT_MEMBERS)

// ---- Requests, members in the order they are written ------------------------
#define ZYL_STS_POLICY_QRNS(X)                                                                        \
  X(RecordList, std::vector<PolicyDescriptorType>, PolicyQrns, "member",                              \
    ZYL_MODEL_NESTED_RECORD(PolicyDescriptorType))
#define ZYL_STS_TAGS(X) X(RecordList, std::vector<Tag>, Tags, "member", ZYL_MODEL_NESTED_RECORD(Tag))

#define ZYL_STS_ASSUME_ROLE_REQUEST_MEMBERS(X)                                                        \
  X(String, std::string, RoleQrn, nullptr, ZYL_MODEL_NESTED_NONE)                                     \
  X(String, std::string, RoleSessionName, nullptr, ZYL_MODEL_NESTED_NONE)                             \
  ZYL_STS_POLICY_QRNS(X)                                                                              \
  X(String, std::string, Policy, nullptr, ZYL_MODEL_NESTED_NONE)                                      \
  X(Int32, int32_t, DurationSeconds, nullptr, ZYL_MODEL_NESTED_NONE)                                  \
  ZYL_STS_TAGS(X)                                                                                     \
  X(StringList, std::vector<std::string>, TransitiveTagKeys, "member", ZYL_MODEL_NESTED_NONE)         \
  X(String, std::string, ExternalId, nullptr, ZYL_MODEL_NESTED_NONE)                                  \
  X(String, std::string, SerialNumber, nullptr, ZYL_MODEL_NESTED_NONE)                                \
  X(String, std::string, TokenCode, nullptr, ZYL_MODEL_NESTED_NONE)                                   \
  X(String, std::string, SourceIdentity, nullptr, ZYL_MODEL_NESTED_NONE)
ZYL_MODEL_REQUEST(AssumeRoleRequest, ::Zyl::STS::STSRequest, "AssumeRole", ZYL_STS_ASSUME_ROLE_REQUEST_MEMBERS)

#define ZYL_STS_ASSUME_ROLE_WITH_SAML_REQUEST_MEMBERS(X)                                              \
  X(String, std::string, RoleQrn, nullptr, ZYL_MODEL_NESTED_NONE)                                     \
  X(String, std::string, PrincipalQrn, nullptr, ZYL_MODEL_NESTED_NONE)                                \
  X(String, std::string, SAMLAssertion, nullptr, ZYL_MODEL_NESTED_NONE)                               \
  ZYL_STS_POLICY_QRNS(X)                                                                              \
  X(String, std::string, Policy, nullptr, ZYL_MODEL_NESTED_NONE)                                      \
  X(Int32, int32_t, DurationSeconds, nullptr, ZYL_MODEL_NESTED_NONE)
ZYL_MODEL_REQUEST(AssumeRoleWithSAMLRequest, ::Zyl::STS::STSRequest, "AssumeRoleWithSAML",
                  ZYL_STS_ASSUME_ROLE_WITH_SAML_REQUEST_MEMBERS)

#define ZYL_STS_ASSUME_ROLE_WITH_WEB_IDENTITY_REQUEST_MEMBERS(X)                                      \
  X(String, std::string, RoleQrn, nullptr, ZYL_MODEL_NESTED_NONE)                                     \
  X(String, std::string, RoleSessionName, nullptr, ZYL_MODEL_NESTED_NONE)                             \
  X(String, std::string, WebIdentityToken, nullptr, ZYL_MODEL_NESTED_NONE)                            \
  X(String, std::string, ProviderId, nullptr, ZYL_MODEL_NESTED_NONE)                                  \
  ZYL_STS_POLICY_QRNS(X)                                                                              \
  X(String, std::string, Policy, nullptr, ZYL_MODEL_NESTED_NONE)                                      \
  X(Int32, int32_t, DurationSeconds, nullptr, ZYL_MODEL_NESTED_NONE)
ZYL_MODEL_REQUEST(AssumeRoleWithWebIdentityRequest, ::Zyl::STS::STSRequest, "AssumeRoleWithWebIdentity",
                  ZYL_STS_ASSUME_ROLE_WITH_WEB_IDENTITY_REQUEST_MEMBERS)

#define ZYL_STS_DECODE_AUTHORIZATION_MESSAGE_REQUEST_MEMBERS(X) \
  X(String, std::string, EncodedMessage, nullptr, ZYL_MODEL_NESTED_NONE)
ZYL_MODEL_REQUEST(DecodeAuthorizationMessageRequest, ::Zyl::STS::STSRequest, "DecodeAuthorizationMessage",
                  ZYL_STS_DECODE_AUTHORIZATION_MESSAGE_REQUEST_MEMBERS)

#define ZYL_STS_GET_ACCESS_KEY_INFO_REQUEST_MEMBERS(X) \
  X(String, std::string, AccessKeyId, nullptr, ZYL_MODEL_NESTED_NONE)
ZYL_MODEL_REQUEST(GetAccessKeyInfoRequest, ::Zyl::STS::STSRequest, "GetAccessKeyInfo",
                  ZYL_STS_GET_ACCESS_KEY_INFO_REQUEST_MEMBERS)

ZYL_MODEL_REQUEST(GetCallerIdentityRequest, ::Zyl::STS::STSRequest, "GetCallerIdentity", ZYL_MODEL_NO_MEMBERS)

#define ZYL_STS_GET_FEDERATION_TOKEN_REQUEST_MEMBERS(X)                                               \
  X(String, std::string, Name, nullptr, ZYL_MODEL_NESTED_NONE)                                        \
  X(String, std::string, Policy, nullptr, ZYL_MODEL_NESTED_NONE)                                      \
  ZYL_STS_POLICY_QRNS(X)                                                                              \
  X(Int32, int32_t, DurationSeconds, nullptr, ZYL_MODEL_NESTED_NONE)                                  \
  ZYL_STS_TAGS(X)
ZYL_MODEL_REQUEST(GetFederationTokenRequest, ::Zyl::STS::STSRequest, "GetFederationToken",
                  ZYL_STS_GET_FEDERATION_TOKEN_REQUEST_MEMBERS)

#define ZYL_STS_GET_SESSION_TOKEN_REQUEST_MEMBERS(X)                                                  \
  X(Int32, int32_t, DurationSeconds, nullptr, ZYL_MODEL_NESTED_NONE)                                  \
  X(String, std::string, SerialNumber, nullptr, ZYL_MODEL_NESTED_NONE)                                \
  X(String, std::string, TokenCode, nullptr, ZYL_MODEL_NESTED_NONE)
ZYL_MODEL_REQUEST(GetSessionTokenRequest, ::Zyl::STS::STSRequest, "GetSessionToken",
                  ZYL_STS_GET_SESSION_TOKEN_REQUEST_MEMBERS)

}  // namespace Model
}  // namespace STS
}  // namespace Zyl

// The family's classes in one list: its tables, its tests and its fuzzing
// come from these rows.
#define ZYL_STS_RECORDS(X)                                              \
  X(AssumedRoleUser, ZYL_STS_ASSUMED_ROLE_USER_MEMBERS)                 \
  X(Credentials, ZYL_STS_CREDENTIALS_MEMBERS)                           \
  X(FederatedUser, ZYL_STS_FEDERATED_USER_MEMBERS)                      \
  X(PolicyDescriptorType, ZYL_STS_POLICY_DESCRIPTOR_TYPE_MEMBERS)       \
  X(ResponseMetadata, ZYL_STS_RESPONSE_METADATA_MEMBERS)                \
  X(Tag, ZYL_STS_TAG_MEMBERS)

// Operation, its request's and its result's member lists, alphabetically.
#define ZYL_STS_OPERATIONS(X)                                                                          \
  X(AssumeRole, ZYL_STS_ASSUME_ROLE_REQUEST_MEMBERS, ZYL_STS_ASSUME_ROLE_RESULT_MEMBERS)               \
  X(AssumeRoleWithSAML, ZYL_STS_ASSUME_ROLE_WITH_SAML_REQUEST_MEMBERS,                                 \
    ZYL_STS_ASSUME_ROLE_WITH_SAML_RESULT_MEMBERS)                                                      \
  X(AssumeRoleWithWebIdentity, ZYL_STS_ASSUME_ROLE_WITH_WEB_IDENTITY_REQUEST_MEMBERS,                  \
    ZYL_STS_ASSUME_ROLE_WITH_WEB_IDENTITY_RESULT_MEMBERS)                                              \
  X(DecodeAuthorizationMessage, ZYL_STS_DECODE_AUTHORIZATION_MESSAGE_REQUEST_MEMBERS,                  \
    ZYL_STS_DECODE_AUTHORIZATION_MESSAGE_RESULT_MEMBERS)                                               \
  X(GetAccessKeyInfo, ZYL_STS_GET_ACCESS_KEY_INFO_REQUEST_MEMBERS, ZYL_STS_GET_ACCESS_KEY_INFO_RESULT_MEMBERS) \
  X(GetCallerIdentity, ZYL_MODEL_NO_MEMBERS, ZYL_STS_GET_CALLER_IDENTITY_RESULT_MEMBERS)               \
  X(GetFederationToken, ZYL_STS_GET_FEDERATION_TOKEN_REQUEST_MEMBERS,                                  \
    ZYL_STS_GET_FEDERATION_TOKEN_RESULT_MEMBERS)                                                       \
  X(GetSessionToken, ZYL_STS_GET_SESSION_TOKEN_REQUEST_MEMBERS, ZYL_STS_GET_SESSION_TOKEN_RESULT_MEMBERS)
