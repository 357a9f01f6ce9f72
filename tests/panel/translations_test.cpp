// SPDX-License-Identifier: LGPL-2.1-or-later
// The panel in German and in English: every text a person sees or a screen reader reads in the
// windows has a German translation, the German file keeps each text's placeholders, and a locale the
// panel has no translation for leaves the windows exactly as their English tables say.
#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QButtonGroup>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <set>

#include "base/product_ids.h"
#include "panel/assets/assets.h"
#include "panel/dialogs/advanced_options_dialog.h"
#include "panel/dialogs/colour_dialog.h"
#include "panel/engineering/engineering_dialog.h"
#include "panel/kit/accessible_groups.h"
#include "panel/kit/dialog_units.h"
#include "panel/kit/translations.h"
#include "panel/main_window/main_layout.h"
#include "panel/main_window/main_window.h"
#include "panel/main_window/picture_menu.h"
#include "panel/main_window/status_panel.h"
#include "sim/backends/sim_platform.h"
#include "sim/backends/virtual_clock.h"
#include "tests/panel/sim_card_fixture.h"

using namespace torvel;
using namespace torvel::panel;
using torvel::panel::testing::SimCard;

namespace {

const char* const kContexts[] = {"MainWindow", "EngineeringDialog", "AdvancedOptionsDialog", "ColourDialog",
                                 "NoticeLine"};

// One text a window shows: where it is ("notice/toolTip") and what it says.
struct Shown {
  QString where;
  QString text;
};

// Every text of a window and its children, in the order Qt keeps them: titles, captions, button and
// label texts, tool tips, accessible names and the menu items.
std::vector<Shown> TextsOf(QWidget& window) {
  std::vector<Shown> texts;
  auto add = [&](const QObject& owner, const char* what, const QString& text) {
    if (!text.isEmpty()) texts.push_back({owner.metaObject()->className() + QStringLiteral("/") + what, text});
  };
  std::vector<QWidget*> widgets{&window};
  for (QWidget* child : window.findChildren<QWidget*>()) widgets.push_back(child);
  for (QWidget* widget : widgets) {
    add(*widget, "windowTitle", widget->isWindow() ? widget->windowTitle() : QString());
    add(*widget, "toolTip", widget->toolTip());
    add(*widget, "accessibleName", widget->accessibleName());
    if (auto* label = qobject_cast<QLabel*>(widget)) add(*widget, "text", label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) add(*widget, "text", button->text());
    if (auto* frame = qobject_cast<QGroupBox*>(widget)) add(*widget, "title", frame->title());
    for (QAction* action : widget->actions()) add(*action, "text", action->text());
  }
  // The captions radio groups are announced by, as a screen reader asks for them.
  InstallAccessibleGroups();
  for (QButtonGroup* group : window.findChildren<QButtonGroup*>()) {
    QAccessibleInterface* announced = QAccessible::queryAccessibleInterface(group);
    add(*group, "caption", announced != nullptr ? announced->text(QAccessible::Name) : QString());
  }
  return texts;
}

// The windows of the panel as they first show, made in the language installed now.
std::vector<Shown> PanelTexts(Platform& platform) {
  std::vector<Shown> all;
  auto append = [&](QWidget& window) {
    for (Shown& shown : TextsOf(window)) all.push_back(std::move(shown));
  };
  MainWindow window;
  PictureMenu menu(window);
  StatusPanel(window).Reset();  // as the window shows with no card
  append(window);
  append(menu.menu());
  EngineeringDialog engineering(platform);
  append(engineering);
  AdvancedOptionsDialog advanced(nullptr, QDir::temp().filePath(QStringLiteral("torvel-i18n-test/advanced.txt")));
  append(advanced);
  ColourDialog colour;
  append(colour);
  return all;
}

// The German file holds `text` as a translation of its own (a name such as "HDMI" reads the same).
bool KeptAsTranslation(const QTranslator& german, const QString& text) {
  QByteArray source = text.toUtf8();
  for (const char* context : kContexts) {
    if (german.translate(context, source.constData()) == text) return true;
  }
  return false;
}

// The program's name and values without words (the colour dialog's "255").
bool NeedsNoTranslation(const QString& text) {
  static const QRegularExpression word(QStringLiteral("[A-Za-z]"));
  return text == QStringLiteral("UVC Torvel") || !word.match(text).hasMatch();
}

QStringList Placeholders(const QString& text) {
  QStringList found;
  static const QRegularExpression placeholder(QStringLiteral("%\\d"));
  for (const QRegularExpressionMatch& match : placeholder.globalMatch(text)) found << match.captured();
  found.sort();
  return found;
}

}  // namespace

