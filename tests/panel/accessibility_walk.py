# SPDX-License-Identifier: LGPL-2.1-or-later
"""What the tests that run the real panel through the accessibility stack share: the verdicts, the
waiting with a deadline, and walking the AT-SPI tree by names. Imported by atspi_walk.py and
wayland_run.py (which lie beside it)."""
import os
import shutil
import sys
import time

SKIP = 77  # ctest's SKIP_RETURN_CODE for these tests
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
DEADLINE_S = 20.0


def skip(reason):
    print(f"SKIP: {reason}")
    sys.exit(SKIP)


def fail(reason):
    print(f"FAIL: {reason}")
    sys.exit(1)


def require_stack(*tools):
    """Skips (exit 77) unless the tools, the AT-SPI bus launcher and pyatspi are installed."""
    for tool in tools + ("dbus-run-session",):
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed (scripts/bootstrap installs it)")
    if not os.access(BUS_LAUNCHER, os.X_OK):
        skip(f"{BUS_LAUNCHER} is missing (package at-spi2-core)")
    try:
        import pyatspi  # noqa: F401
    except ImportError:
        skip("python3-pyatspi is not installed")


def wait_for(what, probe, deadline_s=DEADLINE_S):
    """Polls probe() until it gives something true; fails naming `what` at the deadline."""
    end = time.monotonic() + deadline_s
    while time.monotonic() < end:
        try:
            found = probe()
        except Exception:  # the accessibility tree changes under a walk: ask again
            found = None
        if found:
            return found
        time.sleep(0.05)
    fail(f"no {what} within {deadline_s:.0f} s")


def name(node):
    return node.name or ""


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def descendants(node):
    for child in children(node):
        if child is None:
            continue
        yield child
        yield from descendants(child)


def find(root, role, wanted):
    """The first node below root with this role and accessible name, or None."""
    return next((n for n in descendants(root) if n.getRole() == role and name(n) == wanted), None)
