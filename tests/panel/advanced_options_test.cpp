// SPDX-License-Identifier: LGPL-2.1-or-later
// The Advanced Options dialog on a simulated card: what each button sends and what the technician is
// told, the engineering dialog's Ctrl+D binding, and the memory file of its three boxes.
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/trace.h"

#include "base/product_ids.h"
#include "panel/dialogs/advanced_options_dialog.h"
#include "panel/dialogs/advanced_options_ids.h"
#include "panel/engineering/engineering_dialog.h"
#include "panel/kit/notice_line.h"
#include "panel/kit/prompter.h"
#include "panel/session/card_commands.h"
#include "panel/shell/advanced_options_link.h"
#include "platform/debug_output.h"
#include "sim/backends/sim_platform.h"
#include "sim/backends/virtual_clock.h"
#include "tests/panel/sim_card_fixture.h"

using namespace torvel;
using namespace torvel::panel;
using namespace torvel::panel::advanced_options;
using torvel::panel::testing::SimCard;
using Lines = std::vector<std::string>;
using D = AdvancedOptionsDialog;

namespace {

constexpr UsbIds kModel{ids::VID_F, ids::PID_F01};

// The write request of `text` to controller register `reg`, as the card's wire log shows it.
std::string WriteRequest(int reg, const std::string& text) {
  QString line =
      QStringLiteral("OUT 0b 55 %1 %2").arg(reg, 2, 16, QLatin1Char('0')).arg(text.size(), 2, 16, QLatin1Char('0'));
  for (unsigned char c : text) line += QStringLiteral(" %1").arg(c, 2, 16, QLatin1Char('0'));
  return line.toStdString();
}

// Lines as Qt Test prints them when a comparison fails.
QStringList Printable(const Lines& lines) {
  QStringList printable;
  for (const std::string& line : lines) printable << QString::fromStdString(line);
  return printable;
}

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// The card as the engineering dialog holds it: open through card commands of their own, its first
// register read done.
struct EngineeringCard {
  explicit EngineeringCard(SimCard& card)
      : platform(sim::CreateSimulatedPlatform(card.Directory(), std::make_unique<sim::VirtualClock>())) {
    platform->mediaDevices.reset();
    commands = std::make_unique<CardCommands>(*platform);
    OpenOptions options;
    options.startCapture = false;
    std::optional<bool> opened;
    commands->Open(card.bus().wire().Cards().at(0).instanceId, options, nullptr,
                   [&](Answer<OpenedCard> a) { opened = a.ok(); });
    if (!QTest::qWaitFor([&] { return opened.has_value(); }) || !*opened) qFatal("the card did not open");
    // The dialog's first read, which leaves the card's HID interface open.
    std::optional<bool> read;
    commands->ReadRegisters(0x55, 0x0D, 1, nullptr, [&](Answer<RegisterBytes> a) { read = a.ok(); });
    if (!QTest::qWaitFor([&] { return read.has_value(); }) || !*read) qFatal("the card did not answer");
    card.MarkWire();
  }
  // Waits until every call made so far has run.
  void Drain() {
    bool idle = false;
    commands->WhenIdle(nullptr, [&] { idle = true; });
    if (!QTest::qWaitFor([&] { return idle; })) qFatal("the commands did not answer");
  }
  std::unique_ptr<Platform> platform;
  std::unique_ptr<CardCommands> commands;  // goes before the platform
};

struct CollectedOutput : DebugOutput {
  void Write(std::string_view text) override { texts.emplace_back(text); }
  std::vector<std::string> texts;
};

}  // namespace

class AdvancedOptionsTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir home_;
  ScriptedPrompter* prompter_ = nullptr;

  QString MemoryPath() const { return home_.filePath(QStringLiteral("docs/UVC/UVC_TORVEL_ADVANCED.TXT")); }

  // Presses `button` and waits for its message; the messages shown so far.
  static bool PressAndWait(D& dialog, int button) {
    QSignalSpy answered(&dialog, &D::answered);
    dialog.Button(button)->click();
    return QTest::qWaitFor([&] { return answered.count() > 0; });
  }

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    // The program's own documents folder goes under a private home.
    qputenv("HOME", home_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home_.filePath(QStringLiteral("config")).toUtf8());
  }
  void init() {
    prompter_ = new ScriptedPrompter;
    SetCurrentPrompter(prompter_);
    QFile::remove(MemoryPath());
  }
  void cleanup() {
    SetCurrentPrompter(nullptr);
    delete prompter_;
  }

  // Each button's call on the card: what goes out and what the technician reads. The device decides
  // what it accepts; a refused text sends nothing.
  void buttonsSendTheirCallAndShowItsMessage_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("request");  // "" for nothing sent

    const std::string name30(30, 'v');
    QTest::newRow("video name") << kSetVideoName << "Studio Cam"
                                << "Success to set video filter name !"
                                << QString::fromStdString(WriteRequest(0x02, "Studio Cam"));
    QTest::newRow("30-character name") << kSetAudioName << QString::fromStdString(name30)
                                       << "Success to set audio filter name !"
                                       << QString::fromStdString(WriteRequest(0x03, name30));
    QTest::newRow("31-character video name")
        << kSetVideoName << QString(31, QLatin1Char('v')) << "Fail to set video filter name !"
        << "";
    QTest::newRow("31-character audio name")
        << kSetAudioName << QString(31, QLatin1Char('a')) << "Fail to set audio filter name !"
        << "";
    QTest::newRow("serial") << kSetSerial << "TV123456"
                            << "Success to set serial number !"
                            << QString::fromStdString(WriteRequest(0x05, "TV123456"));
    QTest::newRow("7-character serial") << kSetSerial << "TV12345"
                                        << "Fail to set serial number !"
                                        << "";
    QTest::newRow("serial with a dash") << kSetSerial << "TV-12345"
                                        << "Fail to set serial number !"
                                        << "";
    QTest::newRow("clear video") << kClearVideoName << ""
                                 << "Success to clear video filter name !"
                                 << "OUT 0b 55 02 00";
    QTest::newRow("clear audio") << kClearAudioName << ""
                                 << "Success to clear audio filter name !"
                                 << "OUT 0b 55 03 00";
    QTest::newRow("clear serial") << kClearSerial << ""
                                  << "Success to clear serial number !"
                                  << "OUT 0b 55 05 00";
  }
  void buttonsSendTheirCallAndShowItsMessage() {
    QFETCH(int, button);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QString, request);
    SimCard card(kModel);
    EngineeringCard held(card);
    D dialog(nullptr, MemoryPath());
    dialog.Bind(held.commands.get());
    for (int box : {kVideoNameBox, kAudioNameBox, kSerialBox}) dialog.Box(box)->setText(text);

    QVERIFY(PressAndWait(dialog, button));
    QCOMPARE(prompter_->messageTexts(), QStringList{message});
    // A failure's reason is on the dialog's notice line, naming the step.
    bool failed = message.startsWith(QStringLiteral("Fail"));
    QCOMPARE(dialog.notice().showsFailure(), failed);
    if (failed)
      QVERIFY2(dialog.notice().text().startsWith(QStringLiteral("Set the ")), qPrintable(dialog.notice().text()));
    Lines expected;
    if (!request.isEmpty()) expected.push_back(request.toStdString());
    QCOMPARE(Printable(card.Requests(request.isEmpty() ? 18 : request.size())), Printable(expected));
  }

  // Names set, then written to flash: the card keeps them there and resets to announce them.
  void writeCommitsTheNamesToFlash() {
    SimCard card(kModel);
    EngineeringCard held(card);
    D dialog(nullptr, MemoryPath());
    dialog.Bind(held.commands.get());
    dialog.Box(kVideoNameBox)->setText(QStringLiteral("Bench Video"));
    dialog.Box(kAudioNameBox)->setText(QStringLiteral("Bench Audio"));
    QVERIFY(PressAndWait(dialog, kSetVideoName));
    QVERIFY(PressAndWait(dialog, kSetAudioName));
    QVERIFY(PressAndWait(dialog, kWriteToFlash));

    QCOMPARE(prompter_->messageTexts().last(), QStringLiteral("Success to write updated filter name !"));
    std::vector<sim::CardView> cards = card.bus().wire().Cards(true);
    QCOMPARE(cards.at(0).flashVideoName, std::optional<std::string>("Bench Video"));
    QCOMPARE(cards.at(0).flashAudioName, std::optional<std::string>("Bench Audio"));
    QCOMPARE(Printable(card.Requests()),
             Printable(Lines{WriteRequest(0x02, "Bench Video").substr(0, 18),
                             WriteRequest(0x03, "Bench Audio").substr(0, 18), "OUT 0b 55 04 01 01", "OUT 12 00"}));
  }

  // Without a card bound the buttons do nothing at all; while the engineering dialog's job holds the
  // card nothing is sent either, and the failure shows with its reason; Enter in a box only hides the
  // dialog.
  void nothingIsSentWithoutAnIdleCard() {
    SimCard card(kModel);
    EngineeringCard held(card);
    D dialog(nullptr, MemoryPath());
    dialog.Box(kVideoNameBox)->setText(QStringLiteral("Studio"));
    dialog.Box(kSerialBox)->setText(QStringLiteral("TV123456"));
    const int buttons[] = {kSetVideoName, kSetAudioName, kClearVideoName, kClearAudioName,
                           kSetSerial,    kClearSerial,  kWriteToFlash};
    for (int button : buttons) dialog.Button(button)->click();
    held.Drain();
    QCOMPARE(prompter_->messageTexts(), QStringList{});

    dialog.Bind(held.commands.get(), [] { return Status::Failure(StatusKind::Busy, "the card is busy with a job"); });
    QVERIFY(PressAndWait(dialog, kSetVideoName));
    QVERIFY(PressAndWait(dialog, kWriteToFlash));
    QCOMPARE(prompter_->messageTexts(),
             (QStringList{"Fail to set video filter name !", "Fail to write updated filter name !"}));
    QCOMPARE(dialog.notice().text(), QStringLiteral("The card is busy with a job: nothing sent"));

    dialog.Bind(held.commands.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(dialog.Box(kVideoNameBox), Qt::Key_Return);
    QVERIFY(!dialog.isVisible());
    held.Drain();
    QCOMPARE(Printable(card.Requests()), QStringList{});
    QCOMPARE(prompter_->messageTexts().size(), 2);
  }

  // Ctrl+D on the engineering dialog shows the dialog on that dialog's card, or on none when it has
  // none; closing the engineering dialog hides it and ends the binding; the dialog goes with the
  // engineering dialog and leaves its boxes in the documents folder.
  void engineeringDialogBindsItToItsCard() {
    SimCard card(kModel);
    auto platform = sim::CreateSimulatedPlatform(card.Directory(), std::make_unique<sim::VirtualClock>());
    platform->mediaDevices.reset();
    auto engineering = std::make_unique<EngineeringDialog>(*platform);
    D* advanced = AttachAdvancedOptions(*engineering, nullptr);
    QSignalSpy prepared(engineering.get(), &EngineeringDialog::prepared);
    engineering->PrepareForDevice({card.bus().wire().Cards()[0].instanceId, kModel.vendorId, kModel.productId});
    engineering->show();
    QTRY_COMPARE(prepared.count(), 1);
    card.MarkWire();

    engineering->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(engineering.get()));
    QTest::keyClick(engineering.get(), Qt::Key_D, Qt::ControlModifier);
    QVERIFY(advanced->isVisible());
    QVERIFY(advanced->bound());
    advanced->Box(kSerialBox)->setText(QStringLiteral("AB12CD34"));
    QVERIFY(PressAndWait(*advanced, kSetSerial));
    QCOMPARE(prompter_->messageTexts(), QStringList{"Success to set serial number !"});
    const std::string serialRequest = WriteRequest(0x05, "AB12CD34");
    QCOMPARE(Printable(card.Requests(serialRequest.size())), Printable(Lines{serialRequest}));

    QTest::keyClick(engineering.get(), Qt::Key_Escape);
    QVERIFY(!advanced->isVisible());
    QVERIFY(!advanced->bound());

    // Shown again while the engineering dialog has no card (it did not open): bound to none.
    QVERIFY(card.bus().Unplug(1));
    engineering->PrepareForDevice({card.bus().wire().Cards(true)[0].instanceId, kModel.vendorId, kModel.productId});
    engineering->show();
    QTRY_COMPARE(prepared.count(), 2);
    QVERIFY(!prepared.at(1).at(0).toBool());
    engineering->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(engineering.get()));
    QTest::keyClick(engineering.get(), Qt::Key_D, Qt::ControlModifier);
    QVERIFY(advanced->isVisible());
    QVERIFY(!advanced->bound());
    advanced->Button(kSetSerial)->click();
    QCOMPARE(prompter_->messageTexts().size(), 1);
    QTest::keyClick(engineering.get(), Qt::Key_Escape);

    QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                   QStringLiteral("/UVC/UVC_TORVEL_ADVANCED.TXT");
    QVERIFY(path.startsWith(home_.path()));
    QFile::remove(path);
    engineering.reset();
    QCOMPARE(FileBytes(path), QByteArray("\r\n\r\nAB12CD34\r\n"));
  }

  // The boxes survive a run: written whole (CR LF lines, through a temporary file) whenever the dialog
  // hides or goes, read back into the boxes by the next one. Missing lines read as empty, LF alone is
  // accepted, and a dialog never filled leaves three empty lines.
  void memoryFileKeepsTheBoxes() {
    {
      D dialog(nullptr, MemoryPath());
      QCOMPARE(dialog.Box(kVideoNameBox)->text(), QString());
      dialog.show();
      dialog.Box(kVideoNameBox)->setText(QStringLiteral("Studio Cam"));
      dialog.Box(kAudioNameBox)->setText(QStringLiteral("Studio Mic"));
      dialog.Box(kSerialBox)->setText(QStringLiteral("TV123456"));
      dialog.reject();
      QCOMPARE(FileBytes(MemoryPath()), QByteArray("Studio Cam\r\nStudio Mic\r\nTV123456\r\n"));
      QCOMPARE(QDir(QFileInfo(MemoryPath()).absolutePath()).entryList(QDir::Files),
               QStringList{"UVC_TORVEL_ADVANCED.TXT"});
      dialog.Box(kSerialBox)->setText(QStringLiteral("TV654321"));
    }
    QCOMPARE(FileBytes(MemoryPath()), QByteArray("Studio Cam\r\nStudio Mic\r\nTV654321\r\n"));
    {
      D dialog(nullptr, MemoryPath());
      QCOMPARE(dialog.Box(kVideoNameBox)->text(), QStringLiteral("Studio Cam"));
      QCOMPARE(dialog.Box(kAudioNameBox)->text(), QStringLiteral("Studio Mic"));
      QCOMPARE(dialog.Box(kSerialBox)->text(), QStringLiteral("TV654321"));
    }

    WriteFile(MemoryPath(), "Only Video\n");
    {
      D dialog(nullptr, MemoryPath());
      QCOMPARE(dialog.Box(kVideoNameBox)->text(), QStringLiteral("Only Video"));
      QCOMPARE(dialog.Box(kAudioNameBox)->text(), QString());
      QCOMPARE(dialog.Box(kSerialBox)->text(), QString());
    }
    QCOMPARE(FileBytes(MemoryPath()), QByteArray("Only Video\r\n\r\n\r\n"));
  }

  // A memory file that cannot be written is said on the debug output, naming the folder; the dialog
  // carries on.
  void memoryFileThatCannotBeWrittenIsReported() {
    CollectedOutput output;
    QString blocked = home_.filePath(QStringLiteral("blocker"));
    WriteFile(blocked, "a file where the folder should be");
    {
      D dialog(&output, blocked + QStringLiteral("/UVC/UVC_TORVEL_ADVANCED.TXT"));
      dialog.Box(kVideoNameBox)->setText(QStringLiteral("Lost"));
    }
    const std::vector<std::string>& texts = output.texts;
    QCOMPARE(texts.size(), std::size_t(2));
    // Once when the dialog is made, once when it goes and cannot save.
    const std::string folderLine = "cannot create the folder " + blocked.toStdString() + "/UVC\n";
    QCOMPARE(texts, (std::vector<std::string>{folderLine, folderLine}));
  }

  // A link or a FIFO where the memory file goes is neither read nor replaced: the dialog says why (a
  // trace line, the debug output), carries on with empty boxes, and leaves the link, its target and the
  // FIFO as they were. A dialog that waited on the FIFO would be ended by the alarm.
  void memoryFileThatIsNotARegularFileIsRefused() {
    QString victim = home_.filePath(QStringLiteral("victim.txt"));
    WriteFile(victim, "Victim\n");
    QString linked = home_.filePath(QStringLiteral("linked/UVC/UVC_TORVEL_ADVANCED.TXT"));
    QString fifo = home_.filePath(QStringLiteral("fifo/UVC/UVC_TORVEL_ADVANCED.TXT"));
    for (const QString& path : {linked, fifo}) QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QVERIFY(QFile::link(victim, linked));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const std::pair<QString, std::string> cases[] = {{linked, " is a symbolic link"}, {fifo, " is not a regular file"}};
    for (const auto& [path, kind] : cases) {
      CollectedOutput output;
      std::vector<std::string> traced;
      TraceSink previous = SetTraceSink([&traced](std::string_view line) { traced.emplace_back(line); });
      ::alarm(20);
      {
        D dialog(&output, path);
        ::alarm(0);
        QCOMPARE(dialog.Box(kVideoNameBox)->text(), QString());
        dialog.Box(kVideoNameBox)->setText(QStringLiteral("Not Kept"));
      }
      SetTraceSink(previous);
      const std::string reason = path.toStdString() + kind;
      QCOMPARE(output.texts, (std::vector<std::string>{"cannot read the memory file: " + reason + "\n",
                                                       "cannot write the memory file: " + reason + "\n"}));
      QVERIFY(std::any_of(traced.begin(), traced.end(), [&](const std::string& line) {
        return line.find("Advanced Options: cannot write the memory file: " + reason) != std::string::npos;
      }));
    }
    QCOMPARE(FileBytes(victim), QByteArray("Victim\n"));
    QVERIFY(QFileInfo(linked).isSymLink());
    QCOMPARE(QFileInfo(fifo).isFile(), false);
    QCOMPARE(QDir(QFileInfo(fifo).absolutePath()).entryList(QDir::Files | QDir::System),
             QStringList{"UVC_TORVEL_ADVANCED.TXT"});
  }
};

QTEST_MAIN(AdvancedOptionsTest)
#include "advanced_options_test.moc"
