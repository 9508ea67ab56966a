"""Identity-provider exchanges for https_fake.py (--service idp).

The fake plays the sign-in pages and endpoints the driver's plug-ins talk to.
Its settings are a JSON file named by PLENTH_IDP_CONFIG, read again at every
request so a test may rewrite it between logins:
  {"user": "...", "password": "...", "assertion": "<Base64 SAML response>",
   "adfs_action": "path" | "full" | "none"}
The assertion comes from saml_make.py (signed with xmlsec1).

AD FS: GET /adfs/ls/IdpInitiatedSignOn.aspx sets a new session cookie and
shows the sign-in form; its action is a path under /adfs/ls/ whose query
holds "&amp;", a full address of another host, or absent. A POST to
/adfs/ls/... answers the page with the SAMLResponse input when it carries the
cookie, UserName, Password and AuthMethod=FormsAuthentication; otherwise it
shows the form again (200), as AD FS does after a wrong password.
Okta: POST /api/v1/authn takes JSON {"username", "password"} (Accept and
Content-Type JSON, Cache-Control no-cache, else 400). The right pair answers
{"status": <"okta_status", default "SUCCESS">, "sessionToken": <new token>}
("okta_status" "MFA_REQUIRED" gives no token), a wrong one 401 with Okta's
error JSON, and "okta_authn_body" replaces the answer's body. GET
/home/<"app_name">/<"app_id">?onetimetoken=T answers the page with the
SAMLResponse input for a token it issued (each once), "+" and "=" of the
assertion written "&#x2b;" and "&#x3d;" (and "okta_amp" puts "&amp;" in it);
any other token gets the sign-in page without it, another application 404.
Azure AD: POST /<tenant>/oauth2/token with the password grant for a SAML 2.0
token ("azure_tenant", "client_id", "client_secret", user and password; the
resource must equal the client id) answers {"access_token": ...}: the signed
response without its XML declaration, newlines appended until its length
modulo 3 is "azure_mod" (default 0), Base64url-coded with the "=" fill
dropped, or written "&#x3d;" when "azure_fill" is "entity". Anything else is
401 with Azure's error JSON; "azure_body" replaces a good answer's body.
PingFederate: GET /idp/startSSO.ping?PartnerSpId=<"ping_spid", default
"urn:orvane:webservices"> sets a session cookie and shows the login form
("ping_form": "standard" with id "username", "email" with e-mail-named text
inputs, "duplicate" with two password inputs); its action names another
path. A POST to the start URL with the cookie, the user in "ping_user_field"
(default "pf.username") and the password in "pf.pass" answers the SAMLResponse
page, anything else the form again.
Browser SAML: GET /browser/saml?listen=P answers an auto-submitting form that
posts the assertion as SAMLResponse (and a RelayState) to
http://localhost:P/plenth/; "browser_wrap" breaks the assertion into lines of
76 characters ended by CR LF, "browser_omit" leaves the SAMLResponse out.
Browser Azure AD: a POST to /<tenant>/oauth2/token with the authorization
code grant answers the token as the password grant does ("azure_mod",
"azure_fill", "azure_body") when the seven fields are client_id and resource
"client_id", code "azure_code", the grant, a redirect URI
http://localhost:<port>/plenth/, the SAML 2.0 token type and scope openid,
each once; else 400 with Azure's error JSON.
Requests the fake does not know pass on (404 from https_fake.py).
"""
import base64
import json
import os
import secrets
import urllib.parse

ADFS_SIGN_ON = "/adfs/ls/IdpInitiatedSignOn.aspx"
ADFS_COOKIE = "MSISSamlRequest"
HTML = [("Content-Type", "text/html; charset=utf-8")]


def _config():
    path = os.environ.get("PLENTH_IDP_CONFIG")
    if not path:
        return {}
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def _cookie(headers, name):
    for line in headers.get_all("Cookie") or []:
        for part in line.split(";"):
            key, _, value = part.strip().partition("=")
            if key == name:
                return value
    return None


