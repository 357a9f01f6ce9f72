// SPDX-License-Identifier: LGPL-2.1-or-later
// Handles of the flat API: the live set behind QZUVC_HANDLE, the platform the API runs on, and the
// helpers every QZUVC_ function uses to check its handle, turn 1/0 into result codes and stop
// exceptions at its edge.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "control/bridge/register_map.h"
#include "control/capi/qzuvc.h"
#include "control/my_uvc_control.h"

namespace torvel::qzuvc {

// Runs the flat API on `platform` instead of the process platform (null: back to the process
// platform). For tests and embedders that made their own platform; call before opening handles.
void UsePlatform(Platform* platform);
Platform& CurrentPlatform();

// Creates a control object with state 1 and registers its handle.
QZUVC_HANDLE CreateHandle();

// The object behind a live handle whose state is 1; null for anything else. The object stays alive
// while the caller holds the pointer, even if another thread closes the handle meanwhile.
std::shared_ptr<MyUVCControl> Lookup(QZUVC_HANDLE handle);

// The object behind a live handle, for a call that goes to the card. Null for a handle that is not
// live; null too while a firmware job of the handle runs, with "<who>: refused while a firmware job
// runs on this handle" as its last error: the job holds the card for its whole length, and a call
// would otherwise wait for all of it (for ever while the card holds a page back).
std::shared_ptr<MyUVCControl> LookupIdle(QZUVC_HANDLE handle, const char* who);

// Forgets a handle; false when it was not live.
bool Release(QZUVC_HANDLE handle);

// Takes a live handle out of the table and hands over its object: of two threads closing one handle,
// exactly one gets the object (and closes it), the other null.
std::shared_ptr<MyUVCControl> Take(QZUVC_HANDLE handle);

// A call refused on its arguments: the reason becomes the handle's last error (when the handle is
// live) and the result is QZUVC_RS_FAILED.
QZUVC_RS RefuseOn(QZUVC_HANDLE handle, std::string reason);

// RefuseOn with "<who>: <parameter> is null".
QZUVC_RS RefuseNull(QZUVC_HANDLE handle, const char* who, const char* parameter);

// "<who>: <value> is outside <low>-<high>", the reason of a value refusal.
std::string OutsideText(const char* who, std::int64_t value, ValueRange range);

// The handler of every QZUVC_ entry point (`QZUVC_RS QZUVC_X(...) try { ... } catch (...) { return
// EscapedException(__func__); }`): no exception may leave the flat API into a C caller. Traces what
// escaped under the entry point's name and returns QZUVC_RS_FAILED. Only call from a catch handler.
QZUVC_RS EscapedException(const char* entryPoint) noexcept;

inline QZUVC_RS ResultOf(int deviceResult) { return deviceResult ? QZUVC_RS_SUCCESS : QZUVC_RS_FAILED; }

}  // namespace torvel::qzuvc
