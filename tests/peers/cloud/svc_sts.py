"""The token service's eight actions for https_fake.py (--service sts).

Requests are query-form POST bodies, or the query of a presigned GET, with
"Version=2011-06-15"; anything else passes on. Replies are the service's XML
documents; a missing or bad parameter answers 400 with an ErrorResponse.

Credentials the fake issues (AssumeRole, AssumeRoleWithSAML,
AssumeRoleWithWebIdentity, GetSessionToken, GetFederationToken) get a new
access key id, secret and session token. With --sigv4-secrets the key and
secret are added to that file (the token under "_tokens"), so later requests signed with them pass the
fake's signature check (also those of other --service modules of the same
fake). A request signed with an issued key must carry its session token
(X-Vrz-Security-Token header, or query parameter when presigned), else it
answers 403 InvalidClientTokenId. GetCallerIdentity names the signer: the
assumed role and session for an issued key, a user of account 123456789012
otherwise. The fake's signature check runs first, so the unsigned actions
(AssumeRoleWithSAML, AssumeRoleWithWebIdentity) need a fake without
--sigv4-secrets.
Without --sigv4-secrets, PLENTH_STS_ISSUED_SECRETS may name another fake's
secrets file that the issued keys join, so a fake that takes unsigned
requests issues keys that the other fake accepts.
With PLENTH_STS_SAML_CERT naming a PEM certificate in the environment,
AssumeRoleWithSAML checks the assertion's signature with `xmlsec1 --verify`
against that certificate (400 InvalidIdentityToken when it fails) and that
the role and principal stand in the assertion (400 IDPRejectedClaim).
"""
import base64
import binascii
import json
import os
import subprocess
import tempfile
import time
import urllib.parse
import uuid

VERSION = "2011-06-15"
ACCOUNT = "123456789012"
XMLNS = "https://tokens.zylcloud.example/doc/2011-06-15/"


def _escape(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


def _element(name, value):
    return "<%s>%s</%s>" % (name, _escape(str(value)), name)


def _reply(action, members, status=200):
    request_id = str(uuid.uuid4())
    body = ('<%sResponse xmlns="%s"><%sResult>%s</%sResult><ResponseMetadata><RequestId>%s</RequestId>'
            "</ResponseMetadata></%sResponse>" % (action, XMLNS, action, "".join(members), action, request_id,
                                                   action))
    return {"status": status, "body": body, "headers": [["Content-Type", "text/xml"],
                                                        ["x-vrzn-request-id", request_id]]}


def _error(status, code, message):
    body = ("<ErrorResponse xmlns=\"%s\"><Error><Type>Sender</Type><Code>%s</Code><Message>%s</Message></Error>"
            "<RequestId>%s</RequestId></ErrorResponse>" % (XMLNS, code, _escape(message), uuid.uuid4()))
    return {"status": status, "body": body, "headers": [["Content-Type", "text/xml"]]}


def _signing_key_id(headers, query):
    """The access key id of the signature, or None for an unsigned request."""
    auth = headers.get("Authorization", "")
    if auth:
        for part in auth.split(" ", 1)[-1].split(", "):
            name, _, value = part.partition("=")
            if name == "Credential":
                return value.split("/")[0]
        return None
    credential = query.get("X-Vrz-Credential")
    return credential.split("/")[0] if credential else None


def _issue(state, identity, duration):
    """New credentials for the identity, registered with the signature check."""
    with state["lock"]:
        state["count"] = state.get("count", 0) + 1
        n = state["count"]
        key_id = "ASIAFAKE%08d" % n
        secret = base64.b64encode(os.urandom(30)).decode()
        token = "FQoFAKE" + base64.b64encode(os.urandom(48)).decode()
        state.setdefault("issued", {})[key_id] = {"token": token, "identity": identity}
        secrets_path = state["args"].sigv4_secrets or os.environ.get("PLENTH_STS_ISSUED_SECRETS")
        if secrets_path:
            with open(secrets_path) as f:
                secrets = json.load(f)
            secrets[key_id] = secret
            secrets.setdefault("_tokens", {})[key_id] = token
            tmp = secrets_path + ".sts.tmp"
            with open(tmp, "w") as f:
                json.dump(secrets, f)
            os.rename(tmp, secrets_path)
    expiration = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(time.time() + duration))
    return ("<Credentials>" + _element("AccessKeyId", key_id) + _element("SecretAccessKey", secret) +
            _element("SessionToken", token) + _element("Expiration", expiration) + "</Credentials>")