def _saml_page(assertion):
    return ('<html><body><form method="POST" name="hiddenform" action="https://signin.example/saml">\n'
            '<input type="hidden" name="SAMLResponse" value="%s" />\n'
            '<noscript><input type="submit" value="Continue" /></noscript></form></body></html>' % assertion)


def _adfs_form(config):
    action = {
        "path": ' action="/adfs/ls/?client-request-id=7f3a&amp;RedirectToIdentityProvider=AD+AUTHORITY"',
        "full": ' action="https://elsewhere.example/adfs/ls/"',
        "none": "",
    }[config.get("adfs_action", "path")]
    return ('<html><body><div id="loginArea">\n'
            '<form method="post" id="loginForm" autocomplete="off" novalidate="novalidate"%s>\n'
            '<input id="userNameInput" name="UserName" type="email" value="prefilled@corp" />\n'
            '<input id="passwordInput" name="Password" type="password" value="ignored" />\n'
            '<input id="kmsiInput" type="checkbox" name="Kmsi" value="" />\n'
            '<input id="optionForms" type="hidden" name="AuthMethod" value="FormsAuthentication"/>\n'
            '<span id="submitButton" class="submit" role="button">Sign in</span>\n'
            '</form></div></body></html>' % action)


def _adfs(method, path, headers, body, state):
    config = _config()
    if method == "GET" and path == ADFS_SIGN_ON:
        cookie = secrets.token_hex(16)
        with state["lock"]:
            state.setdefault("adfs_cookies", set()).add(cookie)
        return {"status": 200, "body": _adfs_form(config),
                "headers": HTML + [("Set-Cookie", "%s=%s; path=/adfs; HttpOnly; Secure" % (ADFS_COOKIE, cookie))]}
    if method == "POST" and path.startswith("/adfs/ls/"):
        fields = dict(urllib.parse.parse_qsl(body.decode("utf-8", "replace"), keep_blank_values=True))
        with state["lock"]:
            known = _cookie(headers, ADFS_COOKIE) in state.get("adfs_cookies", set())
        if (known and fields.get("UserName") == config.get("user") and fields.get("Password") == config.get("password")
                and fields.get("AuthMethod") == "FormsAuthentication"):
            return {"status": 200, "body": _saml_page(config.get("assertion", "")), "headers": HTML}
        return {"status": 200, "body": _adfs_form(config), "headers": HTML}
    return None


def _json(status, members):
    return {"status": status, "body": json.dumps(members), "headers": [("Content-Type", "application/json")]}


def _okta(method, path, query_text, headers, body, state):
    config = _config()
    if method == "POST" and path == "/api/v1/authn":
        if (headers.get("Accept") != "application/json" or headers.get("Cache-Control") != "no-cache"
                or headers.get("Content-Type") != "application/json; charset=utf-8"):
            return _json(400, {"errorCode": "E0000003", "errorSummary": "The request body was not well-formed."})
        try:
            sent = json.loads(body.decode("utf-8"))
        except ValueError:
            return _json(400, {"errorCode": "E0000003", "errorSummary": "The request body was not well-formed."})
        if sent.get("username") != config.get("user") or sent.get("password") != config.get("password"):
            return _json(401, {"errorCode": "E0000004", "errorSummary": "Authentication failed"})
        if "okta_authn_body" in config:
            return {"status": 200, "body": config["okta_authn_body"], "headers": [("Content-Type", "text/html")]}
        status = config.get("okta_status", "SUCCESS")
        if status.upper() != "SUCCESS":
            return _json(200, {"status": status, "stateToken": "state-" + secrets.token_hex(8)})
        token = secrets.token_urlsafe(24)
        with state["lock"]:
            state.setdefault("okta_tokens", set()).add(token)
        return _json(200, {"status": status, "sessionToken": token, "expiresAt": "2999-01-01T00:00:00.000Z"})
    if method == "GET" and path.startswith("/home/"):
        if path != "/home/%s/%s" % (config.get("app_name", ""), config.get("app_id", "")):
            return {"status": 404, "body": "no such application", "headers": HTML}
        token = dict(urllib.parse.parse_qsl(query_text, keep_blank_values=True)).get("onetimetoken", "")
        with state["lock"]:
            issued = state.setdefault("okta_tokens", set())
            known = token in issued
            issued.discard(token)
        if not known:
            return {"status": 200, "body": "<html><form><input name=\"username\" type=\"text\"/></form></html>",
                    "headers": HTML}
        value = config.get("assertion", "").replace("+", "&#x2b;").replace("=", "&#x3d;")
        if config.get("okta_amp"):
            value = "&amp;" + value
        return {"status": 200, "body": _saml_page(value), "headers": HTML}
    return None


