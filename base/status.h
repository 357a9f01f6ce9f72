// SPDX-License-Identifier: LGPL-2.1-or-later
// Status: how an operation ended — ok, or a kind and a one-line reason that names the step that
// failed and the OS or device text beneath it ("write page 0x0401: hidraw3: write: Broken pipe").
// The system's 1/0 results and flat-API codes stay; a Status travels beside them to the person.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace torvel {

enum class StatusKind {
  Ok,
  Failed,        // the device or the OS refused or did not answer
  NotFound,      // no such card, file or entry
  Busy,          // another job holds the card
  InvalidInput,  // a file or argument the operation cannot use
  Cancelled,
};

class Status {
 public:
  Status() = default;  // ok

  static Status Ok() { return {}; }
  static Status Failure(std::string reason) { return Status(StatusKind::Failed, std::move(reason)); }
  static Status Failure(StatusKind kind, std::string reason) { return Status(kind, std::move(reason)); }

  bool ok() const { return kind_ == StatusKind::Ok; }
  StatusKind kind() const { return kind_; }
  const std::string& reason() const { return reason_; }

  // The same failure with the step in front ("size record: " + reason); an ok status stays ok.
  Status InStep(std::string_view step) const;

 private:
  Status(StatusKind kind, std::string reason) : kind_(kind), reason_(std::move(reason)) {}

  StatusKind kind_ = StatusKind::Ok;
  std::string reason_;
};

// strerror's text for error, taken the thread-safe way (strerror may share one buffer between threads).
std::string SystemErrorText(int error);

// The reason of a failed OS call in the form "<what>: <strerror>"; for EPIPE, ENODEV and ENOENT on a
// device it adds " (device unplugged?)", the usual cause on a USB bus.
std::string OsErrorText(std::string_view what, int error);

}  // namespace torvel