def _duration(params, default, low, high):
    """(seconds, None) or (None, error answer)."""
    text = params.get("DurationSeconds")
    if text is None:
        return default, None
    try:
        value = int(text)
    except ValueError:
        return None, _error(400, "ValidationError", "DurationSeconds is not a number: " + text)
    if value < low or value > high:
        return None, _error(400, "ValidationError",
                            "DurationSeconds %d is outside %d to %d" % (value, low, high))
    return value, None


def _missing(params, names):
    for name in names:
        if not params.get(name):
            return _error(400, "MissingParameter", "The request must contain the parameter " + name)
    return None


def _assumed(role_qrn, session):
    role = role_qrn.rsplit("/", 1)[-1] if "/" in role_qrn else role_qrn
    account = role_qrn.split(":")[4] if role_qrn.count(":") >= 5 else ACCOUNT
    qrn = "qrn:zyl:tokens::%s:assumed-role/%s/%s" % (account, role, session)
    role_id = "AROAFAKE%s:%s" % (binascii.crc32(role_qrn.encode()) % 100000000, session)
    return {"qrn": qrn, "id": role_id, "account": account}


def _assumed_role_user(user):
    return "<AssumedRoleUser>" + _element("AssumedRoleId", user["id"]) + _element("Qrn", user["qrn"]) + \
        "</AssumedRoleUser>"


