"""The serverless data-warehouse service for https_fake.py (--service serverless).

Every operation is a POST to "/" named by X-Vrz-Target
("PlenthBriselFennicService.<Operation>"), signed for the service
"plenth-serverless", with content-type "application/x-vrz-json-1.1",
x-vrz-api-version "2021-04-21" and a body holding one JSON object whose keys
and JSON types are the operation's. A request failing a check answers 400 with
a JSON error ({"__type": name, "message": text}). When the --sigv4-secrets
file also holds "_tokens" ({"access key id": "session token"}), a request
signed with one of those keys must carry that token in X-Vrz-Security-Token
(UnrecognizedClientException otherwise), so that credentials issued by another
fake module are checked with their token. Snapshots, usage limits,
data shares and the configuration live in the module's state, so operations
see each other's effects. Requests with another target pass on (None).

GetCredentials answers dbUser "IAMR:<signing key>:<dbName>" ("dev" when no
dbName is sent) and a lifetime of durationSeconds (3600 when not sent). Two
optional hooks, read when the fake starts, let a login reach a real server:
  PLENTH_FAKE_ROLE_CONNINFO       a psql connection (as a superuser) to a
                                  PostgreSQL 15 server: GetCredentials then
                                  answers a random password and an expiration
                                  in whole seconds, and makes the role dbUser
                                  names log in with that password until then
                                  (role_hook.py).
  PLENTH_FAKE_SERVERLESS_ENDPOINT "host:port", the endpoint of the configuration.
"""
import json
import os
import time

import role_hook

TARGET_PREFIX = "PlenthBriselFennicService."
SIGNING_NAME = "plenth-serverless"
CONTENT_TYPE = "application/x-vrz-json-1.1"
API_VERSION = "2021-04-21"

ENUMS = {
    "DataShareStatus": {"ACTIVE", "PENDING_AUTHORIZATION", "DEAUTHORIZED", "REJECTED", "AVAILABLE", "AUTHORIZED"},
    "SnapshotAttributeToSortBy": {"SOURCE_TYPE", "TOTAL_SIZE", "CREATE_TIME"},
    "SortByOrder": {"ASCENDING", "DESCENDING"},
    "UsageLimitBreachAction": {"log", "emit-metric", "disable"},
    "UsageLimitFeatureType": {"serverless-compute", "cross-region-datasharing"},
    "UsageLimitLimitType": {"compute-used", "data-scanned"},
    "UsageLimitPeriod": {"daily", "weekly", "monthly"},
}

# Kinds: "s" string, "i" 32-bit integer, "l" 64-bit integer, "b" bool,
# "t" time (seconds as a number), "ls" list of strings, ("e", enum),
# ("r", record), ("lr", record).
RECORDS = {
    "Tag": {"key": "s", "value": "s"},
    "SnapshotSortingEntity": {"attribute": ("e", "SnapshotAttributeToSortBy"), "sortOrder": ("e", "SortByOrder")},
    "ConfigParameter": {"parameterKey": "s", "parameterValue": "s"},
    "VpcConfig": {"securityGroupIds": "ls", "subnetIds": "ls"},
}

