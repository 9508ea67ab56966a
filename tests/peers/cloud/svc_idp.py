"""Loads tests/peers/idp/idp_fake.py as the --service idp module."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "idp"))
from idp_fake import answer  # noqa: E402,F401
