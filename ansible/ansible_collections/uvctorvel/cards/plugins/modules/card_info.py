#!/usr/bin/python
# -*- coding: utf-8 -*-
# SPDX-License-Identifier: LGPL-2.1-or-later

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: card_info
short_description: List the capture cards of a host and their status
version_added: "1.0.0"
description:
  - Lists the supported capture cards torvelctl finds on the host, each with its serial, USB port path,
    model and status (signal, versions, transfer mode), and the cards waiting in their boot loader.
  - Runs C(torvelctl --json list) and C(torvelctl --json -d serial:SERIAL status); it changes nothing.
options:
  serial:
    description: Only this card (its USB serial).
    type: str
  port:
    description: Only the card at this USB port path (for example C(1-2.3)).
    type: str
extends_documentation_fragment:
  - uvctorvel.cards.torvelctl
"""

EXAMPLES = r"""
- name: What cards does this host have
  uvctorvel.cards.card_info:
  register: capture

- name: Every card has a locked signal
  ansible.builtin.assert:
    that: capture.cards | rejectattr('status.signal_locked') | list | length == 0
"""

RETURN = r"""
cards:
  description: The cards, in the order of C(torvelctl list).
  returned: always
  type: list
  elements: dict
  contains:
    serial:
      description: The card's USB serial.
      type: str
    port:
      description: The card's USB port path.
      type: str
    model:
      description: The card's model name.
      type: str
    status:
      description: C(torvelctl --json status) of the card; its C(error) says why it could not be read.
      type: dict
waiting_for_recovery:
  description: Cards without working firmware, waiting in their boot loader.
  returned: always
  type: list
  elements: dict
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.uvctorvel.cards.plugins.module_utils.torvelctl import TORVELCTL_OPTIONS, Torvelctl, documents_of, reason_of


def status_of(tool, card):
    line = tool.command_line(["-d", "serial:" + card["serial"], "status"], card=False)
    rc, out, err = tool.module.run_command(line)
    documents = documents_of(out)
    if rc != 0 or not documents:
        return {"error": reason_of(err, out, rc)}
    return documents[-1]


def main():
    module = AnsibleModule(
        argument_spec=dict(
            serial=dict(type="str"),
            port=dict(type="str"),
            **TORVELCTL_OPTIONS
        ),
        mutually_exclusive=[("serial", "port")],
        supports_check_mode=True,
    )
    tool = Torvelctl(module, module.params["torvelctl"], module.params["sim"])
    _, listing = tool.run_one(["list"], card=False)
    wanted = module.params
    cards = []
    for card in listing.get("devices", []):
        if wanted["serial"] and card.get("serial") != wanted["serial"]:
            continue
        if wanted["port"] and card.get("port") != wanted["port"]:
            continue
        card = dict(card)
        card["status"] = status_of(tool, card)
        cards.append(card)
    module.exit_json(changed=False, cards=cards, waiting_for_recovery=listing.get("waiting_for_recovery", []))


if __name__ == "__main__":
    main()
