#!/usr/bin/python
# -*- coding: utf-8 -*-
# SPDX-License-Identifier: LGPL-2.1-or-later

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: card
short_description: Put a capture card's settings, EDIDs and firmware in the state given
version_added: "1.0.0"
description:
  - Brings one capture card, named by its USB serial or its USB port path, to the settings, EDIDs and
    firmware given. Only what differs is written, and read back; a second run changes nothing.
  - Settings and EDIDs go through C(torvelctl profile apply), which decides what differs, the order of
    the writes (the transfer mode, which resets the card, first) and checks each value read back.
  - The firmware goes through C(torvelctl flash --if-changed), which flashes only when the card's
    service history does not show this file (by its sha256) as the last image flashed to it.
  - Supports check mode (nothing is sent to the card) and diff mode.
options:
  serial:
    description: The card's USB serial (C(torvelctl list) shows it).
    type: str
  port:
    description: The USB port path the card sits at (for example C(1-2.3)).
    type: str
  settings:
    description:
      - Settings by their torvelctl names and values, as C(torvelctl set) takes them (for example
        C(brightness) 128, C(transfer-mode) C(iso)). Settings left out are not touched.
    type: dict
  profile:
    description:
      - A profile file (C(torvelctl profile save)); I(settings) and I(edid) given beside it take precedence
        over its values.
    type: path
  edid:
    description: An EDID file (256 bytes) for each input port to program (C(hdmi), C(vga), C(dvi), C(dp)).
    type: dict
  firmware:
    description: A device image (C(.img)) to flash when the card does not carry it already.
    type: path
extends_documentation_fragment:
  - uvctorvel.cards.torvelctl
"""

EXAMPLES = r"""
- name: Lecture room picture
  uvctorvel.cards.card:
    serial: TV000123
    settings:
      transfer-mode: iso
      brightness: 128
      color-range: expand

- name: The room's profile and EDID on the card in the first slot
  uvctorvel.cards.card:
    port: 2-1
    profile: /etc/uvc-torvel/profiles/room-a.json
    edid:
      hdmi: files/room-a-1080p.bin

- name: The current firmware
  uvctorvel.cards.card:
    serial: TV000123
    firmware: /srv/firmware/card.img
"""

RETURN = r"""
settings:
  description: C(torvelctl profile apply)'s report, one item per setting (before, after, outcome).
  returned: when settings, a profile or EDIDs were given
  type: list
  elements: dict
firmware:
  description: C(torvelctl flash --if-changed)'s report (whether it flashed, and why not).
  returned: when firmware was given
  type: dict
"""

import json
import os
import tempfile

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.uvctorvel.cards.plugins.module_utils.torvelctl import TORVELCTL_OPTIONS, Torvelctl


def listed_card(tool, params):
    """The card the module names, as C(torvelctl list) shows it."""
    _, listing = tool.run_one(["list"], card=False)
    for card in listing.get("devices", []):
        if (params["serial"] and card.get("serial") == params["serial"]) or (
            params["port"] and card.get("port") == params["port"]
        ):
            return card
    # torvelctl names what is there when asked for a card it cannot find.
    tool.run_one(["status"])
    tool.module.fail_json(msg="no such card")


def read_edid_hex(module, path):
    try:
        with open(path, "rb") as handle:
            return handle.read().hex()
    except (IOError, OSError) as error:
        module.fail_json(msg="cannot read the EDID file %s: %s" % (path, error))


def wanted_profile(module, card):
    """The profile document to apply: the given profile, with the given settings and EDIDs over it."""
    params = module.params
    document = {"schema": 1, "model": card["model"], "settings": {}}
    if params["profile"]:
        try:
            with open(params["profile"]) as handle:
                document = json.load(handle)
        except (IOError, OSError, ValueError) as error:
            module.fail_json(msg="cannot read the profile %s: %s" % (params["profile"], error))
    document.setdefault("settings", {}).update(params["settings"] or {})
    for port, path in (params["edid"] or {}).items():
        document.setdefault("edids", {})[port] = read_edid_hex(module, path)
    return document


def apply_profile(tool, module, document):
    handle, path = tempfile.mkstemp(prefix="uvctorvel-", suffix=".json")
    try:
        with os.fdopen(handle, "w") as out:
            json.dump(document, out)
        arguments = ["profile", "apply"] + (["--check"] if module.check_mode else []) + [path]
        _, report = tool.run_one(arguments)
    finally:
        os.unlink(path)
    return report


def flash_firmware(tool, module):
    arguments = ["flash", module.params["firmware"], "--if-changed"] + (["--check"] if module.check_mode else [])
    _, report = tool.run_one(arguments)
    return report


def setting_diff(items):
    changed = [item for item in items if item.get("outcome") in ("changed", "would change")]
    before = "".join("%s: %s\n" % (item["setting"], item.get("before")) for item in changed)
    after = "".join("%s: %s\n" % (item["setting"], item.get("after")) for item in changed)
    return {"before": before, "after": after, "before_header": "card", "after_header": "wanted"}


def main():
    module = AnsibleModule(
        argument_spec=dict(
            serial=dict(type="str"),
            port=dict(type="str"),
            settings=dict(type="dict"),
            profile=dict(type="path"),
            edid=dict(type="dict"),
            firmware=dict(type="path"),
            **TORVELCTL_OPTIONS
        ),
        required_one_of=[("serial", "port")],
        mutually_exclusive=[("serial", "port")],
        supports_check_mode=True,
    )
    params = module.params
    tool = Torvelctl(module, params["torvelctl"], params["sim"], params["serial"], params["port"])
    result = {"changed": False}
    diffs = []
    if params["settings"] or params["profile"] or params["edid"]:
        report = apply_profile(tool, module, wanted_profile(module, listed_card(tool, params)))
        items = report.get("items", [])
        result["settings"] = items
        if any(item.get("outcome") in ("changed", "would change") for item in items):
            result["changed"] = True
            diffs.append(setting_diff(items))
    if params["firmware"]:
        report = flash_firmware(tool, module)
        result["firmware"] = report
        if report.get("flashed") or report.get("would_flash"):
            result["changed"] = True
            diffs.append({"before": "firmware: %s\n" % report.get("carried", "unknown"),
                          "after": "firmware: %s\n" % report.get("sha256", "")})
    if module._diff and diffs:
        result["diff"] = diffs
    module.exit_json(**result)


if __name__ == "__main__":
    main()
