// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/kit/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace torvel::panel {
namespace {

struct Installed {
  std::unique_ptr<QTranslator> panel;
  std::unique_ptr<QTranslator> qt;
};

Installed& Current() {
  static Installed installed;
  return installed;
}

// The translator for `locale` from `folder`, installed; null when the folder has none for it.
std::unique_ptr<QTranslator> Install(const QLocale& locale, const QString& name, const QString& folder) {
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(locale, name, QStringLiteral("_"), folder)) return nullptr;
  QCoreApplication::installTranslator(translator.get());
  return translator;
}

}  // namespace

InstalledTranslations InstallTranslations(const QLocale& locale) {
  Installed& installed = Current();
  for (auto* old : {installed.panel.get(), installed.qt.get()}) {
    if (old != nullptr) QCoreApplication::removeTranslator(old);
  }
  installed = {};
  installed.panel = Install(locale, QStringLiteral("uvc-torvel"), QStringLiteral(":/i18n"));
  // Qt's buttons follow the panel's language, never a language of their own beside an English panel.
  if (installed.panel) {
    installed.qt = Install(locale, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  }
  return {installed.panel != nullptr, installed.qt != nullptr};
}

QByteArray WithTranslatedSkinText(QByteArray svg, const char* context, const char* english) {
  QByteArray shown = QCoreApplication::translate(context, english).toHtmlEscaped().toUtf8();
  return svg.replace(QByteArray(">") + english + "<", ">" + shown + "<");
}

}  // namespace torvel::panel
