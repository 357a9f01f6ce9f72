#!/usr/bin/python3
# SPDX-License-Identifier: LGPL-2.1-or-later
"""The panel as a screen reader meets it, through the real accessibility stack.

Runs uvc-torvel on simulated cards under Xvfb, a private D-Bus session and the AT-SPI bus, then,
by names only: walks the main window and the engineering dialog (every control a person can act on
is named, every radio group is a group named by its caption), switches the audio and video inputs,
opens the engineering dialog, reads a register, closes it, and checks what the card received in
wire.log. Exits 77 (skipped) when a piece of the stack is missing.

usage: atspi_walk.py UVC_TORVEL TORVELCTL
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

from accessibility_walk import (BUS_LAUNCHER, DEADLINE_S, close_dialog, descendants, do_action, fail, find,
                                main_window_with_a_card, name, open_engineering_dialog, panel_figures, require_stack,
                                wait_for)

GROUPS = {"Video Input", "Audio Input", "Data Transfer Pipe", "UVC Card"}
ENGINEERING_GROUPS = {"EDID Port"}


# --- the outer run: a display and a session bus -------------------------------------------------


def outer(argv):
    require_stack("Xvfb")
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        with os.fdopen(read_end) as display:
            number = display.readline().strip()
        if not number:
            fail("Xvfb gave no display")
        env = dict(os.environ, DISPLAY=f":{number}")
        env.pop("WAYLAND_DISPLAY", None)
        env["QT_QPA_PLATFORM"] = "xcb"
        done = subprocess.run(["dbus-run-session", "--", sys.executable, __file__, "--inner", *argv], env=env,
                              timeout=120)
        return done.returncode
    finally:
        xvfb.terminate()
        xvfb.wait()


# --- the inner run: the AT-SPI bus, the panel, the walk -----------------------------------------


def interactive_roles():
    import pyatspi
    return {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_TEXT,
            pyatspi.ROLE_SLIDER, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_PROGRESS_BAR}


def check_named_and_grouped(window, groups):
    """Every control is named, each radio button sits in a group named by one of `groups`, and each
    of those groups is there."""
    import pyatspi
    seen = set()
    for node in descendants(window):
        role = node.getRole()
        if role in interactive_roles() and not name(node):
            fail(f"an unnamed {node.getRoleName()} in {name(window)!r} (parent {name(node.parent)!r}, "
                 f"index {node.getIndexInParent()}, description {node.description!r})")
        if role == pyatspi.ROLE_RADIO_BUTTON:
            caption = name(node.parent)
            if caption not in groups:
                fail(f"radio button {name(node)!r} is not in a named group (its parent: {caption!r})")
            seen.add(caption)
    if seen != groups:
        fail(f"groups {sorted(groups - seen)} missing in {name(window)!r}")


def wire_lines(card_dir):
    try:
        with open(os.path.join(card_dir, "wire.log"), encoding="ascii") as log:
            return log.read().splitlines()
    except FileNotFoundError:
        return []


def wait_for_wire(card_dir, since, line_start):
    return wait_for(f"{line_start!r} in wire.log",
                    lambda: any(line.startswith(line_start) for line in wire_lines(card_dir)[since:]))


def inner(panel, torvelctl):
    import pyatspi
    work = tempfile.mkdtemp(prefix="torvel-atspi-")
    runtime = os.path.join(work, "runtime")
    os.mkdir(runtime, 0o700)
    sim = os.path.join(work, "sim")
    subprocess.run([torvelctl, "sim", "init", sim, "--cards", "2"], check=True, stdout=subprocess.DEVNULL)
    card1 = os.path.join(sim, "card1")
    launcher = subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
    stats = os.path.join(work, "preview-stats")
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1", XDG_RUNTIME_DIR=runtime,
               TORVEL_PANEL_STATS=stats)
    env.pop("TORVEL_SIM", None)
    uvc = subprocess.Popen([panel, "--sim", sim], env=env)
    try:
        app, main = main_window_with_a_card(pyatspi.Registry.getDesktop(0))
        check_named_and_grouped(main, GROUPS)
        # The video reaches the screen, and keeps coming.
        def shown():
            return panel_figures(stats).get("shown", 0)
        first = wait_for("frames shown in the preview", lambda: shown() >= 10 and shown())
        wait_for("more frames shown", lambda: shown() > first)
        for bar in ("Left level", "Right level"):
            value = find(main, pyatspi.ROLE_PROGRESS_BAR, bar).queryValue()
            if not value.minimumValue <= value.currentValue <= value.maximumValue:
                fail(f"{bar} offers {value.currentValue} outside {value.minimumValue}..{value.maximumValue}")

        audio = next(n for n in descendants(main) if name(n) == "Audio Input" and n.childCount)
        since = len(wire_lines(card1))
        do_action(find(audio, pyatspi.ROLE_RADIO_BUTTON, "Line-in"), "Toggle")
        wait_for_wire(card1, since, "OUT 0b 55 08 01 01")
        video = next(n for n in descendants(main) if name(n) == "Video Input" and n.childCount)
        since = len(wire_lines(card1))
        do_action(find(video, pyatspi.ROLE_RADIO_BUTTON, "DVI-D"), "Toggle")
        wait_for_wire(card1, since, "OUT 0b 55 09 01 ")

        dialog = open_engineering_dialog(app, main)
        check_named_and_grouped(dialog, ENGINEERING_GROUPS)
        for field, text in (("Device Address :", "55"), ("Register Address :", "02")):
            node = wait_for(f"the field {field!r}", lambda f=field: find(dialog, pyatspi.ROLE_TEXT, f))
            node.queryEditableText().setTextContents(text)
        since = len(wire_lines(card1))
        do_action(find(dialog, pyatspi.ROLE_PUSH_BUTTON, "Read"), "Press")
        wait_for_wire(card1, since, "OUT 09 55 02 01")
        close_dialog(dialog)
        uvc.send_signal(signal.SIGTERM)
        if uvc.wait(timeout=DEADLINE_S) != 0:
            fail(f"uvc-torvel ended with {uvc.returncode} after SIGTERM")
        print("PASS: main window and engineering dialog walked and operated by name")
        return 0
    finally:
        if uvc.poll() is None:
            uvc.kill()
            uvc.wait()
        launcher.terminate()
        launcher.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) >= 2 and sys.argv[1] == "--inner":
        sys.exit(inner(*sys.argv[2:4]))
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(outer(sys.argv[1:]))