def _azure(method, path, headers, body, config):
    if method != "POST" or path != "/%s/oauth2/token" % config.get("azure_tenant", ""):
        return None
    fields = dict(urllib.parse.parse_qsl(body.decode("utf-8", "replace"), keep_blank_values=True))
    expected = {"grant_type": "password", "requested_token_type": "urn:ietf:params:oauth:token-type:saml2",
                "username": config.get("user"), "password": config.get("password"),
                "client_id": config.get("client_id"), "client_secret": config.get("client_secret"),
                "resource": config.get("client_id")}
    if fields != expected or headers.get("Accept") != "application/json":
        return _json(401, {"error": "invalid_grant", "error_description": "AADSTS50126: Error validating\r\n"
                                                                          "credentials."})
    if "azure_body" in config:
        return {"status": 200, "body": config["azure_body"], "headers": [("Content-Type", "text/plain")]}
    document = base64.b64decode(config.get("assertion", ""))
    if document.startswith(b"<?xml"):
        document = document[document.index(b"?>") + 2:].lstrip()
    while len(document) % 3 != int(config.get("azure_mod", 0)):
        document += b"\n"
    token = base64.urlsafe_b64encode(document).decode()
    token = token.replace("=", "&#x3d;") if config.get("azure_fill") == "entity" else token.rstrip("=")
    return _json(200, {"token_type": "Bearer", "access_token": token, "expires_in": "3599"})


PING_START = "/idp/startSSO.ping"
PING_FORMS = {
    "standard": ('<input id="username" type="text" name="pf.username" value="" autocomplete="off"/>'
                 '<input type="password" name="pf.pass" value=""/>'
                 '<input type="hidden" name="pf.ok" value="clicked"/>'
                 '<input type="hidden" name="pf.adapterId" value="HTMLForm"/>'),
    "email": ('<input type="text" name="login_user" id="first" value="x"/>'
              '<input type="text" name="email" id="mail" value=""/>'
              '<input type="password" name="pf.pass" value=""/>'
              '<input type="hidden" name="pf.adapterId" value="HTMLForm"/>'),
    "duplicate": ('<input id="username" type="text" name="pf.username" value=""/>'
                  '<input type="password" name="pf.pass" value=""/><input type="password" name="pf.pass2" value=""/>'),
}


def _ping(method, path, query_text, headers, body, state):
    config = _config()
    if path != PING_START:
        return None
    spid = dict(urllib.parse.parse_qsl(query_text, keep_blank_values=True)).get("PartnerSpId")
    if spid != config.get("ping_spid", "urn:orvane:webservices"):
        return {"status": 404, "body": "unknown partner", "headers": HTML}
    form = ('<html><body><form method="POST" action="/idp/elsewhere.ping">%s</form></body></html>'
            % PING_FORMS[config.get("ping_form", "standard")])
    if method == "GET":
        cookie = secrets.token_hex(16)
        with state["lock"]:
            state.setdefault("ping_cookies", set()).add(cookie)
        return {"status": 200, "body": form, "headers": HTML + [("Set-Cookie", "PF=%s; path=/; Secure" % cookie)]}
    fields = dict(urllib.parse.parse_qsl(body.decode("utf-8", "replace"), keep_blank_values=True))
    with state["lock"]:
        known = _cookie(headers, "PF") in state.get("ping_cookies", set())
    if (known and fields.get(config.get("ping_user_field", "pf.username")) == config.get("user")
            and fields.get("pf.pass") == config.get("password")):
        return {"status": 200, "body": _saml_page(config.get("assertion", "")), "headers": HTML}
    return {"status": 200, "body": form, "headers": HTML}


