"""The cluster service for https_fake.py (--service plenth).

It answers POST requests whose signature scope names the service given in the
environment variable PLENTH_FAKE_CLUSTER_SIGNING_NAME (the tests pass the
client's own constant), and only when the fake checks signatures
(--sigv4-secrets). Other requests are passed on.

The form body is read strictly: every byte outside A-Z a-z 0-9 - . _ ~ must be
written as "%" and two upper-case hex digits (and only those), no key twice,
"Action" first and "Version=2012-12-01" last, only the action's own keys,
lists numbered from 1 without gaps; the headers must hold the form's media
type and "x-vrz-api-version: 2012-12-01", and the body's hash must be signed.
A failed check answers 400 with the matching error code in XML.

Actions: GetClusterCredentials, DescribeClusters, DescribeAuthenticationProfiles.
The data belong to the signing access key: ACCOUNTS below, every other key an
account without clusters and profiles (keys the token-service fake issued:
see ISSUED_KEY_PREFIX). Unknown clusters answer 404
ClusterNotFound, unknown profiles 404 AuthenticationProfileNotFoundFault.

GetClusterCredentials answers DbUser "IAM:" + DbUser ("IAMA:" with
AutoCreate=true), DbPassword PASSWORD_FORMAT filled with the cluster and the
user (blanks around it and XML's special characters inside it), and an
Expiration of the request's signing time (X-Vrz-Date) plus DurationSeconds
(900 when not sent), written with milliseconds.

Two optional hooks let a login reach a real server:
  PLENTH_FAKE_ROLE_CONNINFO   a psql connection (as a superuser) to a PostgreSQL
                              15 server: GetClusterCredentials then answers a
                              random password and makes the role DbUser names
                              log in with it until the reply's Expiration
                              (role_hook.py).
  PLENTH_FAKE_CLUSTER_ENDPOINT  "host:port", the endpoint DescribeClusters gives
                              for every cluster.
"""
import calendar
import os
import re
import time
import urllib.parse
from xml.sax.saxutils import escape

import role_hook
import sigv4

API_VERSION = "2012-12-01"
NAMESPACE = "http://plenth.zylcloud.example/doc/%s/" % API_VERSION
FORM_TYPE = "application/x-www-form-urlencoded"
PASSWORD_FORMAT = "  tmp<&>%s:%s\"'  "
ACCOUNTS = {
    "AKIDCLUSTEROWNER": {
        "clusters": [
            {"ClusterIdentifier": "alpha-cluster", "NodeType": "ra3.xlplus", "ClusterStatus": "available",
             "MasterUsername": "admin", "DBName": "dev", "Address": "alpha-cluster.c1x2.test-region-1.example",
             "Port": "5439", "ClusterCreateTime": "2026-01-02T03:04:05.678Z", "NumberOfNodes": "2",
             "Tags": [("team", "etl")]},
            {"ClusterIdentifier": "beta-cluster", "NodeType": "ra3.4xlarge", "ClusterStatus": "available",
             "MasterUsername": "root", "DBName": "sales", "Address": "beta-cluster.c1x2.test-region-1.example",
             "Port": "5440", "ClusterCreateTime": "2026-03-04T05:06:07Z", "NumberOfNodes": "4",
             "Tags": [("team", "bi")]},
        ],
        "profiles": [
            {"AuthenticationProfileName": "etl-profile",
             "AuthenticationProfileContent": '{"DbUser": "etl", "DbGroups": "a & b", "AutoCreate": "true"}'},
        ],
    },
}
EMPTY_ACCOUNT = {"clusters": [], "profiles": []}
# Keys the token-service fake issues; with PLENTH_FAKE_ISSUED_ACCOUNT naming an
# account above, requests they sign see that account's data.
ISSUED_KEY_PREFIX = "ASIAFAKE"

UNRESERVED = re.compile(r"^(?:[A-Za-z0-9\-._~]|%[0-9A-F]{2})*$")
INTEGER = re.compile(r"^-?[0-9]+$")
LIST_ITEM = re.compile(r"^([A-Za-z]+)\.member\.([1-9][0-9]*)$")


class Refusal(Exception):
    def __init__(self, status, code, message):
        Exception.__init__(self, message)
        self.status, self.code, self.message = status, code, message


def error_reply(state, status, code, message):
    body = ("<ErrorResponse xmlns=\"%s\"><Error><Type>Sender</Type><Code>%s</Code><Message>%s</Message></Error>"
            "<RequestId>%s</RequestId></ErrorResponse>" % (NAMESPACE, code, escape(message), next_id(state)))
    return {"status": status, "body": body, "headers": [["Content-Type", "text/xml"]]}


def next_id(state):
    with state["lock"]:
        state["count"] = state.get("count", 0) + 1
        return "fake-plenth-%d" % state["count"]


def text(value):
    return escape(value, {'"': "&quot;"})


