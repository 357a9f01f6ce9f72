# SPDX-License-Identifier: LGPL-2.1-or-later
"""What the tests that run the real panel through the accessibility stack share: the verdicts, the
waiting with a deadline, walking the AT-SPI tree by names and acting on what it finds, and the panel's
own preview figures. Imported by atspi_walk.py and wayland_run.py (which lie beside it)."""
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


def do_action(node, action):
    """Does the named action of a node ("Press", "Toggle"); fails naming what the node offers instead."""
    actions = node.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    if action not in names:
        fail(f"{name(node)!r} offers {names}, not {action!r}")
    actions.doAction(names.index(action))


def panel_figures(path):
    """The panel's preview figures (TORVEL_PANEL_STATS), NAME -> number; empty until first written."""
    try:
        with open(path, encoding="ascii") as lines:
            return {k: int(v) for k, v in (line.split() for line in lines if line.strip())}
    except (FileNotFoundError, ValueError):
        return {}


def main_window_with_a_card(desktop):
    """The panel's application and main window on the AT-SPI bus, once it has opened a card (its
    manufacturer named in the status)."""
    app = wait_for("uvc-torvel on the AT-SPI bus",
                   lambda: next((a for a in children(desktop) if a is not None and name(a) == "uvc-torvel"), None))
    main = wait_for("the main window", lambda: next((w for w in children(app) if name(w) == "UVC Torvel"), None))
    wait_for("a card open (its manufacturer named)",
             lambda: any(name(n).startswith("Manufacturer: ") and "Unknown" not in name(n) for n in descendants(main)))
    return app, main


def open_engineering_dialog(app, main):
    """Presses Update Firmware and waits for the engineering dialog, and for the main window's notice
    that the card went over to it; the dialog's node."""
    import pyatspi
    do_action(find(main, pyatspi.ROLE_PUSH_BUTTON, "Update Firmware"), "Press")
    dialog = wait_for("the engineering dialog",
                      lambda: next((w for w in children(app) if w is not None and w is not main and
                                    w.getState().contains(pyatspi.STATE_SHOWING) and
                                    find(w, pyatspi.ROLE_PUSH_BUTTON, "Read")), None))
    wait_for("the main window's notice to name the hand-over",
             lambda: any(name(n) == "Notice: UVC 1 is in the engineering dialog" for n in descendants(main)))
    return dialog


def close_dialog(dialog):
    """Presses the dialog's Close and waits until it no longer shows."""
    import pyatspi
    do_action(find(dialog, pyatspi.ROLE_PUSH_BUTTON, "Close"), "Press")
    wait_for("the dialog to close", lambda: not dialog.getState().contains(pyatspi.STATE_SHOWING))
