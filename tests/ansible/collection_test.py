#!/usr/bin/env python3
# SPDX-License-Identifier: LGPL-2.1-or-later
"""The Ansible collection on simulated cards, through the real ansible-playbook: the first run changes
the card, the second changes nothing and writes nothing, check mode reports the change and writes
nothing. What the card received is read from its wire log.

  collection_test.py TORVELCTL COLLECTIONS_DIR PLAYBOOK FIRMWARE_IMAGE
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77  # ctest's SKIP_RETURN_CODE for this test


def run(line, **kwargs):
    return subprocess.run(line, capture_output=True, text=True, **kwargs)


class Bench:
    def __init__(self, torvelctl, collections, playbook, firmware, folder):
        self.torvelctl, self.collections, self.playbook, self.firmware = torvelctl, collections, playbook, firmware
        self.folder = folder
        self.sim = os.path.join(folder, "sim")
        done = run([torvelctl, "sim", "init", self.sim, "--cards", "2"])
        assert done.returncode == 0, done.stderr
        listing = json.loads(run([torvelctl, "--sim", self.sim, "--json", "list"]).stdout)
        self.cards = listing["devices"]
        self.edid = os.path.join(folder, "room.bin")
        done = run([torvelctl, "--sim", self.sim, "edid", "read", "hdmi", "-o", self.edid])
        assert done.returncode == 0, done.stderr
        # The room's monitor: the card's own EDID under another monitor serial text.
        done = run([torvelctl, "edid", "edit", self.edid, self.edid, "--serial", "ROOM-A"])
        assert done.returncode == 0, done.stderr

    def wire(self, card):
        with open(os.path.join(self.sim, "card%d" % card["position"], "wire.log")) as handle:
            return handle.read().splitlines()

    def environment(self):
        return dict(os.environ,
                    ANSIBLE_COLLECTIONS_PATH=self.collections,
                    ANSIBLE_HOME=os.path.join(self.folder, "ansible-home"),
                    ANSIBLE_LOCAL_TEMP=os.path.join(self.folder, "ansible-tmp"),
                    ANSIBLE_NOCOLOR="1",
                    XDG_STATE_HOME=os.path.join(self.folder, "state"))

    def changed(self, line):
        """Runs ansible-playbook; the number of tasks it reports changed."""
        done = run(line, env=self.environment())
        recap = re.search(r"^localhost\s*:.*\bchanged=(\d+).*\bfailed=(\d+)", done.stdout, re.M)
        assert done.returncode == 0 and recap and recap.group(2) == "0", done.stdout[-4000:] + done.stderr
        return int(recap.group(1))

    def rollout(self):
        """The collection's sample rollout playbook, on this host's two cards."""
        return self.changed(["ansible-playbook", "-i", "localhost,", "-c", "local", "uvctorvel.cards.firmware_rollout",
                             "-e", "rollout_hosts=localhost", "-e", "simulator=" + self.sim,
                             "-e", "torvelctl_program=" + self.torvelctl, "-e", "firmware_image=" + self.firmware,
                             "-e", "ansible_python_interpreter=" + sys.executable])

    def playbook_run(self, *extra, brightness=40):
        card = self.cards[0]
        line = ["ansible-playbook", "-i", "localhost,", "-c", "local", self.playbook,
                "-e", "simulator=" + self.sim, "-e", "torvelctl=" + self.torvelctl,
                "-e", "card_serial=" + card["serial"], "-e", "card_port=" + card["port"],
                "-e", "edid_file=" + self.edid, "-e", "brightness=%d" % brightness,
                "-e", "firmware_image=" + self.firmware] + list(extra)
        return self.changed(line)


def writes(lines):
    """The register and EDID writes of a wire log (a read request is OUT 09, a write OUT 0b)."""
    return [line for line in lines if not line.startswith(("OUT 09", "IN "))]


def main():
    if shutil.which("ansible-playbook") is None:
        print("ansible-playbook is not installed (Debian package ansible-core): skipped")
        return SKIP
    torvelctl, collections, playbook, firmware = sys.argv[1:5]
    with tempfile.TemporaryDirectory(prefix="collection-test-") as folder:
        bench = Bench(torvelctl, collections, playbook, firmware, folder)
        first, other = bench.cards
        other_before = bench.wire(other)

        assert bench.playbook_run() >= 2, "the first run changes the settings and flashes"
        after_first = bench.wire(first)
        assert writes(after_first), "the first run wrote to the card"

        assert bench.playbook_run() == 0, "the second run changes nothing"
        after_second = bench.wire(first)
        assert writes(after_second[len(after_first):]) == [], "the second run wrote nothing"

        assert bench.playbook_run("--check", brightness=77) >= 1, "check mode reports the change"
        assert writes(bench.wire(first)[len(after_second):]) == [], "check mode sends nothing"

        assert writes(bench.wire(other)[len(other_before):]) == [], "the other card was left alone"

        # The rollout: the second card gets the image, the first carries it already; run again, nothing.
        before_rollout = [bench.wire(card) for card in bench.cards]
        assert bench.rollout() == 1, "the rollout flashes"
        flashed = [bench.wire(card)[len(old):].count("FEAT 01 01") for card, old in zip(bench.cards, before_rollout)]
        assert flashed == [0, 1], flashed
        after_rollout = [bench.wire(card) for card in bench.cards]
        assert bench.rollout() == 0, "a rollout run again changes nothing"
        assert [writes(bench.wire(card)[len(old):]) for card, old in zip(bench.cards, after_rollout)] == [[], []]
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