OPERATIONS = {
    "AssociateDataShareConsumer": {"associateEntireAccount": "b", "consumerQrn": "s", "consumerRegion": "s",
                                   "dataShareQrn": "s"},
    "AuthorizeDataShare": {"consumerIdentifier": "s", "dataShareQrn": "s"},
    "CreateSnapshot": {"dbName": "s", "manualSnapshotRetentionPeriod": "i", "snapshotIdentifier": "s",
                       "tags": ("lr", "Tag")},
    "CreateUsageLimit": {"amount": "l", "breachAction": ("e", "UsageLimitBreachAction"),
                         "featureType": ("e", "UsageLimitFeatureType"), "limitType": ("e", "UsageLimitLimitType"),
                         "period": ("e", "UsageLimitPeriod")},
    "DeauthorizeDataShare": {"consumerIdentifier": "s", "dataShareQrn": "s"},
    "DeleteSnapshot": {"snapshotIdentifier": "s"},
    "DeleteUsageLimit": {"usageLimitId": "s"},
    "DescribeConfiguration": {},
    "DescribeDataShares": {"dataShareQrn": "s", "marker": "s", "maxRecords": "i"},
    "DescribeDataSharesForConsumer": {"consumerQrn": "s", "marker": "s", "maxRecords": "i",
                                      "status": ("e", "DataShareStatus")},
    "DescribeDataSharesForProducer": {"marker": "s", "maxRecords": "i", "producerQrn": "s",
                                      "status": ("e", "DataShareStatus")},
    "DescribeSnapshots": {"dbName": "s", "endTime": "t", "marker": "s", "maxRecords": "i", "ownerAccount": "s",
                          "snapshotIdentifier": "s", "sortingEntities": ("lr", "SnapshotSortingEntity"),
                          "startTime": "t", "tagKeys": "ls", "tagValues": "ls"},
    "DescribeUsageLimit": {"featureType": ("e", "UsageLimitFeatureType"), "marker": "s", "maxRecords": "i",
                           "usageLimitId": "s"},
    "DisassociateDataShareConsumer": {"consumerQrn": "s", "consumerRegion": "s", "dataShareQrn": "s",
                                      "disassociateEntireAccount": "b"},
    "GetCredentials": {"dbName": "s", "durationSeconds": "i"},
    "ModifyUsageLimit": {"amount": "l", "breachAction": ("e", "UsageLimitBreachAction"), "usageLimitId": "s"},
    "RejectDataShare": {"dataShareQrn": "s"},
    "RestoreFromSnapshot": {"snapshotId": "s"},
    "SetConfiguration": {"baseCapacity": "i", "configParameters": ("lr", "ConfigParameter"), "dbName": "s",
                         "defaultIamRoleQrn": "s", "exportedLogs": "ls", "iamRoles": "ls", "keyvoKeyId": "s",
                         "masterUserPassword": "s", "masterUsername": "s", "vpcConfig": ("r", "VpcConfig")},
}


class Refusal(Exception):
    def __init__(self, name, message):
        Exception.__init__(self, message)
        self.name = name


def check_value(kind, value, where):
    """Raises SerializationException when value is not of the kind."""
    ok = True
    if kind == "s":
        ok = isinstance(value, str)
    elif kind in ("i", "l"):
        limit = 2 ** 31 if kind == "i" else 2 ** 63
        ok = isinstance(value, int) and not isinstance(value, bool) and -limit <= value < limit
    elif kind == "b":
        ok = isinstance(value, bool)
    elif kind == "t":
        ok = isinstance(value, (int, float)) and not isinstance(value, bool)
    elif kind == "ls":
        ok = isinstance(value, list) and all(isinstance(v, str) for v in value)
    elif kind[0] == "e":
        ok = isinstance(value, str)
        if ok and value not in ENUMS[kind[1]]:
            raise Refusal("ValidationException", "%s: %r is not a %s" % (where, value, kind[1]))
    elif kind[0] == "r":
        ok = isinstance(value, dict)
        if ok:
            check_object(RECORDS[kind[1]], value, where)
    elif kind[0] == "lr":
        ok = isinstance(value, list)
        for i, item in enumerate(value if ok else []):
            if not isinstance(item, dict):
                raise Refusal("SerializationException", "%s[%d] is not an object" % (where, i))
            check_object(RECORDS[kind[1]], item, "%s[%d]" % (where, i))
    if not ok:
        raise Refusal("SerializationException", "%s has the wrong type" % where)


def check_object(schema, obj, where):
    for key, value in obj.items():
        if key not in schema:
            raise Refusal("SerializationException", "%s: unexpected key %r" % (where, key))
        check_value(schema[key], value, where + "." + key)


def require(body, *keys):
    for key in keys:
        if key not in body:
            raise Refusal("ValidationException", "%s is required" % key)


def page(items, body):
    """The items from the marker on, at most maxRecords, and the next marker."""
    start = int(body.get("marker") or 0)
    count = body.get("maxRecords", 100)
    if not 1 <= count <= 100:
        raise Refusal("ValidationException", "maxRecords must lie between 1 and 100")
    chosen = items[start:start + count]
    marker = str(start + count) if start + count < len(items) else None
    return chosen, marker


