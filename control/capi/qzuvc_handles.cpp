// SPDX-License-Identifier: LGPL-2.1-or-later
#include "control/capi/qzuvc_handles.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>

#include "base/trace.h"
#include "platform/registry.h"

namespace torvel::qzuvc {
namespace {

std::atomic<Platform*> overridePlatform{nullptr};

// Live handles. A handle is the object's address as the caller sees it; it is never dereferenced
// before it has been found here, so a closed or made-up handle cannot reach freed memory.
struct HandleTable {
  std::mutex mutex;
  std::map<const void*, std::shared_ptr<MyUVCControl>> live;
};

HandleTable& Table() {
  static HandleTable table;
  return table;
}

}  // namespace

void UsePlatform(Platform* platform) { overridePlatform = platform; }

Platform& CurrentPlatform() {
  Platform* platform = overridePlatform.load();
  return platform != nullptr ? *platform : ProcessPlatform();
}

QZUVC_HANDLE CreateHandle() {
  Platform& platform = CurrentPlatform();
  auto control = std::make_shared<MyUVCControl>(platform);
  control->MarkCreated();
  auto handle = reinterpret_cast<QZUVC_HANDLE>(control.get());
  HandleTable& table = Table();
  std::lock_guard lock(table.mutex);
  table.live[handle] = std::move(control);
  return handle;
}

std::shared_ptr<MyUVCControl> Lookup(QZUVC_HANDLE handle) {
  HandleTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto found = table.live.find(handle);
  if (found == table.live.end() || found->second->State() != 1) return nullptr;
  return found->second;
}

std::shared_ptr<MyUVCControl> LookupIdle(QZUVC_HANDLE handle, const char* who) {
  std::shared_ptr<MyUVCControl> control = Lookup(handle);
  if (!control || !control->JobRunning()) return control;
  control->NoteFailure(
      Status::Failure(StatusKind::Busy, std::string(who) + ": refused while a firmware job runs on this handle"));
  return nullptr;
}

bool Release(QZUVC_HANDLE handle) {
  HandleTable& table = Table();
  std::lock_guard lock(table.mutex);
  return table.live.erase(handle) == 1;
}

std::shared_ptr<MyUVCControl> Take(QZUVC_HANDLE handle) {
  HandleTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto found = table.live.find(handle);
  if (found == table.live.end() || found->second->State() != 1) return nullptr;
  std::shared_ptr<MyUVCControl> control = std::move(found->second);
  table.live.erase(found);
  return control;
}

QZUVC_RS RefuseOn(QZUVC_HANDLE handle, std::string reason) {
  if (std::shared_ptr<MyUVCControl> control = Lookup(handle)) {
    control->NoteFailure(Status::Failure(StatusKind::InvalidInput, std::move(reason)));
  }
  return QZUVC_RS_FAILED;
}

QZUVC_RS RefuseNull(QZUVC_HANDLE handle, const char* who, const char* parameter) {
  return RefuseOn(handle, std::string(who) + ": " + parameter + " is null");
}

std::string OutsideText(const char* who, std::int64_t value, ValueRange range) {
  return std::string(who) + ": " + std::to_string(value) + " is outside " + std::to_string(range.low) + "-" +
         std::to_string(range.high);
}

QZUVC_RS EscapedException(const char* entryPoint) noexcept {
  try {
    throw;
  } catch (const std::exception& failure) {
    Trace("%s : failed: %s\n", entryPoint, failure.what());
  } catch (...) {
    Trace("%s : failed: unknown exception\n", entryPoint);
  }
  return QZUVC_RS_FAILED;
}

}  // namespace torvel::qzuvc
