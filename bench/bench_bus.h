// SPDX-License-Identifier: LGPL-2.1-or-later
// A simulated bus in a temporary directory for one benchmark, with tracing off.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/trace.h"
#include "sim/faces/sim_bench.h"

namespace torvel::bench {

// The outcome of a request the bench sent, as a bool; a refusal lands in `last`.
inline bool Took(const Status& status, Status& last) {
  if (!status.ok()) last = status;
  return status.ok();
}
inline int Transferred(const sim::ControlResult& result, Status& last) {
  if (result.transferred < 0) last = result.status;
  return result.transferred;
}

class BenchBus {
 public:
  explicit BenchBus(UsbIds model, int eraseBusyPolls = 2) {
    std::string pattern = (std::filesystem::temp_directory_path() / "torvel-bench-XXXXXX").string();
    directory = mkdtemp(pattern.data());
    sim::InitOptions options;
    options.model = model;
    options.eraseBusyPolls = eraseBusyPolls;
    Status error;
    if (!(error = sim::SimBench::Init(directory, options)).ok()) std::abort();
    SetTraceSink({});
  }
  ~BenchBus() { std::filesystem::remove_all(directory); }
  BenchBus(const BenchBus&) = delete;
  BenchBus& operator=(const BenchBus&) = delete;

  // Keeps card 1's wire log from growing across iterations.
  void ForgetWire() const { std::filesystem::resize_file(sim::WireLogPath(directory, 1), 0); }

  std::string directory;
};

}  // namespace torvel::bench
