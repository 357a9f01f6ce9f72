#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# The layer check on small planted trees: a clean one passes; each fault fails the check, which names
# the file and line that carries it.
set -euo pipefail
check="$1"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0

# A tree whose includes all point down, with the registry reaching up to sim/ and tests reaching anywhere;
# inside control/, the rooms include down to the bridge and up to the facade's header.
plant_clean_tree() {
  rm -rf "${root:?}"/* && mkdir -p "$root"/{base,platform,sim,firmware,graph,control/{bridge,jobs,capi},cli,tests/graph}
  echo '#pragma once' >"$root/base/status.h"
  printf '#include "base/status.h"\n' >"$root/platform/clock.h"
  printf '#include "platform/clock.h"\n#include "sim/sim_bus.h"\n' >"$root/platform/registry.cpp"
  printf '#include "platform/clock.h"\n' >"$root/sim/sim_bus.h"
  printf '#include "platform/clock.h"\n' >"$root/firmware/flash.h"
  printf '#include <gst/gst.h>\n#include "platform/clock.h"\n' >"$root/graph/graph.h"
  printf '#include "firmware/flash.h"\n#include "graph/graph.h"\n' >"$root/control/control.h"
  printf '#include "control/my_uvc_control.h"\n#include "control/bridge/register_map.h"\n' >"$root/control/bridge/hid_bridge.cpp"
  printf '#include "control/bridge/register_map.h"\n#include "control/capi/qzuvc.h"\n' >"$root/control/jobs/card_jobs.h"
  printf '#include "control/jobs/card_jobs.h"\n#include "control/control.h"\n' >"$root/control/capi/qzuvc_handles.h"
  printf '#include "control/control.h"\n#include "control/capi/qzuvc.h"\n#include "sim/sim_bus.h"\n' >"$root/cli/cmd_sim.cpp"
  printf '#include "control/control.h"\n' >"$root/cli/main.cpp"
  printf '#include "cli/commands.h"\n#include "control/control.h"\n' >"$root/tests/graph/graph_test.cpp"
}

# expect_failure NAME FILE LINE TEXT: after planting, the check fails and names FILE:LINE.
expect_failure() {
  local name="$1" file="$2" line="$3" output
  if output=$("$check" "$root" 2>&1); then
    echo "FAIL $name: the check passed"; failures=$((failures + 1)); return
  fi
  if ! grep -q -F "$file:$line:" <<<"$output"; then
    echo "FAIL $name: $file:$line not named in:"; echo "$output"; failures=$((failures + 1)); return
  fi
  echo "ok   $name"
}

plant_clean_tree
if output=$("$check" "$root" 2>&1); then echo "ok   clean tree"; else
  echo "FAIL clean tree:"; echo "$output"; failures=$((failures + 1))
fi

cases=(
  "graph includes control|graph/graph.h|#include \"control/control.h\""
  "firmware includes control|firmware/flash.h|#include \"control/control.h\""
  "firmware includes graph|firmware/flash.h|#include \"graph/graph.h\""
  "graph includes firmware|graph/graph.h|  #  include \"firmware/flash.h\""
  "sim includes firmware|sim/sim_bus.h|#include \"firmware/flash.h\""
  "platform includes sim outside the registry|platform/clock.h|#include \"sim/sim_bus.h\""
  "base includes platform|base/status.h|#include \"platform/clock.h\""
  "control includes cli|control/control.h|#include \"cli/commands.h\""
  "a layer includes tests|control/control.h|#include \"tests/graph/graph_test.cpp\""
  "an OS call outside platform|control/control.h|int fd = ioctl(3, 0);"
  "a front end beside the sim tools includes sim|cli/main.cpp|#include \"sim/sim_bus.h\""
  "the bridge includes a job|control/bridge/hid_bridge.cpp|#include \"control/jobs/card_jobs.h\""
  "a front end includes a private file of the flat API|cli/main.cpp|#include \"control/capi/qzuvc_handles.h\""
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name file text <<<"$entry"
  plant_clean_tree
  line=$(($(wc -l <"$root/$file") + 1))
  printf '%s\n' "$text" >>"$root/$file"
  expect_failure "$name" "$file" "$line"
done

# The simulator's rooms: a card file may include the bus but not a face; a face may include a card.
sim_cases=(
  "a card file includes a face|sim/card/hid_endpoint.h|#include \"sim/faces/sim_wire.h\""
  "the bus includes a backend|sim/bus/bus_state.h|#include \"sim/backends/bus_connection.h\""
  "a flat sim file includes a room|sim/sim_bus.h|#include \"sim/bus/bus_types.h\""
)
for entry in "${sim_cases[@]}"; do
  IFS='|' read -r name file text <<<"$entry"
  plant_clean_tree
  mkdir -p "$root"/sim/{bus,card,faces}
  printf '#include "sim/bus/bus_types.h"\n' >"$root/sim/card/hid_endpoint.h"
  printf '#include "sim/card/hid_endpoint.h"\n' >"$root/sim/faces/sim_wire.h"
  echo '#pragma once' >"$root/sim/bus/bus_types.h"
  echo '#pragma once' >"$root/sim/bus/bus_state.h"
  line=$(($(wc -l <"$root/$file") + 1))
  printf '%s\n' "$text" >>"$root/$file"
  expect_failure "$name" "$file" "$line"
done

[ "$failures" -eq 0 ]
