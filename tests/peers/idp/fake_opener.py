#!/usr/bin/env python3
"""A desktop URL opener for the browser-login tests; it plays the browser.

  fake_opener.py --install DIR NAME...   writes DIR/NAME wrappers (xdg-open,
                                         sensible-browser, ...) that run this
                                         script with this interpreter
  DIR/NAME URL...                        one run as the opener NAME

Each run appends {"name", "argv", "pid"} as a JSON line to the file named by
PLENTH_OPENER_RECORD, then reads its settings from the JSON file named by
PLENTH_OPENER_CONFIG (absent: defaults), again at every run:
  {"<NAME>": {"exit": status, "act": true, "stay": seconds},
   "ca": CA file for https pages, "azure": "code" | "other_state" | "error" |
   "no_state" | "none", "code": "the code posted", "saml_body": raw body}
An opener that acts plays the browser with its one argument: an Azure AD
authorization URL (path ending in /oauth2/authorize) is not fetched; its
state and redirect_uri decide a form POST to the redirect URI ("azure"
chooses the fields). Any other URL is fetched, and its form is submitted as
a browser does (fields form-encoded, line breaks as CR LF), or "saml_body" is
posted to the form's action instead. The status of the post is recorded as
{"name", "posted"} (status as text). Then the opener sleeps "stay" seconds and exits with
"exit" (default 0).
"""
import html.parser
import json
import os
import ssl
import stat
import sys
import time
import urllib.error
import urllib.parse
import urllib.request


def install(directory, names):
    script = os.path.abspath(__file__)
    for name in names:
        path = os.path.join(directory, name)
        with open(path, "w") as f:
            f.write('#!/bin/sh\nexec "%s" "%s" --as %s "$@"\n' % (sys.executable, script, name))
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


def record(entry):
    path = os.environ.get("PLENTH_OPENER_RECORD")
    if path:
        with open(path, "a") as f:
            f.write(json.dumps(entry) + "\n")


def config():
    path = os.environ.get("PLENTH_OPENER_CONFIG")
    if not path:
        return {}
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


class FormReader(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.action = None
        self.fields = []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "form" and self.action is None:
            self.action = attrs.get("action", "")
        elif tag == "input" and attrs.get("name") and attrs.get("type") != "submit":
            self.fields.append((attrs["name"], attrs.get("value") or ""))


def browser_value(text):
    """A form field as a browser submits it: every line break as CR LF."""
    return text.replace("\r\n", "\n").replace("\r", "\n").replace("\n", "\r\n")


def post(url, body):
    request = urllib.request.Request(url, data=body.encode(), method="POST",
                                     headers={"Content-Type": "application/x-www-form-urlencoded"})
    try:
        with urllib.request.urlopen(request, timeout=60) as response:
            return response.status
    except urllib.error.HTTPError as e:
        return e.code


def play_saml(url, settings):
    context = ssl.create_default_context(cafile=settings.get("ca"))
    with urllib.request.urlopen(url.split("#", 1)[0], timeout=30, context=context) as response:
        page = response.read().decode("utf-8")
    form = FormReader()
    form.feed(page)
    body = settings.get("saml_body")
    if body is None:
        body = urllib.parse.urlencode([(name, browser_value(value)) for name, value in form.fields])
    return post(urllib.parse.urljoin(url, form.action), body)


def play_azure(url, settings):
    query = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(url).query, keep_blank_values=True))
    state = query.get("state", "")
    mode = settings.get("azure", "code")
    code = settings.get("code", "")
    fields = {
        "code": [("code", code), ("state", state), ("session_state", "s-1")],
        "other_state": [("code", code), ("state", state + "x")],
        "error": [("error", "access_denied"), ("error_description", "AADSTS65004: User declined."),
                  ("state", state)],
        "no_state": [("code", code)],
    }.get(mode)
    if fields is None:
        return None
    return post(query["redirect_uri"], urllib.parse.urlencode(fields))


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "--install":
        install(sys.argv[2], sys.argv[3:])
        return 0
    if len(sys.argv) < 3 or sys.argv[1] != "--as":
        return 2
    name, argv = sys.argv[2], sys.argv[3:]
    record({"name": name, "argv": argv, "pid": os.getpid()})
    settings = config()
    mine = settings.get(name, {})
    if mine.get("act", True) and len(argv) == 1:
        url = argv[0]
        try:
            if urllib.parse.urlsplit(url).path.endswith("/oauth2/authorize"):
                status = play_azure(url, settings)
            else:
                status = play_saml(url, settings)
        except (OSError, ValueError, KeyError) as e:
            status = "error: %s" % e
        record({"name": name, "posted": str(status)})
    time.sleep(float(mine.get("stay", 0)))
    return int(mine.get("exit", 0))


sys.exit(main())