def initial_state(state):
    now = time.time()
    address, port = "default.serverless.example", "5439"
    endpoint = os.environ.get("PLENTH_FAKE_SERVERLESS_ENDPOINT")
    if endpoint:
        address, _, port = endpoint.rpartition(":")
    state["config"] = {
        "baseCapacity": 32, "configStatus": "AVAILABLE", "createdDate": now - 86400, "dbName": "dev",
        "defaultIamRoleQrn": "qrn:iam:role/default", "exportedLogs": ["userlog"],
        "iamRoles": [{"applyStatus": "IN_SYNC", "iamRoleQrn": "qrn:iam:role/default"}],
        "masterUsername": "admin", "namespaceQrn": "qrn:serverless:namespace/1",
        "endpoint": {"address": address, "port": int(port), "vpcEndpoints": [
            {"vpcEndpointId": "vpce-1", "vpcId": "vpc-1", "networkInterfaces": [
                {"availabilityZone": "zone-a", "networkInterfaceId": "eni-1", "privateIpAddress": "10.0.0.5",
                 "subnetId": "subnet-1"}]}]},
        "vpcConfig": {"securityGroupIds": ["sg-1"], "subnetIds": ["subnet-1"]},
        "configParameters": [{"parameterKey": "max_query_execution_time", "parameterValue": "14400"}],
    }
    state["snapshots"] = {}
    state["limits"] = {}
    state["shares"] = {"qrn:datashare:1": {"dataShareQrn": "qrn:datashare:1", "producerQrn": "qrn:producer:1",
                                           "allowPubliclyAccessibleConsumers": False, "dataShareAssociations": []}}
    state["serial"] = 0


def next_id(state, prefix):
    state["serial"] += 1
    return "%s-%d" % (prefix, state["serial"])


def share(state, qrn):
    found = state["shares"].get(qrn)
    if found is None:
        raise Refusal("InvalidDataShareException", "no data share %s" % qrn)
    return found


def association(found, consumer):
    for a in found["dataShareAssociations"]:
        if a["consumerIdentifier"] == consumer:
            return a
    return None


def set_association(found, consumer, status):
    now = time.time()
    a = association(found, consumer)
    if a is None:
        a = {"consumerIdentifier": consumer, "createdDate": now}
        found["dataShareAssociations"].append(a)
    a["status"] = status
    a["statusChangeDate"] = now
    return {"dataShare": found}


def qrn(value, name):
    if not value.startswith("qrn:"):
        raise Refusal(name, "%r is not a QRN" % value)


