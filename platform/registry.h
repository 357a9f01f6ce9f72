// SPDX-License-Identifier: LGPL-2.1-or-later
// Picks the platform backends: the simulator when a state directory is named, otherwise Linux.
// The only place above the backends that knows both exist.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/process_services.h"
#include "platform/recording/recording_backends.h"

namespace torvel {

// The Linux backends (hidraw, udev, syslog, the system clock). Never fails: on a machine with no
// card or no udev they answer with empty lists and clear errors.
std::unique_ptr<Platform> CreateLinuxPlatform();

// The process services (single-instance marker, restart lock, process start, termination signals):
// always the Linux ones, also beside the simulator, which has no processes of its own.
std::unique_ptr<ProcessServices> CreateProcessServices();

// Chooses by the state directory given (a --sim option), else by TORVEL_SIM, else Linux.
std::unique_ptr<Platform> CreatePlatform(const std::string& simulatorDirectory = {});

// The same, with every exchange with the cards recorded into `recording.path` (--record FILE): the
// chosen backends wrapped in recording ones (platform/recording/). No recording for an empty path.
std::unique_ptr<Platform> CreatePlatform(const std::string& simulatorDirectory, const RecordingRequest& recording);

// Why the simulator's state directory cannot serve as a bus now (missing, not a directory, no
// readable or valid bus.json, its lock not obtainable), as one line that names it; empty when it can,
// and always on the Linux backends. Changes nothing in the directory.
std::string SimulatorProblem(const Platform& platform);

// The failure of the first request a simulated bus made from a recording refused, as its text
// ("differs from the recording at exchange N: sent … expected …"); empty when none came, and always on
// the Linux backends. It stays once it came, so a command that went on past it still fails.
std::string ReplayDivergence(const Platform& platform);

// The process-wide platform of programs that only link the flat C API: made on first use with
// CreatePlatform() and kept until the process ends.
Platform& ProcessPlatform();

}  // namespace torvel