def reply(state, action, inner):
    body = ("<%sResponse xmlns=\"%s\"><%sResult>%s</%sResult><ResponseMetadata><RequestId>%s</RequestId>"
            "</ResponseMetadata></%sResponse>" % (action, NAMESPACE, action, inner, action, next_id(state), action))
    return {"status": 200, "body": body, "headers": [["Content-Type", "text/xml"]]}


def parse_form(body):
    """The (key, value) pairs in order, each checked for the strict encoding."""
    try:
        raw = body.decode("ascii")
    except UnicodeDecodeError:
        raise Refusal(400, "MalformedQueryString", "The body holds bytes that are not percent-encoded.")
    pairs, seen = [], set()
    for part in raw.split("&"):
        key, sep, value = part.partition("=")
        if not sep or not key or "=" in value:
            raise Refusal(400, "MalformedQueryString", "Malformed pair %r." % part)
        for piece in (key, value):
            if not UNRESERVED.match(piece):
                raise Refusal(400, "MalformedQueryString", "Badly encoded text %r." % piece)
            decoded = urllib.parse.unquote_to_bytes(piece)
            if urllib.parse.quote_from_bytes(decoded, safe="-._~") != piece:
                raise Refusal(400, "MalformedQueryString", "Needlessly encoded text %r." % piece)
        try:
            key, value = (urllib.parse.unquote_to_bytes(p).decode("utf-8") for p in (key, value))
        except UnicodeDecodeError:
            raise Refusal(400, "MalformedQueryString", "Text %r is not UTF-8." % part)
        if key in seen:
            raise Refusal(400, "MalformedQueryString", "Parameter %s given twice." % key)
        seen.add(key)
        pairs.append((key, value))
    return pairs


def split_params(pairs, scalars, lists):
    """Scalars as a dict and lists as name -> items in index order; refuses other keys."""
    values, items = {}, {}
    for key, value in pairs:
        m = LIST_ITEM.match(key)
        if key in scalars:
            values[key] = value
        elif m and m.group(1) in lists:
            items.setdefault(m.group(1), {})[int(m.group(2))] = value
        else:
            raise Refusal(400, "InvalidQueryParameter", "Unknown parameter %s." % key)
    out = {}
    for name, numbered in items.items():
        if sorted(numbered) != list(range(1, len(numbered) + 1)):
            raise Refusal(400, "MalformedQueryString", "%s is not numbered 1 to %d." % (name, len(numbered)))
        out[name] = [numbered[i] for i in range(1, len(numbered) + 1)]
    return values, out


def integer(values, name, low, high):
    value = values.get(name)
    if value is None:
        return None
    if not INTEGER.match(value) or not low <= int(value) <= high:
        raise Refusal(400, "InvalidParameterValue", "%s must be an integer from %d to %d." % (name, low, high))
    return int(value)


def boolean(values, name):
    value = values.get(name)
    if value is None:
        return None
    if value not in ("true", "false"):
        raise Refusal(400, "InvalidParameterValue", "%s must be true or false." % name)
    return value == "true"


def required(values, name):
    if not values.get(name):
        raise Refusal(400, "MissingParameter", "The request must contain the parameter %s." % name)
    return values[name]


def find_cluster(account, identifier):
    for cluster in account["clusters"]:
        if cluster["ClusterIdentifier"] == identifier:
            return cluster
    raise Refusal(404, "ClusterNotFound", "Cluster %s not found." % identifier)


def get_cluster_credentials(state, account, pairs, signed_at):
    values, lists = split_params(
        pairs, {"DbUser", "DbName", "ClusterIdentifier", "DurationSeconds", "AutoCreate"}, {"DbGroups"})
    user = required(values, "DbUser")
    cluster = find_cluster(account, required(values, "ClusterIdentifier"))
    duration = integer(values, "DurationSeconds", 900, 3600) or 900
    auto_create = boolean(values, "AutoCreate")
    if any(not g for g in lists.get("DbGroups", [])):
        raise Refusal(400, "InvalidParameterValue", "A database group name is empty.")
    expiry = time.strftime("%Y-%m-%dT%H:%M:%S.000Z", time.gmtime(signed_at + duration))
    db_user = ("IAMA:" if auto_create else "IAM:") + user
    conninfo = role_hook.conninfo()
    if conninfo:
        password = role_hook.random_password()
        try:
            role_hook.create_role(conninfo, db_user, password, expiry)
        except role_hook.RoleError as e:
            raise Refusal(500, "InternalFailure", "The role could not be made: %s" % e)
    else:
        password = PASSWORD_FORMAT % (cluster["ClusterIdentifier"], user)
    inner = "<DbUser>%s</DbUser><DbPassword>%s</DbPassword><Expiration>%s</Expiration>" % (
        text(db_user), text(password), expiry)
    return reply(state, "GetClusterCredentials", inner)


