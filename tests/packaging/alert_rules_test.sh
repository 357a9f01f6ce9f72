#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# The example alert rules: valid for promtool (check rules), and firing when and only when they should
# on the series of alert_rules_test.yml (test rules). Exits 77 (skipped) without promtool.
set -euo pipefail
cd "$(dirname "$0")"
if ! command -v promtool >/dev/null; then
  echo "skipped: promtool (package prometheus) is needed"
  exit 77
fi
promtool check rules ../../packaging/uvc-torvel.rules.yml
promtool test rules alert_rules_test.yml