class TranslationsTest : public QObject {
  Q_OBJECT

 private:
  SimCard card_{{ids::VID_F, ids::PID_F01}};
  std::unique_ptr<Platform> platform_ =
      sim::CreateSimulatedPlatform(card_.Directory(), std::make_unique<sim::VirtualClock>());

 private slots:
  void cleanup() { InstallTranslations(QLocale(QLocale::English, QLocale::UnitedStates)); }

  // The same windows in English and in German, text by text: a German text that still reads as the
  // English one is a text the code does not translate or the file lacks, unless the file keeps it on
  // purpose. Qt's own buttons come in German beside the panel.
  void everyShownTextHasItsGermanTranslation() {
    QVERIFY(!InstallTranslations(QLocale(QLocale::English, QLocale::UnitedStates)).panel);
    std::vector<Shown> english = PanelTexts(*platform_);
    InstalledTranslations installed = InstallTranslations(QLocale(QLocale::German, QLocale::Germany));
    QVERIFY(installed.panel);
    QVERIFY(installed.qt);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    std::vector<Shown> german = PanelTexts(*platform_);
    QCOMPARE(german.size(), english.size());

    QTranslator file;
    QVERIFY(file.load(QStringLiteral(":/i18n/uvc-torvel_de.qm")));
    QStringList untranslated;
    for (std::size_t i = 0; i < english.size(); ++i) {
      QCOMPARE(german[i].where, english[i].where);
      if (german[i].text == english[i].text && !NeedsNoTranslation(english[i].text) &&
          !KeptAsTranslation(file, english[i].text)) {
        untranslated << english[i].where + QStringLiteral(": ") + english[i].text;
      }
    }
    QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(u'\n')));
    // What a screen reader says of a status value joins the German field and value.
    auto manufacturer = std::find_if(german.begin(), german.end(), [](const Shown& shown) {
      return shown.where.endsWith(QStringLiteral("accessibleName")) &&
             shown.text.startsWith(QStringLiteral("Hersteller: "));
    });
    QVERIFY(manufacturer != german.end());
    QCOMPARE(manufacturer->text, QStringLiteral("Hersteller: Unbekannt"));
    // The title band's subtitle is drawn by the skin.
    QByteArray skin = WithTranslatedSkinText(AssetSource(kMainSkinId), "MainWindow", "capture card control panel");
    QVERIFY(skin.contains(">Bedienfeld für Capture-Karten<"));
  }

  // Every message of the German file is finished and keeps its source's placeholders, so no
  // message the windows build with arg() loses a value.
  void germanFileIsCompleteAndKeepsPlaceholders() {
    QFile ts(QStringLiteral(GERMAN_TS_FILE));
    QVERIFY(ts.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&ts);
    QString source;
    int messages = 0;
    QStringList faults;
    while (xml.readNext() != QXmlStreamReader::EndDocument && !xml.hasError()) {
      if (!xml.isStartElement()) continue;
      if (xml.name() == QStringLiteral("source")) source = xml.readElementText();
      if (xml.name() != QStringLiteral("translation")) continue;
      ++messages;
      bool unfinished = xml.attributes().value(QStringLiteral("type")) == QStringLiteral("unfinished");
      QString german = xml.readElementText();
      if (unfinished || german.isEmpty()) faults << QStringLiteral("untranslated: ") + source;
      if (Placeholders(german) != Placeholders(source)) faults << QStringLiteral("placeholders differ: ") + source;
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY(messages > 100);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
  }

  // A locale without a translation (French here) and the plain C locale keep the panel English: each
  // control of the main window shows its table's text as it is, and Qt's buttons stay English too.
  void aLocaleWithoutTranslationKeepsTheEnglishTables() {
    for (const QLocale& locale : {QLocale(QLocale::French, QLocale::France), QLocale::c()}) {
      InstalledTranslations installed = InstallTranslations(locale);
      QVERIFY(!installed.panel && !installed.qt);
      QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
      MainWindow window;
      for (const TemplateItem& item : MainDialog().items) {
        auto* label = qobject_cast<QLabel*>(window.Control(item.id));
        auto* button = qobject_cast<QAbstractButton*>(window.Control(item.id));
        if (label != nullptr && item.kind != ItemKind::Custom) QCOMPARE(label->text(), QString::fromUtf8(item.text));
        if (button != nullptr && item.kind == ItemKind::Radio) QCOMPARE(button->text(), QString::fromUtf8(item.text));
      }
    }
  }
};

QTEST_MAIN(TranslationsTest)
#include "translations_test.moc"