def answer(method, path, query_text, headers, body, state):
    if path == "/browser/saml":
        return _browser_saml(method, query_text)
    if path.startswith("/") and path.endswith("/oauth2/token") and b"grant_type=authorization_code" in body:
        return _azure_code(method, path, headers, body, _config())
    if path.startswith("/idp/"):
        return _ping(method, path, query_text, headers, body, state)
    if path.startswith("/") and path.endswith("/oauth2/token"):
        return _azure(method, path, headers, body, _config())
    if path.startswith("/adfs/"):
        return _adfs(method, path, headers, body, state)
    return _okta(method, path, query_text, headers, body, state)


def _browser_saml(method, query_text):
    config = _config()
    listen = dict(urllib.parse.parse_qsl(query_text, keep_blank_values=True)).get("listen", "")
    if method != "GET" or not listen.isdigit():
        return {"status": 404, "body": "no listener named", "headers": HTML}
    value = config.get("assertion", "")
    if config.get("browser_wrap"):
        value = "&#13;&#10;".join(value[i:i + 76] for i in range(0, len(value), 76))
    saml = "" if config.get("browser_omit") else '<input type="hidden" name="SAMLResponse" value="%s"/>' % value
    page = ('<html><body onload="document.forms[0].submit()">'
            '<form method="post" action="http://localhost:%s/plenth/">%s'
            '<input type="hidden" name="RelayState" value="rs&amp;1"/>'
            '<noscript><input type="submit" value="Continue"/></noscript></form></body></html>' % (listen, saml))
    return {"status": 200, "body": page, "headers": HTML}


def _azure_code(method, path, headers, body, config):
    """The authorization code grant of the browser plug-in."""
    if method != "POST" or path != "/%s/oauth2/token" % config.get("azure_tenant", ""):
        return None
    fields = urllib.parse.parse_qsl(body.decode("utf-8", "replace"), keep_blank_values=True)
    names = [name for name, _ in fields]
    fields = dict(fields)
    redirect = urllib.parse.urlsplit(fields.get("redirect_uri", ""))
    expected = {"client_id": config.get("client_id"), "code": config.get("azure_code"),
                "grant_type": "authorization_code", "redirect_uri": fields.get("redirect_uri"),
                "requested_token_type": "urn:ietf:params:oauth:token-type:saml2",
                "resource": config.get("client_id"), "scope": "openid"}
    good_redirect = (redirect.scheme == "http" and redirect.hostname == "localhost" and redirect.port
                     and redirect.path == "/plenth/" and not redirect.query)
    if (fields != expected or len(names) != len(fields) or not good_redirect
            or headers.get("Accept") != "application/json"):
        return _json(400, {"error": "invalid_grant", "error_description": "AADSTS70000: The code is not valid."})
    if "azure_body" in config:
        return {"status": 200, "body": config["azure_body"], "headers": [("Content-Type", "text/plain")]}
    # The token as the password grant gives it (azure_mod, azure_fill).
    document = base64.b64decode(config.get("assertion", ""))
    if document.startswith(b"<?xml"):
        document = document[document.index(b"?>") + 2:].lstrip()
    while len(document) % 3 != int(config.get("azure_mod", 0)):
        document += b"\n"
    token = base64.urlsafe_b64encode(document).decode()
    token = token.replace("=", "&#x3d;") if config.get("azure_fill") == "entity" else token.rstrip("=")
    return _json(200, {"token_type": "Bearer", "access_token": token, "expires_in": "3599"})