def _policy_size(params):
    size = len(params.get("Policy", "")) + 64 * sum(1 for k in params if k.startswith("Tags.member."))
    return _element("PackedPolicySize", size * 100 // 2048)


def _assume_role(params, state):
    error = _missing(params, ("RoleQrn", "RoleSessionName"))
    duration, bad = _duration(params, 3600, 900, 43200)
    if error or bad:
        return error or bad
    user = _assumed(params["RoleQrn"], params["RoleSessionName"])
    members = [_issue(state, user, duration), _assumed_role_user(user), _policy_size(params)]
    if "SourceIdentity" in params:
        members.append(_element("SourceIdentity", params["SourceIdentity"]))
    return _reply("AssumeRole", members)


def _assume_role_with_saml(params, state):
    error = _missing(params, ("RoleQrn", "PrincipalQrn", "SAMLAssertion"))
    duration, bad = _duration(params, 3600, 900, 43200)
    if error or bad:
        return error or bad
    try:
        assertion = base64.b64decode(params["SAMLAssertion"], validate=True).decode("utf-8")
    except (binascii.Error, UnicodeDecodeError):
        return _error(400, "InvalidIdentityToken", "The SAML assertion is not Base64 text")
    if "<" not in assertion:
        return _error(400, "IDPRejectedClaim", "The SAML assertion holds no document")
    cert = os.environ.get("PLENTH_STS_SAML_CERT")
    if cert:
        if not _signature_verifies(assertion, cert):
            return _error(400, "InvalidIdentityToken", "The SAML assertion signature does not verify")
        if params["RoleQrn"] not in assertion or params["PrincipalQrn"] not in assertion:
            return _error(400, "IDPRejectedClaim", "The role or principal is not in the SAML assertion")
    subject = "saml-user"
    user = _assumed(params["RoleQrn"], subject)
    return _reply("AssumeRoleWithSAML", [
        _issue(state, user, duration), _assumed_role_user(user), _policy_size(params),
        _element("Subject", subject), _element("SubjectType", "persistent"),
        _element("Issuer", "https://idp.example/saml"), _element("Audience", "https://signin.zylcloud.example/saml"),
        _element("NameQualifier", base64.b64encode(b"idp-qualifier").decode())])


def _signature_verifies(assertion, cert):
    with tempfile.NamedTemporaryFile("w", suffix=".xml") as f:
        f.write(assertion)
        f.flush()
        done = subprocess.run(["xmlsec1", "--verify", "--pubkey-cert-pem", cert, "--id-attr:ID",
                               "urn:oasis:names:tc:SAML:2.0:protocol:Response", f.name],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return done.returncode == 0


def _assume_role_with_web_identity(params, state):
    error = _missing(params, ("RoleQrn", "RoleSessionName", "WebIdentityToken"))
    duration, bad = _duration(params, 3600, 900, 43200)
    if error or bad:
        return error or bad
    user = _assumed(params["RoleQrn"], params["RoleSessionName"])
    return _reply("AssumeRoleWithWebIdentity", [
        _issue(state, user, duration), _element("SubjectFromWebIdentityToken", "web-subject"),
        _assumed_role_user(user), _policy_size(params), _element("Provider", params.get("ProviderId", "idp.example")),
        _element("Audience", "client.example")])


def _decode_authorization_message(params, state):
    error = _missing(params, ("EncodedMessage",))
    if error:
        return error
    try:
        decoded = base64.b64decode(params["EncodedMessage"], validate=True).decode("utf-8")
    except (binascii.Error, UnicodeDecodeError):
        return _error(400, "InvalidAuthorizationMessageException", "The message is not an encoded message")
    return _reply("DecodeAuthorizationMessage", [_element("DecodedMessage", decoded)])


def _get_access_key_info(params, state):
    error = _missing(params, ("AccessKeyId",))
    if error:
        return error
    with state["lock"]:
        issued = state.get("issued", {}).get(params["AccessKeyId"])
    account = issued["identity"]["account"] if issued else ACCOUNT
    return _reply("GetAccessKeyInfo", [_element("Account", account)])


def _get_caller_identity(params, state, key_id):
    with state["lock"]:
        issued = state.get("issued", {}).get(key_id)
    if issued:
        user = issued["identity"]
        members = [_element("UserId", user["id"]), _element("Account", user["account"]), _element("Qrn", user["qrn"])]
    else:
        members = [_element("UserId", key_id or "anonymous"), _element("Account", ACCOUNT),
                   _element("Qrn", "qrn:zyl:access::%s:user/%s" % (ACCOUNT, key_id or "anonymous"))]
    return _reply("GetCallerIdentity", members)


def _get_federation_token(params, state):
    error = _missing(params, ("Name",))
    duration, bad = _duration(params, 43200, 900, 129600)
    if error or bad:
        return error or bad
    name = params["Name"]
    user = {"qrn": "qrn:zyl:tokens::%s:federated-user/%s" % (ACCOUNT, name), "id": "%s:%s" % (ACCOUNT, name),
            "account": ACCOUNT}
    return _reply("GetFederationToken", [
        _issue(state, user, duration),
        "<FederatedUser>" + _element("FederatedUserId", user["id"]) + _element("Qrn", user["qrn"]) +
        "</FederatedUser>", _policy_size(params)])


def _get_session_token(params, state, key_id):
    duration, bad = _duration(params, 43200, 900, 129600)
    if bad:
        return bad
    user = {"qrn": "qrn:zyl:access::%s:user/%s" % (ACCOUNT, key_id), "id": key_id or "anonymous",
            "account": ACCOUNT}
    return _reply("GetSessionToken", [_issue(state, user, duration)])


SIGNED_ONLY = {"DecodeAuthorizationMessage", "GetAccessKeyInfo", "GetCallerIdentity", "GetFederationToken",
               "GetSessionToken", "AssumeRole"}


def answer(method, path, query_text, headers, body, state):
    query = dict(urllib.parse.parse_qsl(query_text, keep_blank_values=True))
    if method == "POST" and headers.get("Content-Type", "").startswith("application/x-www-form-urlencoded"):
        params = dict(urllib.parse.parse_qsl(body.decode("utf-8", "replace"), keep_blank_values=True))
    elif method == "GET" and "Action" in query:
        params = query
    else:
        return None
    if params.get("Version") != VERSION:
        return None
    action = params.get("Action", "")
    key_id = _signing_key_id(headers, query)
    if action in SIGNED_ONLY and key_id is None:
        return _error(403, "MissingAuthenticationToken", "Request is missing Authentication Token")
    with state["lock"]:
        issued = state.get("issued", {}).get(key_id)
    if issued:
        sent = headers.get("X-Vrz-Security-Token") or query.get("X-Vrz-Security-Token")
        if sent != issued["token"]:
            return _error(403, "InvalidClientTokenId", "The security token included in the request is invalid")
    if action == "AssumeRole":
        return _assume_role(params, state)
    if action == "AssumeRoleWithSAML":
        return _assume_role_with_saml(params, state)
    if action == "AssumeRoleWithWebIdentity":
        return _assume_role_with_web_identity(params, state)
    if action == "DecodeAuthorizationMessage":
        return _decode_authorization_message(params, state)
    if action == "GetAccessKeyInfo":
        return _get_access_key_info(params, state)
    if action == "GetCallerIdentity":
        return _get_caller_identity(params, state, key_id)
    if action == "GetFederationToken":
        return _get_federation_token(params, state)
    if action == "GetSessionToken":
        return _get_session_token(params, state, key_id)
    return _error(400, "InvalidAction", "Could not find operation " + action + " for version " + VERSION)
