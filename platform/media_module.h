// SPDX-License-Identifier: LGPL-2.1-or-later
// The media module: the media engine (GStreamer) and every piece of code that calls it — the capture
// graphs, the media-device backends, the simulator's test sources — built as one shared object and
// loaded the first time something asks for it. A program that only talks to registers (torvelctl
// status, get, set, i2c, …) never loads GStreamer or GLib, which make up most of a process's start-up
// cost otherwise.
//
// The module exports plain entry functions (TORVEL_MEDIA_ENTRY, with C names); each layer reaches its
// own entries through MediaModuleFunction beside the interface it serves, so no layer above includes
// the module's code. A program in the build tree loads the module of its build tree, an installed
// one the installed module.
#pragma once

#include <functional>
#include <memory>

#include "platform/media_devices.h"

#define TORVEL_MEDIA_ENTRY extern "C" __attribute__((visibility("default")))

namespace torvel {

// The address of the module's entry `name`, loading the module on the first call (thread-safe). A
// module that cannot be loaded, or lacks the entry, is a broken installation, as a missing shared
// library is: the reason goes to stderr and the trace, and the process ends with exit code 127.
void* MediaModuleEntry(const char* name);

template <class Function>
Function* MediaModuleFunction(const char* name) {
  return reinterpret_cast<Function*>(MediaModuleEntry(name));
}

// For programs that link the media code themselves (tests, benchmarks): `lookup` answers every entry
// by name from the program, and the module is never loaded, so no code runs in two copies. Call it
// before the first entry is asked for.
void UseLinkedMediaEntries(void* (*lookup)(const char* name));

// A media-device backend made by `make` (from the module) the first time one of its calls is made, so
// that holding a Platform costs nothing until a device list or a source is asked for.
std::unique_ptr<MediaDevices> LoadedOnFirstUse(std::function<MediaDevices*()> make);

}  // namespace torvel