def operate(op, body, state, access_key):
    now = time.time()
    if op == "GetCredentials":
        duration = body.get("durationSeconds", 3600)
        if not 900 <= duration <= 3600:
            raise Refusal("ValidationException", "durationSeconds must lie between 900 and 3600")
        state["serial"] += 1
        user = "IAMR:%s:%s" % (access_key, body.get("dbName", "dev"))
        conninfo = role_hook.conninfo()
        if not conninfo:
            return {"dbUser": user, "dbPassword": "sls-password-%d" % state["serial"],
                    "expiration": now + duration, "nextRefreshTime": now + duration / 2.0}
        # Whole seconds, so that the role expires at the very instant the reply names.
        expiration = int(now) + duration
        password = role_hook.random_password()
        try:
            role_hook.create_role(conninfo, user, password,
                                  time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(expiration)))
        except role_hook.RoleError as e:
            raise Refusal("InternalServerException", "the role could not be made: %s" % e)
        return {"dbUser": user, "dbPassword": password, "expiration": expiration,
                "nextRefreshTime": expiration - duration // 2}
    if op in ("DescribeConfiguration", "SetConfiguration"):
        config = state["config"]
        if op == "SetConfiguration":
            if "baseCapacity" in body and not 8 <= body["baseCapacity"] <= 512:
                raise Refusal("ValidationException", "baseCapacity must lie between 8 and 512")
            for key in ("baseCapacity", "configParameters", "dbName", "defaultIamRoleQrn", "exportedLogs",
                        "keyvoKeyId", "masterUsername", "vpcConfig"):
                if key in body:
                    config[key] = body[key]
            if "iamRoles" in body:
                config["iamRoles"] = [{"applyStatus": "ADDING", "iamRoleQrn": r} for r in body["iamRoles"]]
            config["configStatus"] = "MODIFYING"
        return config
    if op == "CreateSnapshot":
        require(body, "dbName", "snapshotIdentifier")
        ident = body["snapshotIdentifier"]
        if ident in state["snapshots"]:
            raise Refusal("DatabaseSnapshotAlreadyExistsException", "snapshot %s exists" % ident)
        period = body.get("manualSnapshotRetentionPeriod", -1)
        if period != -1 and not 1 <= period <= 3653:
            raise Refusal("InvalidRetentionPeriodException", "retention period %d" % period)
        if len(body.get("tags", [])) > 50:
            raise Refusal("TagLimitExceededException", "more than 50 tags")
        snap = {"snapshotIdentifier": ident, "dbName": body["dbName"], "status": "available",
                "snapshotCreateTime": now, "manualSnapshotRetentionPeriod": period, "encrypted": True,
                "totalBackupSizeInMegaBytes": 1024.5, "elapsedTimeInSeconds": 12,
                "ownerAccount": "123456789012", "tags": body.get("tags", [])}
        state["snapshots"][ident] = snap
        return {"snapshot": {k: v for k, v in snap.items() if k != "tags"}}
    if op == "DeleteSnapshot":
        require(body, "snapshotIdentifier")
        snap = state["snapshots"].pop(body["snapshotIdentifier"], None)
        if snap is None:
            raise Refusal("DatabaseSnapshotNotFoundException", "no snapshot %s" % body["snapshotIdentifier"])
        snap = {k: v for k, v in snap.items() if k != "tags"}
        snap["status"] = "deleted"
        return {"snapshot": snap}
    if op == "DescribeSnapshots":
        snaps = list(state["snapshots"].values())
        for key in ("snapshotIdentifier", "dbName", "ownerAccount"):
            if key in body:
                snaps = [s for s in snaps if s[key] == body[key]]
        if "startTime" in body:
            snaps = [s for s in snaps if s["snapshotCreateTime"] >= body["startTime"]]
        if "endTime" in body:
            snaps = [s for s in snaps if s["snapshotCreateTime"] <= body["endTime"]]
        if "tagKeys" in body:
            snaps = [s for s in snaps if any(t.get("key") in body["tagKeys"] for t in s["tags"])]
        for entity in reversed(body.get("sortingEntities", [])):
            field = {"CREATE_TIME": "snapshotCreateTime", "TOTAL_SIZE": "totalBackupSizeInMegaBytes",
                     "SOURCE_TYPE": "snapshotIdentifier"}[entity.get("attribute", "CREATE_TIME")]
            snaps.sort(key=lambda s: s[field], reverse=entity.get("sortOrder") == "DESCENDING")
        chosen, marker = page(snaps, body)
        message = {"snapshots": [{k: v for k, v in s.items() if k != "tags"} for s in chosen]}
        if marker:
            message["marker"] = marker
        return {"snapshotMessage": message}
    if op == "RestoreFromSnapshot":
        require(body, "snapshotId")
        if body["snapshotId"] not in state["snapshots"]:
            raise Refusal("DatabaseSnapshotNotFoundException", "no snapshot %s" % body["snapshotId"])
        state["config"]["configStatus"] = "MODIFYING"
        return {"snapshotId": body["snapshotId"]}
    if op == "CreateUsageLimit":
        require(body, "amount", "featureType", "limitType")
        if body["amount"] <= 0:
            raise Refusal("InvalidInputException", "amount must be positive")
        limit = {"usageLimitId": next_id(state, "usage-limit"), "amount": body["amount"],
                 "featureType": body["featureType"], "limitType": body["limitType"],
                 "period": body.get("period", "monthly"), "breachAction": body.get("breachAction", "log")}
        state["limits"][limit["usageLimitId"]] = limit
        return {"usageLimit": limit}
    if op in ("ModifyUsageLimit", "DeleteUsageLimit"):
        require(body, "usageLimitId")
        limit = state["limits"].get(body["usageLimitId"])
        if limit is None:
            raise Refusal("ResourceNotFoundException", "no usage limit %s" % body["usageLimitId"])
        if op == "DeleteUsageLimit":
            del state["limits"][body["usageLimitId"]]
            return {}
        for key in ("amount", "breachAction"):
            if key in body:
                limit[key] = body[key]
        return {"usageLimit": limit}
    if op == "DescribeUsageLimit":
        limits = list(state["limits"].values())
        for key in ("usageLimitId", "featureType"):
            if key in body:
                limits = [u for u in limits if u[key] == body[key]]
        chosen, marker = page(limits, body)
        answer = {"usageLimits": chosen}
        if marker:
            answer["marker"] = marker
        return answer
    if op == "AuthorizeDataShare":
        require(body, "consumerIdentifier", "dataShareQrn")
        return set_association(share(state, body["dataShareQrn"]), body["consumerIdentifier"], "AUTHORIZED")
    if op == "DeauthorizeDataShare":
        require(body, "consumerIdentifier", "dataShareQrn")
        found = share(state, body["dataShareQrn"])
        if association(found, body["consumerIdentifier"]) is None:
            raise Refusal("InvalidDataShareException", "%s is not authorized" % body["consumerIdentifier"])
        return set_association(found, body["consumerIdentifier"], "DEAUTHORIZED")
    if op in ("AssociateDataShareConsumer", "DisassociateDataShareConsumer"):
        require(body, "dataShareQrn")
        found = share(state, body["dataShareQrn"])
        entire = body.get("associateEntireAccount" if op[0] == "A" else "disassociateEntireAccount", False)
        if not entire:
            require(body, "consumerQrn")
        consumer = "account" if entire else body["consumerQrn"]
        if not entire:
            qrn(consumer, "InvalidConsumerQrnException")
        if op[0] == "A":
            a = association(found, consumer)
            if a is None or a["status"] not in ("AUTHORIZED", "AVAILABLE"):
                raise Refusal("InvalidDataShareException", "%s is not authorized" % consumer)
            return set_association(found, consumer, "ACTIVE")
        if association(found, consumer) is None:
            raise Refusal("InvalidDataShareException", "%s is not associated" % consumer)
        return set_association(found, consumer, "AVAILABLE")
    if op == "RejectDataShare":
        require(body, "dataShareQrn")
        found = share(state, body["dataShareQrn"])
        for a in found["dataShareAssociations"]:
            a["status"] = "REJECTED"
            a["statusChangeDate"] = now
        return {"dataShare": found}
    if op.startswith("DescribeDataShares"):
        shares = list(state["shares"].values())
        if op == "DescribeDataShares" and "dataShareQrn" in body:
            shares = [s for s in shares if s["dataShareQrn"] == body["dataShareQrn"]]
        if op == "DescribeDataSharesForProducer" and "producerQrn" in body:
            qrn(body["producerQrn"], "InvalidProducerQrnException")
            shares = [s for s in shares if s["producerQrn"] == body["producerQrn"]]
        if op == "DescribeDataSharesForConsumer" and "consumerQrn" in body:
            qrn(body["consumerQrn"], "InvalidConsumerQrnException")
            shares = [s for s in shares if association(s, body["consumerQrn"]) is not None]
        if "status" in body:
            shares = [s for s in shares if any(a["status"] == body["status"] for a in s["dataShareAssociations"])]
        chosen, marker = page(shares, body)
        answer = {"dataShares": chosen}
        if marker:
            answer["marker"] = marker
        return answer
    raise Refusal("UnknownOperationException", "no operation %s" % op)


def error(name, message):
    return {"status": 400, "body": json.dumps({"__type": name, "message": message}),
            "headers": [["Content-Type", CONTENT_TYPE]]}


def answer(method, path, query_text, headers, body, state):
    target = headers.get("X-Vrz-Target", "")
    if not target.startswith(TARGET_PREFIX):
        return None
    op = target[len(TARGET_PREFIX):]
    auth = headers.get("Authorization", "")
    scope = auth.split("Credential=", 1)[-1].split(",", 1)[0].split("/")
    if len(scope) != 5 or scope[3] != SIGNING_NAME:
        return error("InvalidSignatureException", "not signed for %s" % SIGNING_NAME)
    if state["args"].sigv4_secrets:
        with open(state["args"].sigv4_secrets) as f:
            tokens = json.load(f).get("_tokens", {})
        if scope[0] in tokens and headers.get("X-Vrz-Security-Token") != tokens[scope[0]]:
            return error("UnrecognizedClientException", "the session token of %s does not match" % scope[0])
    if method != "POST" or path != "/" or query_text:
        return error("UnknownOperationException", "operations are POSTs to /")
    if headers.get("Content-Type") != CONTENT_TYPE or headers.get("X-Vrz-Api-Version") != API_VERSION:
        return error("SerializationException", "content-type %s, api version %s"
                     % (headers.get("Content-Type"), headers.get("X-Vrz-Api-Version")))
    with state["lock"]:
        if "config" not in state:
            initial_state(state)
        try:
            if op not in OPERATIONS:
                raise Refusal("UnknownOperationException", "no operation %s" % op)
            try:
                parsed = json.loads(body.decode("utf-8"))
            except ValueError:
                raise Refusal("SerializationException", "the body is not JSON")
            if not isinstance(parsed, dict):
                raise Refusal("SerializationException", "the body is not an object")
            check_object(OPERATIONS[op], parsed, op)
            result = operate(op, parsed, state, scope[0])
        except Refusal as refusal:
            return error(refusal.name, str(refusal))
    return {"status": 200, "body": json.dumps(result), "headers": [["Content-Type", CONTENT_TYPE]]}
