// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/kit/window_system.h"

#include <QGuiApplication>
#include <array>

namespace torvel::panel {
namespace {

// Matches the running Qt platform plugin's name by prefix against a small table and returns that
// row's traits, or the struct's defaults when no row fits.
struct KnownPlatform {
  QStringView prefix;  // Qt's plugin names: "wayland", "wayland-egl", "wayland-generic"
  WindowSystem traits;
};

constexpr std::array kKnownPlatforms{
    KnownPlatform{u"wayland", {.maskCutsOutline = false, .clientPlacesWindows = false}},
    KnownPlatform{u"xcb", {.maskCutsOutline = true, .clientPlacesWindows = true, .sinkDrawsOnWindow = true}},
};

}  // namespace

WindowSystem WindowSystem::ForPlatform(QStringView platformName) {
  for (const KnownPlatform& known : kKnownPlatforms) {
    // "wayland-egl" takes the "wayland" row.
    if (platformName.startsWith(known.prefix)) return known.traits;
  }
  // "offscreen" lands here and, unlike xcb, gets sinkDrawsOnWindow false.
  return {};
}

WindowSystem WindowSystem::Current() { return ForPlatform(QGuiApplication::platformName()); }

}  // namespace torvel::panel