def cluster_xml(cluster):
    address, port = cluster["Address"], cluster["Port"]
    endpoint = os.environ.get("PLENTH_FAKE_CLUSTER_ENDPOINT")
    if endpoint:
        address, _, port = endpoint.rpartition(":")
    tags = "".join("<Tag><Key>%s</Key><Value>%s</Value></Tag>" % (text(k), text(v)) for k, v in cluster["Tags"])
    simple = "".join("<%s>%s</%s>" % (k, text(cluster[k]), k) for k in (
        "ClusterIdentifier", "NodeType", "ClusterStatus", "MasterUsername", "DBName"))
    return ("<Cluster>%s<Endpoint><Address>%s</Address><Port>%s</Port></Endpoint>"
            "<ClusterCreateTime>%s</ClusterCreateTime><NumberOfNodes>%s</NumberOfNodes><Tags>%s</Tags></Cluster>" % (
                simple, text(address), port, cluster["ClusterCreateTime"],
                cluster["NumberOfNodes"], tags))


def describe_clusters(state, account, pairs):
    values, lists = split_params(pairs, {"ClusterIdentifier", "MaxRecords", "Marker"}, {"TagKeys", "TagValues"})
    max_records = integer(values, "MaxRecords", 20, 100) or 100
    if "Marker" in values:
        raise Refusal(400, "InvalidParameterValue", "The marker was not handed out by this service.")
    if "ClusterIdentifier" in values:
        clusters = [find_cluster(account, values["ClusterIdentifier"])]
    else:
        clusters = account["clusters"]
    keys, wanted = lists.get("TagKeys"), lists.get("TagValues")
    if keys is not None:
        clusters = [c for c in clusters if any(k in keys for k, _ in c["Tags"])]
    if wanted is not None:
        clusters = [c for c in clusters if any(v in wanted for _, v in c["Tags"])]
    inner = "<Clusters>%s</Clusters>" % "".join(cluster_xml(c) for c in clusters[:max_records])
    return reply(state, "DescribeClusters", inner)


def describe_authentication_profiles(state, account, pairs):
    values, _ = split_params(pairs, {"AuthenticationProfileName"}, set())
    profiles = account["profiles"]
    if "AuthenticationProfileName" in values:
        name = values["AuthenticationProfileName"]
        profiles = [p for p in profiles if p["AuthenticationProfileName"] == name]
        if not profiles:
            raise Refusal(404, "AuthenticationProfileNotFoundFault", "Authentication profile %s not found." % name)
    inner = "<AuthenticationProfiles>%s</AuthenticationProfiles>" % "".join(
        "<member><AuthenticationProfileName>%s</AuthenticationProfileName>"
        "<AuthenticationProfileContent>%s</AuthenticationProfileContent></member>" % (
            text(p["AuthenticationProfileName"]), text(p["AuthenticationProfileContent"])) for p in profiles)
    return reply(state, "DescribeAuthenticationProfiles", inner)


def answer(method, path, query_text, headers, body, state):
    lower = {k.lower(): v for k, v in headers.items()}
    auth = sigv4.parse_authorization(lower.get("authorization", ""))
    signing_name = os.environ.get("PLENTH_FAKE_CLUSTER_SIGNING_NAME", "")
    if method != "POST" or auth is None or not signing_name or auth["service"] != signing_name:
        return None
    if not state["args"].sigv4_secrets:
        return error_reply(state, 500, "InternalFailure", "The fake checks no signatures (--sigv4-secrets).")
    try:
        if lower.get("content-type") != FORM_TYPE:
            raise Refusal(400, "MalformedQueryString", "Content-Type must be %s." % FORM_TYPE)
        if lower.get("x-vrz-api-version") != API_VERSION:
            raise Refusal(400, "MalformedQueryString", "x-vrz-api-version must be %s." % API_VERSION)
        if lower.get("x-vrz-content-sha256", "UNSIGNED-PAYLOAD") == "UNSIGNED-PAYLOAD":
            raise Refusal(400, "MalformedQueryString", "The body's hash must be signed.")
        if query_text:
            raise Refusal(400, "MalformedQueryString", "Parameters belong in the body, not the query.")
        pairs = parse_form(body)
        if pairs[0][0] != "Action":
            raise Refusal(400, "MissingAction", "Action must come first.")
        if pairs[-1] != ("Version", API_VERSION):
            raise Refusal(400, "MalformedQueryString", "Version=%s must come last." % API_VERSION)
        action, params = pairs[0][1], pairs[1:-1]
        account = ACCOUNTS.get(auth["access_key"], EMPTY_ACCOUNT)
        issued_to = os.environ.get("PLENTH_FAKE_ISSUED_ACCOUNT")
        if issued_to and auth["access_key"].startswith(ISSUED_KEY_PREFIX):
            account = ACCOUNTS.get(issued_to, EMPTY_ACCOUNT)
        if action == "GetClusterCredentials":
            signed_at = calendar.timegm(time.strptime(lower["x-vrz-date"], "%Y%m%dT%H%M%SZ"))
            return get_cluster_credentials(state, account, params, signed_at)
        if action == "DescribeClusters":
            return describe_clusters(state, account, params)
        if action == "DescribeAuthenticationProfiles":
            return describe_authentication_profiles(state, account, params)
        raise Refusal(400, "InvalidAction", "The action %s is not valid for this web service." % action)
    except Refusal as r:
        return error_reply(state, r.status, r.code, r.message)
