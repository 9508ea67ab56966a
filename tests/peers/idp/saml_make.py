#!/usr/bin/env python3
"""Writes a Base64 SAML response, signed with xmlsec1, for the plug-in tests.

  saml_make.py --key KEY --cert CERT --out FILE [--attr NAME=VALUE ...]
               [--no-prefix] [--tamper] [--raw TEXT]

Each --attr adds one AttributeValue to the Attribute NAME, in the order
given. NAME is one of Role, RoleSessionName (the platform's namespace) or
DbUser, DbGroups, ForceLowercase, AutoCreate (the service's); the two hosts
are read from the driver's header FederatedLogin/Plugin/IAMSamlAttributes.h.
A NAME holding "://" is used as it stands. --no-prefix writes the assertion's
elements in the default namespace. The whole Response is signed (enveloped,
exclusive canonical form, RSA-SHA256) with the key; --tamper changes one
attribute value after signing. --raw writes TEXT, Base64-coded, instead.
KEY and CERT are PEM files made with the openssl command.
"""
import argparse
import base64
import os
import re
import subprocess
import sys
import tempfile
import time
from xml.sax.saxutils import escape, quoteattr

HERE = os.path.dirname(os.path.abspath(__file__))
HEADER = os.path.join(HERE, "..", "..", "..", "FederatedLogin", "Plugin", "IAMSamlAttributes.h")
PROTOCOL = "urn:oasis:names:tc:SAML:2.0:protocol"
ASSERTION = "urn:oasis:names:tc:SAML:2.0:assertion"
PLATFORM_NAMES = ("Role", "RoleSessionName")
SERVICE_NAMES = ("DbUser", "DbGroups", "ForceLowercase", "AutoCreate")


def hosts():
    with open(HEADER) as f:
        text = f.read()
    found = dict(re.findall(r'(SAML_\w+_ATTRIBUTE_HOST)\[\] = "([^"]+)"', text))
    return found["SAML_PLATFORM_ATTRIBUTE_HOST"], found["SAML_SERVICE_ATTRIBUTE_HOST"]


def attribute_name(name):
    platform, service = hosts()
    if "://" in name:
        return name
    if name in PLATFORM_NAMES:
        return "https://%s/SAML/Attributes/%s" % (platform, name)
    if name in SERVICE_NAMES:
        return "https://%s/SAML/Attributes/%s" % (service, name)
    sys.exit("unknown attribute " + name)


def document(attrs, prefixed):
    a = "saml:" if prefixed else ""
    ns = ' xmlns:saml="%s"' % ASSERTION if prefixed else ' xmlns="%s"' % ASSERTION
    now = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())
    grouped = []
    for name, value in attrs:
        full = attribute_name(name)
        if grouped and grouped[-1][0] == full:
            grouped[-1][1].append(value)
        else:
            grouped.append((full, [value]))
    statements = "".join(
        "<%sAttribute Name=%s>%s</%sAttribute>" % (
            a, quoteattr(full), "".join("<%sAttributeValue>%s</%sAttributeValue>" % (a, escape(v), a)
                                        for v in values), a)
        for full, values in grouped)
    return (
        '<samlp:Response xmlns:samlp="%s" ID="_response1" Version="2.0" IssueInstant="%s">'
        '<Issuer xmlns="%s">https://idp.example/saml</Issuer>'
        '<ds:Signature xmlns:ds="http://www.w3.org/2000/09/xmldsig#"><ds:SignedInfo>'
        '<ds:CanonicalizationMethod Algorithm="http://www.w3.org/2001/10/xml-exc-c14n#"/>'
        '<ds:SignatureMethod Algorithm="http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"/>'
        '<ds:Reference URI="#_response1"><ds:Transforms>'
        '<ds:Transform Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-signature"/>'
        '<ds:Transform Algorithm="http://www.w3.org/2001/10/xml-exc-c14n#"/></ds:Transforms>'
        '<ds:DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/><ds:DigestValue/>'
        '</ds:Reference></ds:SignedInfo><ds:SignatureValue/><ds:KeyInfo><ds:X509Data/></ds:KeyInfo>'
        '</ds:Signature>'
        '<samlp:Status><samlp:StatusCode Value="urn:oasis:names:tc:SAML:2.0:status:Success"/></samlp:Status>'
        '<%sAssertion%s ID="_assertion1" Version="2.0" IssueInstant="%s">'
        '<%sIssuer>https://idp.example/saml</%sIssuer>'
        '<%sSubject><%sNameID>saml-user</%sNameID></%sSubject>'
        '<%sAttributeStatement>%s</%sAttributeStatement></%sAssertion></samlp:Response>'
        % (PROTOCOL, now, ASSERTION, a, ns, now, a, a, a, a, a, a, a, statements, a, a))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--key")
    ap.add_argument("--cert")
    ap.add_argument("--out", required=True)
    ap.add_argument("--attr", action="append", default=[])
    ap.add_argument("--no-prefix", action="store_true")
    ap.add_argument("--tamper", action="store_true")
    ap.add_argument("--raw")
    args = ap.parse_args()
    if args.raw is not None:
        signed = args.raw.encode("utf-8")
    else:
        attrs = [tuple(a.split("=", 1)) for a in args.attr]
        with tempfile.TemporaryDirectory() as tmp:
            template = os.path.join(tmp, "template.xml")
            out = os.path.join(tmp, "signed.xml")
            with open(template, "w") as f:
                f.write(document(attrs, not args.no_prefix))
            subprocess.run(["xmlsec1", "--sign", "--privkey-pem", args.key + "," + args.cert,
                            "--id-attr:ID", PROTOCOL + ":Response", "--output", out, template],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            with open(out, "rb") as f:
                signed = f.read()
        if args.tamper:
            signed = signed.replace(b"AttributeValue>", b"AttributeValue>x", 1)
    with open(args.out + ".tmp", "w") as f:
        f.write(base64.b64encode(signed).decode())
    os.rename(args.out + ".tmp", args.out)


if __name__ == "__main__":
    main()
