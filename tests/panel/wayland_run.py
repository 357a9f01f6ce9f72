#!/usr/bin/python3
# SPDX-License-Identifier: LGPL-2.1-or-later
"""The panel as a native Wayland client, under a headless weston.

Starts weston's headless backend on a private socket (in a private 0700 runtime directory) and runs
the real uvc-torvel there with QT_QPA_PLATFORM=wayland on a simulated card: the card opens, the
preview paints frames (the panel's own figures, TORVEL_PANEL_STATS), the engineering dialog opens
and closes (pressed by name through the accessibility bus, which needs no X server), a second start
hands over its activation token and leaves, and SIGTERM ends the panel with status 0. With the dialog
open it takes screenshots through weston's screenshooter into OUT_DIR, when weston offers it.
Exits 77 (skipped) when weston, Qt's Wayland plugin or the accessibility stack is missing.

usage: wayland_run.py UVC_TORVEL TORVELCTL QT_PLATFORM_PLUGIN_DIR OUT_DIR
"""

import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from accessibility_walk import (BUS_LAUNCHER, DEADLINE_S, SKIP, close_dialog, fail, main_window_with_a_card,
                                open_engineering_dialog, panel_figures, require_stack, skip, wait_for)

SCREEN = (1280, 1024)


def check_stack(plugin_dir):
    require_stack("weston")
    if not glob.glob(os.path.join(plugin_dir, "libqwayland-*.so")):
        skip(f"Qt's Wayland platform plugin is not in {plugin_dir} (package qt6-wayland)")


# --- the outer run: a compositor and a session bus ----------------------------------------------


def start_weston(runtime, socket, log):
    weston = subprocess.Popen(
        ["weston", "--backend=headless-backend.so", f"--socket={socket}", "--use-pixman", f"--width={SCREEN[0]}",
         f"--height={SCREEN[1]}", "--idle-time=0", "--no-config", "--debug", f"--log={log}"],
        env=dict(os.environ, XDG_RUNTIME_DIR=runtime), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    end = time.monotonic() + DEADLINE_S
    while not os.path.exists(os.path.join(runtime, socket)):
        if weston.poll() is not None or time.monotonic() > end:
            with open(log, encoding="utf-8", errors="replace") as said:
                print(said.read()[-2000:])
            fail("weston did not open its socket")
        time.sleep(0.05)
    return weston


def outer(argv):
    check_stack(argv[2])
    work = tempfile.mkdtemp(prefix="torvel-wayland-")
    runtime = os.path.join(work, "runtime")
    os.mkdir(runtime, 0o700)
    socket = f"torvel-{os.getpid()}"
    weston = start_weston(runtime, socket, os.path.join(work, "weston.log"))
    try:
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=socket, QT_QPA_PLATFORM="wayland")
        env.pop("DISPLAY", None)  # nothing may fall back to X11
        env.pop("TORVEL_SIM", None)
        done = subprocess.run(["dbus-run-session", "--", sys.executable, __file__, "--inner", work, *argv], env=env,
                              timeout=120)
        if done.returncode not in (0, SKIP):
            print("weston said:\n" + text_of(os.path.join(work, "weston.log"))[-3000:])
        return done.returncode
    finally:
        weston.terminate()
        weston.wait()
        shutil.rmtree(work, ignore_errors=True)


# --- the inner run: the accessibility bus, the panel, the checks --------------------------------


def text_of(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as said:
            return said.read()
    except FileNotFoundError:
        return ""


def screenshot(out_dir, runtime_env, label):
    """One screenshot of the whole output into OUT_DIR/wayland-LABEL.png; says why when weston gives none."""
    if shutil.which("weston-screenshooter") is None:
        print("screenshot: weston-screenshooter is not installed")
        return
    shots = tempfile.mkdtemp(prefix="shots-", dir=runtime_env["XDG_RUNTIME_DIR"])
    done = subprocess.run(["weston-screenshooter"], cwd=shots, env=runtime_env, capture_output=True, text=True,
                          timeout=DEADLINE_S)
    taken = glob.glob(os.path.join(shots, "*.png"))
    if done.returncode != 0 or not taken:
        print(f"screenshot: weston gave none ({done.returncode}: {done.stderr.strip()})")
        return
    os.makedirs(out_dir, exist_ok=True)
    target = os.path.join(out_dir, f"wayland-{label}.png")
    shutil.move(taken[0], target)
    print(f"screenshot: {target}")


def inner(work, panel, torvelctl, _plugin_dir, out_dir):
    import pyatspi
    sim = os.path.join(work, "sim")
    subprocess.run([torvelctl, "sim", "init", sim], check=True, stdout=subprocess.DEVNULL)
    stats = os.path.join(work, "stats")
    trace = os.path.join(work, "trace")
    launcher = subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1", TORVEL_PANEL_STATS=stats,
               TORVEL_TRACE=trace)
    if "ASAN_OPTIONS" in env:
        # Qt 6.4's Wayland plugin leaves objects of libwayland-client, and memory of a module it unloads,
        # at exit. Memory errors are still caught here; the leaks of our own code are checked by every
        # other panel test (offscreen and X11).
        env["ASAN_OPTIONS"] += ":detect_leaks=0"
    errors = open(os.path.join(work, "stderr"), "w+", encoding="utf-8")
    uvc = subprocess.Popen([panel, "--sim", sim], env=env, stderr=errors)
    try:
        app, main = main_window_with_a_card(pyatspi.Registry.getDesktop(0))
        first = wait_for("frames painted in the preview", lambda: panel_figures(stats).get("shown", 0) >= 10 and panel_figures(stats))
        wait_for("the preview to go on painting", lambda: panel_figures(stats).get("shown", 0) > first["shown"])

        dialog = open_engineering_dialog(app, main)
        screenshot(out_dir, env, "engineering")
        close_dialog(dialog)
        after = panel_figures(stats).get("shown", 0)
        wait_for("the preview to paint again after the dialog", lambda: panel_figures(stats).get("shown", 0) >= after + 10)
        screenshot(out_dir, env, "main")

        second = subprocess.run([panel, "--sim", sim], env=dict(env, XDG_ACTIVATION_TOKEN="torvel-test-token"),
                                capture_output=True, timeout=DEADLINE_S)
        if second.returncode != 0:
            fail(f"a second start ended with {second.returncode}: {second.stderr!r}")
        wait_for("the running panel to take the second start's request",
                 lambda: "another start of the panel: bringing the window forward" in text_of(trace))
        wait_for("its activation token to reach the running panel",
                 lambda: "raise: with the launcher's activation token" in text_of(trace))

        uvc.send_signal(signal.SIGTERM)
        if uvc.wait(timeout=DEADLINE_S) != 0:
            fail(f"uvc-torvel ended with {uvc.returncode} after SIGTERM: {text_of(errors.name)[-6000:]}")
        print(f"PASS: the panel ran under weston: {panel_figures(stats).get('shown', 0)} frames painted, "
              "the engineering dialog opened and closed, a second start handed over, SIGTERM ended it with 0")
        return 0
    finally:
        if uvc.poll() is None:
            uvc.kill()
            uvc.wait()
        launcher.terminate()
        launcher.wait()
        errors.close()


if __name__ == "__main__":
    if len(sys.argv) >= 2 and sys.argv[1] == "--inner":
        sys.exit(inner(*sys.argv[2:8]))
    if len(sys.argv) != 5:
        print(__doc__)
        sys.exit(2)
    sys.exit(outer(sys.argv[1:]))
