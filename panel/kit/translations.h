// SPDX-License-Identifier: LGPL-2.1-or-later
// The panel in the person's language: its own translation (embedded, :/i18n/uvc-torvel_<lang>.qm) and
// Qt's for its standard buttons (qtbase_<lang>.qm from Qt's translations folder), chosen by a locale —
// the system's (LANG, LC_ALL) when the panel starts. The English texts are the sources: a locale the
// panel has no translation for keeps the panel, and Qt's buttons, in English.
#pragma once

#include <QByteArray>
#include <QLocale>

namespace torvel::panel {

struct InstalledTranslations {
  bool panel = false;  // the panel's own translation for the locale was found and installed
  bool qt = false;     // Qt's, beside it
};

// Replaces the translations installed by an earlier call with those for `locale`; needs the
// application object. Windows made afterwards show their texts in that language.
InstalledTranslations InstallTranslations(const QLocale& locale = QLocale::system());

// A skin's SVG source with the words of its `<text>` element that reads `english` (the title band's
// subtitle) translated in `context`; the source as it is when it has no such element.
QByteArray WithTranslatedSkinText(QByteArray svg, const char* context, const char* english);

}  // namespace torvel::panel
