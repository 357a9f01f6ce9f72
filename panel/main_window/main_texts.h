// SPDX-License-Identifier: LGPL-2.1-or-later
// The main window's translation context: its tables mark their texts with QT_TRANSLATE_NOOP in
// kTextContext, and its code asks MainText::tr. Reasons that come from the core stay in English.
#pragma once

#include <QCoreApplication>

namespace torvel::panel {

struct MainText {
  Q_DECLARE_TR_FUNCTIONS(MainWindow)
};

namespace main_window {
inline constexpr char kTextContext[] = "MainWindow";
}  // namespace main_window

}  // namespace torvel::panel
