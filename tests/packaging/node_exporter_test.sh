#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# torvelctl's metrics as the real engines read them: `promtool check metrics` on the exposition, and
# the real node exporter serving the textfile torvelctl wrote for two simulated cards, scraped over
# HTTP on a free local port, with the cards' series and their labels and no textfile scrape error.
# Exits 77 (skipped) when the exporter or promtool is not installed (scripts/bootstrap installs them).
#
# Usage: node_exporter_test.sh TORVELCTL
set -euo pipefail
torvelctl=$1
exporter=$(command -v prometheus-node-exporter || command -v node_exporter || true)
promtool=$(command -v promtool || true)
if [[ -z $exporter || -z $promtool ]]; then
  echo "skipped: prometheus-node-exporter and promtool (packages prometheus-node-exporter, prometheus) are needed"
  exit 77
fi

work=$(mktemp -d -t torvel-exporter-XXXXXX)
pid=
cleanup() {
  if [[ -n $pid ]]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "node_exporter_test: $*" >&2
  failures=$((failures + 1))
}

export XDG_STATE_HOME=$work/state  # no service history of the person running the test
"$torvelctl" sim init "$work/bus" --cards 2 >/dev/null
"$torvelctl" sim signal "$work/bus" --card 2 1280x720@50 --unlocked >/dev/null

# -- promtool on the exposition itself: accepted, and no lint warning either
"$torvelctl" --sim "$work/bus" metrics >"$work/stdout.prom"
if ! "$promtool" check metrics <"$work/stdout.prom" >"$work/promtool.log" 2>&1 || [[ -s $work/promtool.log ]]; then
  fail "promtool check metrics: $(cat "$work/promtool.log")"
fi

# -- the textfile, served by the exporter with nothing but its textfile collector
mkdir "$work/textfile"
"$torvelctl" --sim "$work/bus" metrics --textfile "$work/textfile"
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
scraped=
for _ in 1 2 3; do  # another process may take the free port first
  port=$(free_port)
  "$exporter" --web.listen-address="127.0.0.1:$port" --collector.disable-defaults --collector.textfile \
    --collector.textfile.directory="$work/textfile" >"$work/exporter.log" 2>&1 &
  pid=$!
  for _ in $(seq 100); do  # the exporter's start, polled: at most 10 s
    if curl -sf "http://127.0.0.1:$port/metrics" -o "$work/scrape.prom"; then scraped=yes; break 2; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
done
if [[ -z $scraped ]]; then
  fail "the exporter did not serve /metrics: $(cat "$work/exporter.log")"
  exit 1
fi

# The exporter writes labels in name order.
expected=(
  'uvc_torvel_card_present{model="VID_F:PID_F01",port_path="1-1",serial="TV000001"} 1'
  'uvc_torvel_card_present{model="VID_F:PID_F01",port_path="1-2",serial="TV000002"} 1'
  'uvc_torvel_card_up{model="VID_F:PID_F01",port_path="1-2",serial="TV000002"} 1'
  'uvc_torvel_signal_locked{model="VID_F:PID_F01",port_path="1-1",serial="TV000001"} 1'
  'uvc_torvel_signal_locked{model="VID_F:PID_F01",port_path="1-2",serial="TV000002"} 0'
  'uvc_torvel_signal_width_pixels{model="VID_F:PID_F01",port_path="1-2",serial="TV000002"} 1280'
  'uvc_torvel_signal_frame_rate_hertz{model="VID_F:PID_F01",port_path="1-2",serial="TV000002"} 50'
  'uvc_torvel_cards_waiting_for_recovery 0'
  'node_textfile_scrape_error 0'
)
for line in "${expected[@]}"; do
  grep -qxF "$line" "$work/scrape.prom" || fail "the scrape lacks: $line"
done
grep -q '^# HELP uvc_torvel_card_up 1 when the card answered' "$work/scrape.prom" || fail "the scrape lacks the HELP lines"
grep -q 'node_textfile_mtime_seconds{file="[^"]*uvc_torvel.prom"}' "$work/scrape.prom" ||
  fail "the exporter did not read uvc_torvel.prom: $(grep node_textfile "$work/scrape.prom")"
if grep -q '^node_textfile_scrape_error 1' "$work/scrape.prom"; then fail "textfile scrape error: $(cat "$work/exporter.log")"; fi

if ((failures)); then
  echo "node_exporter_test: $failures check(s) failed" >&2
  exit 1
fi
echo "node_exporter_test: the exporter serves both cards' metrics"
