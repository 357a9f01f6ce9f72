# SPDX-License-Identifier: LGPL-2.1-or-later
# shellcheck shell=bash
# Shared by scripts/demo and scripts/screenshots (sourced): one line per step, and the build as quiet
# as the place it runs in allows.

# A step's line, bold on a terminal, plain text anywhere else.
say() {
  if [[ -t 1 ]]; then printf '\033[1m%s\033[0m\n' "$*"; else printf '%s\n' "$*"; fi
}

# Configures build/ once (Ninja, ccache when installed) and builds the targets named. On a terminal
# Ninja shows its own progress line; elsewhere its output goes to build/build.log, printed only when
# the build fails.
build_targets() {
  if [[ ! -f build/build.ninja ]]; then
    local launcher=() log
    if command -v ccache >/dev/null; then
      launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    say "configure build/ (Ninja${launcher:+, ccache})"
    log=$(mktemp)
    if ! cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >"$log" 2>&1; then
      cat "$log" >&2
      rm -f "$log"
      return 1
    fi
    rm -f "$log"
  fi
  say "build $*"
  if [[ -t 1 ]]; then
    (cd build && ninja "$@")
  else
    (cd build && ninja "$@" >build.log 2>&1) || { cat build/build.log >&2; return 1; }
  fi
}
