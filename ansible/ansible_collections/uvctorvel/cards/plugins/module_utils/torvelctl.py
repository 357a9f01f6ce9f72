# -*- coding: utf-8 -*-
# SPDX-License-Identifier: LGPL-2.1-or-later
"""Runs torvelctl for the collection's modules: every decision is torvelctl's, the modules only carry
its JSON answers and its reasons to Ansible."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json

# torvelctl's exit code of success (see its help: 1 the card refused, 2 bad input, 3 no such device).
EXIT_OK = 0

# The options every module takes (documented in the doc fragment uvctorvel.cards.torvelctl).
TORVELCTL_OPTIONS = dict(
    sim=dict(type="path"),
    torvelctl=dict(type="path", default="torvelctl"),
)


class Torvelctl(object):
    """One card (or the whole bus) as torvelctl sees it, through one module's run_command."""

    def __init__(self, module, executable="torvelctl", sim=None, serial=None, port=None):
        self.module = module
        self.executable = module.get_bin_path(executable, required=True) if "/" not in executable else executable
        self.sim = sim
        self.selector = "serial:" + serial if serial else ("port:" + port if port else None)

    def command_line(self, arguments, card=True):
        line = [self.executable, "--json"]
        if self.sim:
            line += ["--sim", self.sim]
        if card and self.selector:
            line += ["-d", self.selector]
        return line + list(arguments)

    def run(self, arguments, card=True, accept=(EXIT_OK,)):
        """Runs torvelctl; returns (exit code, the JSON documents it printed). Fails the module with
        torvelctl's own reason on any other exit code."""
        line = self.command_line(arguments, card)
        rc, out, err = self.module.run_command(line)
        if rc not in accept:
            self.module.fail_json(msg=reason_of(err, out, rc), rc=rc, cmd=line, stdout=out, stderr=err)
        return rc, documents_of(out)

    def run_one(self, arguments, card=True, accept=(EXIT_OK,)):
        rc, documents = self.run(arguments, card, accept)
        return rc, (documents[-1] if documents else {})


def documents_of(out):
    """torvelctl --json prints one JSON document per line."""
    documents = []
    for line in out.splitlines():
        line = line.strip()
        if line.startswith("{") or line.startswith("["):
            documents.append(json.loads(line))
    return documents


def reason_of(err, out, rc):
    """torvelctl's reason as it gave it: the error of its JSON answer, else its last error line."""
    for document in reversed(documents_of(out)):
        if isinstance(document, dict) and document.get("error"):
            return str(document["error"])
    lines = [line.strip() for line in err.splitlines() if line.strip()]
    if lines:
        return lines[-1]
    return "torvelctl exited with status %d" % rc
