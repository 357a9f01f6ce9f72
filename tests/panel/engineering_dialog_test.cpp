// SPDX-License-Identifier: LGPL-2.1-or-later
// The engineering dialog on a simulated card: what the register tool and the firmware job send to the
// card and leave in its flash, and what the technician is told.
#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/product_ids.h"
#include "control/jobs/service_history.h"
#include "firmware/fx3_image.h"
#include "panel/engineering/card_actions_list.h"
#include "panel/engineering/engineering_dialog.h"
#include "panel/engineering/engineering_ids.h"
#include "panel/kit/notice_line.h"
#include "panel/kit/prompter.h"
#include "panel/kit/text_progress_bar.h"
#include "sim/backends/sim_platform.h"
#include "sim/backends/virtual_clock.h"
#include "sim/bus/state_store.h"
#include "sim/card/flash_memory.h"
#include "sim/faces/sim_bench.h"
#include "tests/firmware/fx3_test_images.h"
#include "tests/support/fx3_samples.h"
#include "tests/support/gated_clock.h"

using namespace torvel;
using namespace torvel::panel;
using namespace torvel::panel::engineering;
using namespace std::chrono_literals;

namespace {

// One id pair plays two parts: Start gives it to the simulated cards as their model, and Prepare
// hands it to the dialog as the ids the main window would pass.
constexpr UsbIds kModel{ids::VID_F, ids::PID_F01};

// A loadable boot image of `size` bytes, rounded down to whole words: what the dialog flashes.
std::vector<std::uint8_t> DeviceImage(std::size_t size) { return testing::RecoveryImage((size - 24) / 4); }

// Compared with the dialog's message character by character, space before the exclamation mark
// included. If the wording here and in the dialog differ, ReplugPrompter does not recognise the
// request and the card stays unplugged.
constexpr const char* kReplugText = "Please manually unplug and plug the USB device !";

// Answers as the scripted prompter does; a technician who is asked to replug the card does so, unless
// told to wait.
class ReplugPrompter : public ScriptedPrompter {
 public:
  // Takes a reference to the caller's pointer, not the pointer's value: the prompter is built with
  // the test object, before Start has opened a bus, and through the reference it sees the bus of
  // whichever test is running.
  explicit ReplugPrompter(sim::SimBench*& bus) : bus_(bus) {}
  QMessageBox::StandardButton Message(QWidget* owner, const MessageRequest& request) override {
    // The replug comes before the base class answers, so by the time the dialog gets its answer
    // the card has already been pulled and put back.
    if (request.text == QLatin1String(kReplugText) && replugs) bus_->Replug(1);
    return ScriptedPrompter::Message(owner, request);
  }
  // Set to false by a test that wants the recovery to stay in its wait and replugs the card by
  // hand later.
  bool replugs = true;

 private:
  sim::SimBench*& bus_;
};

// The checksum byte of each 128-byte block set so that the block sums to 0.
std::vector<std::uint8_t> WithChecksums(std::vector<std::uint8_t> edid) {
  // Works on whole 128-byte blocks; a shorter tail is left as it is, and input under 128 bytes
  // comes back unchanged.
  for (std::size_t block = 0; block + 128 <= edid.size(); block += 128) {
    unsigned sum = 0;
    for (std::size_t i = block; i < block + 127; ++i) sum += edid[i];
    // The checksum is what brings the other 127 bytes up to a multiple of 256. With a sum of
    // 24129, 24129 % 256 is 65 and the byte becomes 256 - 65 = 191 (0xBF). The outer % 256 turns
    // 256 into 0 when the sum is already a multiple.
    edid[block + 127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
  }
  return edid;
}

// 256 bytes: the EDID header, then bytes counting down.
std::vector<std::uint8_t> SampleEdid() {
  std::vector<std::uint8_t> edid(256);
  // Byte 0 is 00 and byte i is 0xFF - i, so the data starts 00 FE FD. Byte 126 thus holds 0x81,
  // which as the EDID extension count announces 129 blocks; aFileMissingAnAnnouncedBlockIsRefused
  // relies on that number.
  for (std::size_t i = 0; i < edid.size(); ++i) edid[i] = static_cast<std::uint8_t>(i == 0 ? 0x00 : 0xFF - i);
  // The countdown's own values at bytes 127 and 255 are overwritten here, with 0xBF and 0x40.
  return WithChecksums(edid);
}

}  // namespace

// Each test gets a fresh directory that holds a simulated bus, and reaches it from two sides: the
// dialog through platform_, the test through bus_ and the wire log file. A test acts on the
// dialog's controls, then compares what the card logged or stored with what the notice line, the
// message boxes and the fields say.
class EngineeringDialogTest : public QObject {
  Q_OBJECT

 private:
  // Holds the bus, the wire logs, the history and the files the tests write, so it has to outlive
  // the dialog, the platform and bus_. A pointer, because each test replaces it with a new
  // directory.
  std::unique_ptr<QTemporaryDir> dir_;
  testing::GatedClock* clock_ = nullptr;  // owned by platform_
  std::unique_ptr<Platform> platform_;
  // The test's own bus runs on this clock, apart from the gated one the dialog's platform runs on.
  // A Hold on clock_ therefore stops the dialog's work while the test can still replug the card or
  // clear its faults.
  sim::VirtualClock busClock_;
  std::unique_ptr<sim::SimBench> bus_;
  // A plain copy of bus_.get() for the prompter to refer to; Start has to set it again each time
  // it opens a bus.
  sim::SimBench* busForPrompt_ = nullptr;
  ReplugPrompter prompter_{busForPrompt_};
  std::unique_ptr<EngineeringDialog> dialog_;
  // How many lines card 1's wire log had at the last MarkWire. It counts lines of every kind,
  // because Requests uses it as an index into the whole log.
  std::size_t mark_ = 0;

  std::string Dir() const { return dir_->path().toStdString(); }

  // Reads the file anew on each call, so the result is the log as it stands at that moment. A log
  // that does not exist yet gives an empty list.
  std::vector<std::string> WireLines(int card = 1) const {
    std::vector<std::string> lines;
    std::ifstream in(sim::WireLogPath(Dir(), card));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The requests since the last mark, cut to `width` characters.
  std::vector<std::string> Requests(std::size_t width) const {
    std::vector<std::string> all = WireLines(), requests;
    for (std::size_t i = mark_; i < all.size(); ++i) {
      // Keeps the lines that start with "OUT ". The cut drops what a test does not care about: 15
      // characters cover "OUT 09 55 0d 01", and a shorter line such as "OUT 12 00" is kept whole.
      // Tests that expect no request use a width of 4 and check for an empty list.
      if (all[i].starts_with("OUT ")) requests.push_back(all[i].substr(0, width));
    }
    return requests;
  }
  void MarkWire() { mark_ = WireLines().size(); }

  // The cast gives null when the id belongs to another kind of control, so an id passed here must
  // name a line edit.
  QLineEdit* Field(int id) { return qobject_cast<QLineEdit*>(dialog_->Control(id)); }
  QString Notice() const { return dialog_->notice().text(); }
  QAbstractButton* Button(int id) { return qobject_cast<QAbstractButton*>(dialog_->Control(id)); }

  // Opens card 1 in the dialog and waits until it is ready. Tests that look at the opening's own
  // requests, or expect no device, call PrepareForDevice themselves.
  void Prepare() {
    // The spy is connected before the call so that the signal counts however early it is emitted.
    QSignalSpy prepared(dialog_.get(), &EngineeringDialog::prepared);
    dialog_->PrepareForDevice({bus_->wire().Cards()[0].instanceId, kModel.vendorId, kModel.productId});
    QTRY_COMPARE(prepared.count(), 1);
    QVERIFY(prepared.at(0).at(0).toBool());
    // Marked last, so that the requests sent while opening the card do not show up in the test's
    // own comparisons.
    MarkWire();
  }

  // Clicks a register button and waits for its answer.
  bool Click(int button) {
    QSignalSpy done(dialog_.get(), &EngineeringDialog::registerDone);
    Button(button)->click();
    // Runs the event loop while it waits, since the answer arrives as a signal. The result is
    // returned rather than checked here, so that QVERIFY in the calling test ends that test on a
    // timeout.
    return QTest::qWaitFor([&] { return done.count() > 0; });
  }
  // Clicks a button that must send nothing, then reads one byte: answers come in order, so once the
  // read is shown every request the click made is on the wire.
  void ClickThenRead(int button) {
    Button(button)->click();
    // The count may be the very value under test, such as 33, so it is replaced by one the read
    // accepts. Address and register stay, which is why the expected request names the test's own
    // register, for example "OUT 09 55 30 01".
    Field(kCountField)->setText(QStringLiteral("1"));
    QVERIFY(Click(kReadButton));
  }

  QStringList LastActions() { return static_cast<CardActionsList*>(dialog_->Control(kActionsList))->rowTexts(); }
  // Runs the job the button starts and waits until the list has been read again after it.
  void RunJobAndWaitForTheList(int button) {
    // Connected before the click, and checked after the job's end: the list is read again as a
    // separate step once the dialog is no longer busy. Exactly one reading must follow.
    QSignalSpy shown(dialog_.get(), &EngineeringDialog::actionsShown);
    Button(button)->click();
    QTRY_VERIFY(!dialog_->busy());
    QTRY_COMPARE(shown.count(), 1);
  }
  // Writes an entry straight to the history without a job. Start must have run first, because it
  // points XDG_STATE_HOME at the test's directory. File and outcome are left at their defaults,
  // which the list shows as a dash and "succeeded".
  static void RecordAction(const char* serial, const char* action) {
    HistoryEntry entry;
    entry.action = action;
    entry.card.serial = serial;
    RecordHistory(entry);
  }

  // Address and register are hexadecimal text, the count is decimal: a count of "11" goes out as
  // 0b. The write field is left alone.
  void SetRegisterFields(const char* address, const char* reg, const char* count) {
    Field(kAddressField)->setText(QString::fromLatin1(address));
    Field(kRegisterField)->setText(QString::fromLatin1(reg));
    Field(kCountField)->setText(QString::fromLatin1(count));
  }

  std::string WriteFile(const char* name, const std::vector<std::uint8_t>& bytes) {
    std::string path = Dir() + "/" + name;
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before its path is handed to anyone.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }

 private slots:
  // Start stands among the slots as well, but QtTest runs only slots without parameters as tests,
  // so it is called from here or by a test that wants another number of cards.
  void init() { Start(1); }

  // A bus of `cards` cards of the model, the dialog over it.
  void Start(int cards) {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // Set before the dialog exists and before any RecordAction, so that both read and write the
    // history in this directory.
    qputenv("XDG_STATE_HOME", dir_->filePath(QStringLiteral("state")).toUtf8());  // this test's own history
    // The new directory has a new wire log, so a mark from the previous test would point past its
    // lines.
    mark_ = 0;
    sim::InitOptions options;
    options.model = kModel;
    options.cards = cards;
    Status error;
    // Creates the bus in the directory; the platform and bus_ below both open what this call has
    // written.
    QVERIFY2((error = sim::SimBench::Init(Dir(), options)).ok(), error.reason().c_str());
    auto clock = std::make_unique<testing::GatedClock>();
    // The raw pointer is taken before the move, after which the platform owns the clock.
    clock_ = clock.get();
    platform_ = sim::CreateSimulatedPlatform(Dir(), std::move(clock));
    // No capture graphs: their sources would pause on the gated clock.
    platform_->mediaDevices.reset();
    bus_ = sim::SimBench::Open(Dir(), busClock_, &error);
    QVERIFY2(bus_ != nullptr, error.reason().c_str());
    busForPrompt_ = bus_.get();
    // Clears the queued files and answers and the recorded messages of the previous test. The
    // assignment goes through the base class because ReplugPrompter holds a reference member and
    // so cannot be assigned itself; that reference stays bound.
    static_cast<ScriptedPrompter&>(prompter_) = ScriptedPrompter();
    // In place before the dialog is built, so that its questions go to the script and not to a
    // message box that would wait for a person.
    SetCurrentPrompter(&prompter_);
    dialog_ = std::make_unique<EngineeringDialog>(*platform_);
  }

  // The order matters. The clock is released first, because the dialog's destructor waits for
  // running work and that work may be held in a sleep. The dialog goes before the prompter and the
  // platform it uses, and the directory goes last. The null check serves tests that have already
  // destroyed the platform, and with it the clock.
  void cleanup() {
    if (clock_) clock_->Release();
    dialog_.reset();
    SetCurrentPrompter(nullptr);
    bus_.reset();
    platform_.reset();
    clock_ = nullptr;
    dir_.reset();
  }

  void opensTheHandedOverCardAndShowsItsIds() {
    Prepare();
    QVERIFY(dialog_->hasDevice());
    sim::CardView card = bus_->wire().Cards()[0];
    // Retried, because the band may be filled in after the prepared signal.
    QTRY_COMPARE(dialog_->cardBandText(),
                 QStringLiteral("UVC 1 \u00B7 serial %1 \u00B7 %2")
                     .arg(QString::fromStdString(card.serial), QString::fromStdWString(card.productString)));
    QCOMPARE(dialog_->Control(kCardBand)->accessibleDescription(),
             dialog_->cardBandText());  // what a screen reader reads
    // Four hexadecimal digits, padded with zeros and in capitals: an id of 0x0F01 would read
    // "0F01".
    QCOMPARE(Field(kVendorField)->text(), QStringLiteral("%1").arg(kModel.vendorId, 4, 16, QLatin1Char('0')).toUpper());
    QCOMPARE(Field(kCountField)->text(), QStringLiteral("1"));
    QCOMPARE(Field(kWriteField)->text(), QStringLiteral("00"));
    // Idle with the card open: the register and read buttons, XO3; no burn or write before its file.
    for (int id : {kReadButton, kWriteButton, kEdidReadButton, kXo3Button, kCloseButton})
      QVERIFY2(Button(id)->isEnabled(), qPrintable(QString::number(id)));
    // Each of these needs a chosen file first, and no chooser has been used yet.
    for (int id : {kBurnButton, kDisplayPortBurnButton, kEdidWriteButtons[kHdmiPort], kEdidWriteButtons[kVgaPort],
                   kEdidWriteButtons[kDviPort], kEdidWriteButtons[kDpPort], kRecoverButton}) {
      QVERIFY2(!Button(id)->isEnabled(), qPrintable(QString::number(id)));
    }
  }

  void readsTheRegistersTheFieldsName_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("shownAddress");
    QTest::addColumn<QString>("shownBytes");
    // The pattern ends in a space because the read field puts one after each byte, the last
    // included.
    QTest::newRow("one byte") << "55"
                              << "1"
                              << "OUT 09 55 0d 01"
                              << "55"
                              << "^[0-9A-F]{2} $";
    // 0x155 has the low byte 0x55, which is what the request carries, while the field keeps the
    // text as it was typed.
    QTest::newRow("only the low byte goes out") << "155"
                                                << "1"
                                                << "OUT 09 55 0d 01"
                                                << "155"
                                                << "^[0-9A-F]{2} $";
    // Here the field is rewritten without its prefix, unlike the row above, whose digits stay.
    QTest::newRow("0x prefix") << "0x55"
                               << "1"
                               << "OUT 09 55 0d 01"
                               << "55"
                               << "^[0-9A-F]{2} $";
    QTest::newRow("four bytes") << "55"
                                << "4"
                                << "OUT 09 55 0d 04"
                                << "55"
                                << "^([0-9A-F]{2} ){4}$";
  }
  void readsTheRegistersTheFieldsName() {
    QFETCH(QString, address);
    QFETCH(QString, count);
    QFETCH(QString, request);
    QFETCH(QString, shownAddress);
    QFETCH(QString, shownBytes);
    Prepare();
    // The byte arrays made by toLatin1 live until the end of this statement, so the pointers stay
    // valid for the whole call.
    SetRegisterFields(address.toLatin1().constData(), "0D", count.toLatin1().constData());
    QVERIFY(Click(kReadButton));
    // Compares the full list, so a second request would fail the test as surely as a wrong one.
    // The log writes the register 0D in lower case.
    QCOMPARE(Requests(15), std::vector<std::string>{request.toStdString()});
    QCOMPARE(Field(kAddressField)->text(), shownAddress);
    QCOMPARE(Field(kRegisterField)->text(), QStringLiteral("0D"));
    QVERIFY2(QRegularExpression(shownBytes).match(Field(kReadField)->text()).hasMatch(),
             qPrintable(Field(kReadField)->text()));
  }

  void writesThePiecesOfTheDataField_data() {
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("request");  // "" when nothing may be sent
    // A piece may have one digit: "2" goes out as 02.
    QTest::newRow("short pieces") << "3"
                                  << "01 2 ff"
                                  << "OUT 0b 55 30 03 01 02 ff";
    // The empty piece between the two spaces does not count, so three pieces match the count of 3.
    QTest::newRow("repeated spaces") << "3"
                                     << "01  02 03"
                                     << "OUT 0b 55 30 03 01 02 03";
    QTest::newRow("eleven bytes, none cut") << "11"
                                            << "01 02 03 04 05 06 07 08 09 0a 1b"
                                            << "OUT 0b 55 30 0b 01 02 03 04 05 06 07 08 09 0a 1b";
    // The count is 2 and the data holds three pieces; any difference between the two stops the
    // write.
    QTest::newRow("count above pieces") << "2"
                                        << "01 02 03"
                                        << "";
    // One above the largest count the register tool takes, 32.
    QTest::newRow("count 33") << "33"
                              << "01"
                              << "";
    QTest::newRow("negative count") << "-1"
                                    << "01"
                                    << "";
    // The count of 0 agrees with the absent data, yet nothing goes out. A read with a count of 0
    // is sent, as readCountsAtTheEdges shows.
    QTest::newRow("no pieces") << "0"
                               << "   "
                               << "";
  }
  void writesThePiecesOfTheDataField() {
    QFETCH(QString, count);
    QFETCH(QString, data);
    QFETCH(QString, request);
    Prepare();
    SetRegisterFields("55", "30", count.toLatin1().constData());
    Field(kWriteField)->setText(data);
    if (!request.isEmpty()) {
      QVERIFY(Click(kWriteButton));
      // The cut is as long as the expected request, so the count byte and each data byte are
      // compared.
      QCOMPARE(Requests(request.size()), std::vector<std::string>{request.toStdString()});
      return;
    }
    ClickThenRead(kWriteButton);
    // The one request is the read added by ClickThenRead; had the write gone out, it would stand
    // in front of it.
    QCOMPARE(Requests(15), std::vector<std::string>{"OUT 09 55 30 01"});
  }

  void readCountsAtTheEdges() {
    Prepare();
    SetRegisterFields("55", "0D", "33");
    ClickThenRead(kReadButton);  // the 33 sends nothing
    QCOMPARE(Requests(15), std::vector<std::string>{"OUT 09 55 0d 01"});
    // Marked again so that the next comparison holds the second read alone.
    MarkWire();
    Field(kCountField)->setText(QStringLiteral("0"));
    // A count of 0 is a real request that the card answers, so Click gets its signal; the answer
    // has no bytes and the field ends up empty.
    QVERIFY(Click(kReadButton));
    QCOMPARE(Requests(15), std::vector<std::string>{"OUT 09 55 0d 00"});
    QCOMPARE(Field(kReadField)->text(), QString());
  }

  // Nothing typed yet: the address reads as 0x00, I2C's general call, which no device answers, so the
  // dialog opens without sending a read that could only be refused.
  void openingWithEmptyFieldsReadsNothing() {
    // Marked before the opening, and without Prepare, which would move the mark past the requests
    // this test is about.
    MarkWire();
    QSignalSpy prepared(dialog_.get(), &EngineeringDialog::prepared);
    dialog_->PrepareForDevice({bus_->wire().Cards()[0].instanceId, kModel.vendorId, kModel.productId});
    QTRY_COMPARE(prepared.count(), 1);
    for (const std::string& request : Requests(15)) QVERIFY2(!request.starts_with("OUT 09 00"), request.c_str());
    // The field keeps its initial text, since no read has replaced it.
    QCOMPARE(Field(kReadField)->text(), QStringLiteral("00"));
    QVERIFY2(Notice().isEmpty(), qPrintable(Notice()));
  }

  void reopeningReadsTheRememberedCountAndShowsTheFirstByte() {
    Prepare();
    SetRegisterFields("55", "0D", "5");
    QVERIFY(Click(kReadButton));
    // Typed but not used for a read. The reopening goes by the 5 of the last read, so the 2 must
    // appear neither in the request nor in the field.
    Field(kCountField)->setText(QStringLiteral("2"));
    QSignalSpy prepared(dialog_.get(), &EngineeringDialog::prepared);
    dialog_->PrepareForDevice({bus_->wire().Cards()[0].instanceId, kModel.vendorId, kModel.productId});
    QTRY_COMPARE(prepared.count(), 1);
    QCOMPARE(Field(kCountField)->text(), QStringLiteral("1"));
    std::vector<std::string> requests = Requests(15);
    QVERIFY(!requests.empty());
    // The register read is the last request of the opening. It asks for all five bytes, though the
    // count field is set back to 1 and the read field shows a single byte without the space that
    // follows bytes after a click.
    QCOMPARE(requests.back(), std::string("OUT 09 55 0d 05"));
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{2}$")).match(Field(kReadField)->text()).hasMatch(),
             qPrintable(Field(kReadField)->text()));
    // Saves a picture of the dialog to the path in the variable, for a person to look at; the
    // test's result does not depend on it.
    if (qEnvironmentVariableIsSet("ENGINEERING_GRAB")) dialog_->grab().save(qEnvironmentVariable("ENGINEERING_GRAB"));
  }

  void eachChooserStartsAtItsOwnLastChoice() {
    QString edid = QString::fromStdString(WriteFile("dp.bin", {1, 2, 3, 4, 5, 6, 7, 8}));
    // One file is queued for three clicks. The second and third find the queue empty, which counts
    // as a cancelled chooser.
    prompter_.QueueFile(edid);
    Button(kEdidChoosers[kDpPort])->click();
    Button(kEdidChoosers[kDpPort])->click();  // cancelled: the choice stays
    Button(kEdidChoosers[kDviPort])->click();
    const std::vector<FileRequest>& asked = prompter_.fileRequests();
    QCOMPARE(asked.size(), std::size_t(3));
    QCOMPARE(asked[0].title, QStringLiteral("Open EDID File"));
    QCOMPARE(asked[0].startFolder, QDir::homePath());
    // The start is the chosen file's full path, not the folder it lies in.
    QCOMPARE(asked[1].startFolder, edid);
    // The DVI chooser has had no choice of its own, so it starts at the home folder whatever the
    // DisplayPort chooser holds.
    QCOMPARE(asked[2].startFolder, QDir::homePath());
    QCOMPARE(Field(kEdidFields[kDpPort])->text(), edid);
    QCOMPARE(dialog_->ChosenPath(kEdidChoosers[kDpPort]), edid);
  }

  void aGoodFlashLandsInTheCardAndSaysComplete() {
    Prepare();
    // The requested 777 bytes become 776, as 188 words and 24 further bytes: three full pages of
    // 256 and a last one of 8. The test thus covers an image that does not end on a page boundary.
    std::vector<std::uint8_t> image = DeviceImage(3 * 256 + 9);
    prompter_.QueueFile(QString::fromStdString(WriteFile("fw.img", image)));
    Button(kFpgaChooser)->click();
    QVERIFY(Button(kBurnButton)->isEnabled());
    // Puts a failure on the notice line so that the check below can tell whether the start of a
    // job clears it.
    dialog_->notice().ShowFailure(QStringLiteral("an earlier read failed"));
    Button(kBurnButton)->click();
    // The job holds the dialog: no device button, no close, the image field blanked, no reason of an
    // earlier failure beside its progress.
    QVERIFY(dialog_->busy());
    // Checked straight after the click, before the event loop has run again: the dialog must have
    // taken these steps by the time the click returns.
    QCOMPARE(Notice(), QString());
    for (int id : {kReadButton, kWriteButton, kEdidReadButton, kBurnButton, kXo3Button, kCloseButton})
      QVERIFY2(!Button(id)->isEnabled(), qPrintable(QString::number(id)));
    QCOMPARE(Field(kFpgaField)->text(), QString());
    QTRY_VERIFY(!dialog_->busy());
    QCOMPARE(prompter_.messageTexts(), QStringList{QStringLiteral("FW UPDATE COMPLETE!!")});
    auto* bar = static_cast<TextProgressBar*>(dialog_->Control(kProgressBar));
    QCOMPARE(bar->text(), QStringLiteral("0%"));
    // Reads the card's flash file directly, so the comparison rests on what was stored and not on
    // anything the dialog reports.
    std::ifstream flash(sim::FlashPath(Dir(), 1), std::ios::binary);
    std::vector<std::uint8_t> held(image.size());
    flash.read(reinterpret_cast<char*>(held.data()), static_cast<std::streamsize>(held.size()));
    QVERIFY(held == image);
    QVERIFY(Button(kCloseButton)->isEnabled());
  }

  // The simulated card holds the flash at its fifth page (40 % written): while the job runs every
  // device button and the close button are off, the image field is blank, Esc and the window's
  // close leave the dialog open, and a chooser still works; afterwards the idle table is back.
  void buttonsFollowAJobHeldMidWay() {
    Prepare();
    dialog_->show();
    // Pages count from 0, so page 4 is the fifth. The image is 2560 bytes, ten pages; four are
    // written when the card stops, which gives the 40.0% below.
    QVERIFY(bus_->HoldPage(1, 4));
    std::vector<std::uint8_t> image = DeviceImage(10 * 256);
    QString path = QString::fromStdString(WriteFile("fw.img", image));
    prompter_.QueueFile(path);
    Button(kFpgaChooser)->click();
    // This file is not written to the card. It is chosen so that the HDMI write button has a
    // reason to be enabled when idle, and its being off during the job proves something.
    prompter_.QueueFile(QString::fromStdString(WriteFile("edid.bin", std::vector<std::uint8_t>(256, 0))));
    Button(kEdidChoosers[kHdmiPort])->click();
    Button(kBurnButton)->click();
    // Waits for the card's own word that it has reached the held page. From here until ClearFaults
    // the job cannot move on, so the checks below do not race with it.
    QTRY_VERIFY(bus_->WaitsAtHeldPage(1));
    auto* bar = static_cast<TextProgressBar*>(dialog_->Control(kProgressBar));
    QTRY_COMPARE(bar->text(), QStringLiteral("Complete Percentage : 40.0%"));
    QVERIFY(dialog_->busy());
    for (int id : {kReadButton, kWriteButton, kEdidReadButton, kBurnButton, kXo3Button, kEdidWriteButtons[kHdmiPort],
                   kEdidWriteButtons[kVgaPort], kEdidWriteButtons[kDviPort], kEdidWriteButtons[kDpPort],
                   kDisplayPortBurnButton, kCloseButton}) {
      QVERIFY2(!Button(id)->isEnabled(), qPrintable(QString::number(id)));
    }
    // Choosers and port radios send nothing to the card, so they stay usable during the job.
    for (int id : {kFpgaChooser, kRecoveryChooser, kDisplayPortChooser, kEdidChoosers[kHdmiPort],
                   kEdidChoosers[kVgaPort], kEdidChoosers[kDviPort], kEdidChoosers[kDpPort], kEdidRadios[kHdmiPort],
                   kEdidRadios[kVgaPort], kEdidRadios[kDviPort], kEdidRadios[kDpPort]}) {
      QVERIFY2(Button(id)->isEnabled(), qPrintable(QString::number(id)));
    }
    QCOMPARE(Field(kFpgaField)->text(), QString());
    QSignalSpy closed(dialog_.get(), &EngineeringDialog::closed);
    // Esc and close() reach a dialog by different paths, and both have to be turned down while the
    // job runs.
    QTest::keyClick(dialog_.get(), Qt::Key_Escape);
    dialog_->close();
    QVERIFY(dialog_->isVisible());
    QCOMPARE(closed.count(), 0);
    // Another image may be chosen meanwhile; the field stays blank, the running job keeps its file.
    QString other = QString::fromStdString(WriteFile("other.img", DeviceImage(256)));
    // Queued and chosen while the first image is still being written, to show that the running job
    // does not pick up the new choice.
    prompter_.QueueFile(other);
    Button(kFpgaChooser)->click();
    QCOMPARE(dialog_->ChosenPath(kFpgaChooser), other);
    QTRY_COMPARE(Field(kFpgaField)->text(), QString());

    // Lets go of the held page, so the flash runs to its end.
    QVERIFY(bus_->ClearFaults(1));
    QTRY_VERIFY(!dialog_->busy());
    QCOMPARE(prompter_.messageTexts(), QStringList{QStringLiteral("FW UPDATE COMPLETE!!")});
    QCOMPARE(bar->text(), QStringLiteral("0%"));
    // The flash holds the first image, not the one chosen in the meantime.
    QVERIFY(bus_->ReadFlash(1, 0, image.size()) == image);
    for (int id : {kReadButton, kWriteButton, kEdidReadButton, kXo3Button, kBurnButton, kEdidWriteButtons[kHdmiPort],
                   kCloseButton}) {
      QVERIFY2(Button(id)->isEnabled(), qPrintable(QString::number(id)));
    }
    // No file was chosen for these, so the end of the job does not switch them on.
    for (int id :
         {kEdidWriteButtons[kVgaPort], kEdidWriteButtons[kDviPort], kEdidWriteButtons[kDpPort], kDisplayPortBurnButton})
      QVERIFY2(!Button(id)->isEnabled(), qPrintable(QString::number(id)));
    // With the job over the field is filled again, now with the later choice.
    QCOMPARE(Field(kFpgaField)->text(), other);
  }

  void aFailedFlashNamesTheStepNotComplete() {
    Prepare();
    // The fault is set after Prepare, so the card opens normally and the failure comes from the
    // flash job itself.
    QVERIFY(bus_->RefuseFlashMode(1));
    prompter_.QueueFile(QString::fromStdString(WriteFile("fw.img", DeviceImage(600))));
    Button(kFpgaChooser)->click();
    Button(kBurnButton)->click();
    QTRY_VERIFY(!dialog_->busy());
    // One message in all: the failure must not be followed by the usual closing message.
    QCOMPARE(prompter_.messageTexts().size(), 1);
    QString message = prompter_.messageTexts().front();
    QVERIFY2(!message.contains(QStringLiteral("COMPLETE")) && message.contains(QStringLiteral("flash mode")),
             qPrintable(message));
    QCOMPARE(static_cast<TextProgressBar*>(dialog_->Control(kProgressBar))->text(), QStringLiteral("0%"));
  }

  void aBadImageFileIsRefusedWithItsMessage() {
    Prepare();
    // Starts with "XY", where an image has to start with "CY".
    prompter_.QueueFile(QString::fromStdString(WriteFile("fw.img", {'X', 'Y', 1, 2, 3, 4, 5, 6, 7})));
    Button(kFpgaChooser)->click();
    Button(kBurnButton)->click();
    QCOMPARE(prompter_.messageTexts(), QStringList{QStringLiteral("The file data is incorrect !")});
    QVERIFY(!dialog_->busy());
    // The refusal comes within the click, so the log can be read at once without waiting for the
    // card.
    QVERIFY(Requests(4).empty());
  }

  // One image rule for every front end: an image the boot loader could not load and start is never
  // burnt, though it starts with "CY" as the dialog's first look demands; the notice line says why.
  void imagesTheBootLoaderCannotLoadAreNeverBurnt_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("problem");
    const firmware::Fx3Image real = *firmware::Fx3Image::Parse(testing::RealFx3ImageBytes());
    const std::vector<std::uint8_t> whole = real.Write();
    // Copies the bytes into the array, less the last `cut` of them.
    auto bytesOf = [](const std::vector<std::uint8_t>& bytes, std::size_t cut = 0) {
      return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size() - cut));
    };
    // Without its last 16 bytes the image still starts correctly, but its contents no longer fit
    // within the file.
    QTest::newRow("cut-short") << bytesOf(whole, 16) << QStringLiteral("runs past the end of the image");
    // Each variant brings its own bytes and the problem text the notice line has to contain, so a
    // variant added to the shared list is tested here without further work.
    for (const testing::Fx3Variant& variant : testing::RefusedFx3Variants(real)) {
      QTest::newRow(variant.name.c_str()) << bytesOf(variant.bytes) << QString::fromStdString(variant.problem);
    }
  }
  void imagesTheBootLoaderCannotLoadAreNeverBurnt() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, problem);
    Prepare();
    MarkWire();
    prompter_.QueueFile(
        QString::fromStdString(WriteFile("fw.img", std::vector<std::uint8_t>(bytes.begin(), bytes.end()))));
    Button(kFpgaChooser)->click();
    Button(kBurnButton)->click();
    QCOMPARE(prompter_.messageTexts(), QStringList{QStringLiteral("The file data is incorrect !")});
    QVERIFY2(Notice().startsWith(QStringLiteral("Not a valid FX3 boot image: ")) && Notice().contains(problem),
             qPrintable(Notice()));
    QVERIFY(!dialog_->busy());
    QVERIFY(Requests(4).empty());
  }

  // The recovery takes only what the boot loader loads and starts, with the dialog's own message.
  void recoveryRefusesAnImageTheBootLoaderCannotLoad() {
    QVERIFY(bus_->Brick(1, sim::BrickMode::BootLoader));
    MarkWire();
    std::vector<std::uint8_t> image = testing::RecoveryImage();
    // One flipped bit leaves the length and the start of the image as they were, so the checksum
    // is what gives it away.
    image[2000] ^= 0x01;  // a data bit: the checksum no longer matches
    prompter_.QueueFile(QString::fromStdString(WriteFile("recover.img", image)));
    Button(kRecoveryChooser)->click();
    // The card was not handed over through PrepareForDevice, so the ids are typed in by hand.
    Field(kVendorField)->setText(QStringLiteral("2E7F"));
    Field(kProductField)->setText(QStringLiteral("0F01"));
    Button(kRecoverButton)->click();
    QCOMPARE(prompter_.messageTexts(), QStringList{QStringLiteral("The recover image file data is incorrect !")});
    QVERIFY2(Notice().contains(QStringLiteral("the checksum does not match")), qPrintable(Notice()));
    QVERIFY(!dialog_->busy());
    // Compares the length of the whole log rather than the requests alone, so traffic of any kind
    // would show.
    QVERIFY(WireLines().size() == mark_);
    QCOMPARE(bus_->CardMode(1), std::string("bootloader"));
  }

  void xo3UpdateOnlyOnItsModel() {
    // The ids the main window handed over decide; the card opens by its instance id either way.
    QSignalSpy prepared(dialog_.get(), &EngineeringDialog::prepared);
    // The same simulated card under the ids of another model, so the only difference from the
    // second half of the test is what the dialog was told.
    dialog_->PrepareForDevice({bus_->wire().Cards()[0].instanceId, ids::VID_A, ids::PID_A24});
    QTRY_COMPARE(prepared.count(), 1);
    MarkWire();
    SetRegisterFields("55", "0D", "1");
    ClickThenRead(kXo3Button);
    QVERIFY(!dialog_->busy());
    QCOMPARE(Requests(15), std::vector<std::string>{"OUT 09 55 0d 01"});

    // Hands the card over again under its own ids and moves the mark, so front() below is the
    // first request of the update.
    Prepare();
    Button(kXo3Button)->click();
    QVERIFY(dialog_->busy());
    QTRY_VERIFY(!dialog_->busy());
    QCOMPARE(Requests(18).front(), std::string("OUT 0b 55 0d 01 a2"));
    QCOMPARE(prompter_.messageTexts(), QStringList{QStringLiteral("FW UPDATE COMPLETE!!")});
  }

  void aDisplayPortImageMustEndInBin() {
    Prepare();
    prompter_.QueueFile(QString::fromStdString(WriteFile("dp.txt", {1, 2, 3, 4, 5, 6, 7, 8})));
    Button(kDisplayPortChooser)->click();
    // Any chosen file enables the button; the ending of its name is looked at when the button is
    // clicked.
    QVERIFY(Button(kDisplayPortBurnButton)->isEnabled());
    Button(kDisplayPortBurnButton)->click();
    QCOMPARE(prompter_.messageTexts(), QStringList{QStringLiteral("The binary file is incorrect !")});
    QVERIFY(!dialog_->busy());
  }

  void anEdidWriteLandsInThePortsMemoryAndReadsBackIntoTheLog() {
    Prepare();
    std::vector<std::uint8_t> edid = SampleEdid();
    prompter_.QueueFile(QString::fromStdString(WriteFile("hdmi.bin", edid)));
    Button(kEdidChoosers[kHdmiPort])->click();
    Button(kEdidWriteButtons[kHdmiPort])->click();
    QTRY_VERIFY(!dialog_->busy());
    QCOMPARE(prompter_.messageTexts(), QStringList{QStringLiteral("The EDID data is written successfully.")});
    // The bytes are taken from the card's memory at address 0x50, where the HDMI port's EDID is
    // held, and not from the dialog.
    QVERIFY(bus_->ReadEdidMemory(1, 0x50) == edid);

    QVERIFY(Click(kEdidReadButton));
    QString log = qobject_cast<QPlainTextEdit*>(dialog_->Control(kLogField))->toPlainText();
    // In the log each byte has a space on either side, so neighbouring bytes stand two spaces
    // apart.
    QVERIFY2(log.startsWith(QStringLiteral(" 00  FE  FD ")), qPrintable(log.left(20)));
    QCOMPARE(log.count(QStringLiteral(" FF ")), 0);  // byte 0 is 00, the rest count down from FE (checksums aside)
    QCOMPARE(log.split(u'\n', Qt::SkipEmptyParts).size(), 8);
  }

  // The card's last actions, newest first, and only this card's: a flash run from the dialog goes on
  // top of what the history held, with its file and outcome, and the oldest falls off the list.
  void aFlashFromTheDialogTopsTheCardsLastActions() {
    // Recorded before Prepare, so that the first reading of the list already finds them.
    RecordAction("TV000001", "set serial number");
    RecordAction("TV000001", "edid write");
    RecordAction("TV000999", "flash bitstream");  // another card
    RecordAction("TV000001", "MachXO3 update");
    RecordAction("TV000001", "flash DisplayPort image");
    Prepare();
    // Four of the five entries belong to this card. Waiting for them here also keeps this first
    // reading from being taken for the one after the job.
    QTRY_COMPARE(LastActions().size(), 4);
    prompter_.QueueFile(QString::fromStdString(WriteFile("fw.img", DeviceImage(600))));
    Button(kFpgaChooser)->click();
    RunJobAndWaitForTheList(kBurnButton);
    QStringList rows = LastActions();
    // The flash makes five entries for this card and the list shows four, so "set serial number",
    // the oldest, is gone.
    QCOMPARE(rows.size(), 4);
    static const QRegularExpression kTimeFirst(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d  ·  )"));
    for (const QString& row : rows) QVERIFY2(kTimeFirst.match(row).hasMatch(), qPrintable(row));
    // Drops the time in front of the first separator and returns the rest of the row, since the
    // time differs on each run.
    auto after = [](const QString& row) { return row.section(QStringLiteral("  ·  "), 1); };
    QCOMPARE(after(rows[0]), QStringLiteral("flash device image  ·  fw.img  ·  succeeded"));
    QCOMPARE(after(rows[1]), QStringLiteral("flash DisplayPort image  ·  –  ·  succeeded"));
    QCOMPARE(after(rows[2]), QStringLiteral("MachXO3 update  ·  –  ·  succeeded"));
    QCOMPARE(after(rows[3]), QStringLiteral("edid write  ·  –  ·  succeeded"));
  }

  // A flash's history line waits for the card's return after its reset, as torvelctl's does: it holds
  // the firmware the card came back with (read from the card once it was back), or says that the card
  // did not return within the 15 s torvelctl gives it. The wait runs on the virtual clock.
  void aFlashLineHoldsWhatTheCardCameBackWith_data() {
    QTest::addColumn<int>("resetDelayMs");
    QTest::addColumn<bool>("returns");
    QTest::newRow("back after 500 ms") << 500 << true;
    QTest::newRow("not back in 15 s") << 30000 << false;
  }
  void aFlashLineHoldsWhatTheCardCameBackWith() {
    QFETCH(int, resetDelayMs);
    QFETCH(bool, returns);
    // Changes one key and writes the rest of the bus description back as it was. Both streams are
    // temporaries, so the file is complete before Prepare goes on.
    nlohmann::json bus = nlohmann::json::parse(std::ifstream(sim::BusJsonPath(Dir())));
    bus["reset_delay_ms"] = resetDelayMs;
    std::ofstream(sim::BusJsonPath(Dir())) << bus.dump();
    Prepare();
    prompter_.QueueFile(QString::fromStdString(WriteFile("fw.img", DeviceImage(600))));
    Button(kFpgaChooser)->click();
    RunJobAndWaitForTheList(kBurnButton);
    std::vector<nlohmann::json> history = ReadHistory();
    // The state directory is new for each test, so this flash accounts for the one line.
    QCOMPARE(history.size(), std::size_t{1});
    const nlohmann::json& line = history.back();
    // The flash counts as succeeded in both rows: a card that stays away after its reset changes
    // the details, not the outcome.
    QCOMPARE(line.value("outcome", ""), std::string("succeeded"));
    QCOMPARE(line["card"].contains("firmware_after"), returns);
    QCOMPARE(line.value("details", nlohmann::json::object()).value("after_reset", ""),
             std::string(returns ? "" : "card did not return"));
    // Once back, the card was asked its version: after the reset, the version read.
    std::vector<std::string> requests = Requests(15);
    // "OUT 12 00" is the reset. The search for the version read starts from it, so a version read
    // made before the reset does not count.
    auto reset = std::find(requests.begin(), requests.end(), "OUT 12 00");
    QVERIFY(reset != requests.end());
    QCOMPARE(std::find(reset, requests.end(), "OUT 09 55 02 04") != requests.end(), returns);
    QVERIFY(LastActions().at(0).contains(QStringLiteral("flash device image  ·  fw.img  ·  succeeded")));
  }

  // A failed EDID write is listed with the reason the history holds for it.
  void aFailedEdidWriteIsListedWithItsReason() {
    Prepare();
    // Waits for the placeholder row, which shows that the list has been read once before the job
    // starts.
    QTRY_COMPARE(LastActions(), QStringList{QStringLiteral("No service action recorded for this card yet")});
    QVERIFY(bus_->RefuseBridgeWrites(1));
    prompter_.QueueFile(QString::fromStdString(WriteFile("hdmi.bin", SampleEdid())));
    Button(kEdidChoosers[kHdmiPort])->click();
    RunJobAndWaitForTheList(kEdidWriteButtons[kHdmiPort]);
    std::vector<nlohmann::json> history = ReadHistory();
    QCOMPARE(history.size(), std::size_t{1});
    std::string reason = history.back().value("reason", "");
    QVERIFY(!reason.empty());
    QStringList rows = LastActions();
    QCOMPARE(rows.size(), 1);
    // The row has to end with the very text stored in the history, so the list can neither shorten
    // the reason nor use its own words.
    QVERIFY2(rows[0].endsWith(QStringLiteral("edid write  ·  hdmi.bin  ·  failed: ") + QString::fromStdString(reason)),
             qPrintable(rows[0]));
  }

  void aBadEdidFileIsNeverSent() {
    Prepare();
    // Nine bytes that are not an EDID; the refusal comes within the click and needs no wait.
    prompter_.QueueFile(QString::fromStdString(WriteFile("vga.bin", {0, 0, 1, 2, 3, 4, 5, 6, 7})));
    Button(kEdidChoosers[kVgaPort])->click();
    Button(kEdidWriteButtons[kVgaPort])->click();
    QCOMPARE(prompter_.messageTexts(), QStringList{QStringLiteral("The edid file data is incorrect !")});
    QVERIFY(Requests(4).empty());
  }

  void recoveryBringsABrickedCardBack_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("messages");
    const QString done = QStringLiteral("FW UPDATE COMPLETE!!");
    QTest::newRow("boot loader") << int(sim::BrickMode::BootLoader) << QStringList{done};
    // In this state the technician is asked first; ReplugPrompter replugs the card on that
    // message, so the recovery can go on to the second one.
    QTest::newRow("after a replug") << int(sim::BrickMode::NeedsReplug)
                                    << QStringList{QStringLiteral("Please manually unplug and plug the USB device !"),
                                                   done};
  }
  void recoveryBringsABrickedCardBack() {
    QFETCH(int, mode);
    QFETCH(QStringList, messages);
    std::string instanceId = bus_->wire().Cards()[0].instanceId;
    QVERIFY(bus_->Brick(1, static_cast<sim::BrickMode>(mode)));
    QSignalSpy prepared(dialog_.get(), &EngineeringDialog::prepared);
    dialog_->PrepareForDevice({instanceId, kModel.vendorId, kModel.productId, 0, 1});
    QTRY_COMPARE(prepared.count(), 1);
    // Prepare is not used because it insists on an opened device; here the signal arrives and the
    // dialog holds none.
    QVERIFY(!dialog_->hasDevice());
    QCOMPARE(dialog_->cardBandText(), QStringLiteral("Card waiting for recovery (FX3 boot loader)"));
    QVERIFY(!Button(kRecoverButton)->isEnabled());
    std::vector<std::uint8_t> image = testing::RecoveryImage();
    prompter_.QueueFile(QString::fromStdString(WriteFile("recover.img", image)));
    Button(kRecoveryChooser)->click();
    QVERIFY(Button(kRecoverButton)->isEnabled());
    Button(kRecoverButton)->click();
    // Checked straight after the click: a second recovery cannot be started while the first one
    // runs.
    QVERIFY(!Button(kRecoverButton)->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog_->busy(), 20000);
    QCOMPARE(prompter_.messageTexts(), messages);
    QVERIFY(bus_->ReadFlash(1, 0, image.size()) == image);
    QVERIFY(Button(kRecoverButton)->isEnabled());
  }

  void recoveryRefusesWhatItCannotUse_data() {
    QTest::addColumn<int>("imageSize");
    QTest::addColumn<QString>("vendorId");
    QTest::addColumn<QString>("message");
    // DeviceImage rounds down to whole words, so this row's file has 25593 * 4 + 24 = 102396
    // bytes. The rows below ask for 102400, which is a whole number of words and comes out
    // exactly.
    QTest::newRow("image one byte short") << 102399 << "2E7F"
                                          << "The recover image file data is incorrect !";
    QTest::newRow("vendor id 0") << 102400 << "0"
                                 << "The vender ID\u3000or product ID is incorrect !";
    QTest::newRow("vendor id not hex") << 102400 << "zz"
                                       << "The vender ID\u3000or product ID is incorrect !";
  }
  void recoveryRefusesWhatItCannotUse() {
    QFETCH(int, imageSize);
    QFETCH(QString, vendorId);
    QFETCH(QString, message);
    std::vector<std::uint8_t> image = DeviceImage(static_cast<std::size_t>(imageSize));
    // No card is prepared: the recovery takes the vendor and product ids from the two fields.
    prompter_.QueueFile(QString::fromStdString(WriteFile("recover.img", image)));
    Button(kRecoveryChooser)->click();
    Field(kVendorField)->setText(vendorId);
    Field(kProductField)->setText(QStringLiteral("0F01"));
    Button(kRecoverButton)->click();
    QCOMPARE(prompter_.messageTexts(), QStringList{message});
    QVERIFY(!dialog_->busy());
    // The button stays on after a refusal, so the technician can correct the input and try again.
    QVERIFY(Button(kRecoverButton)->isEnabled());
  }

  // What the register tool says on the notice line, and what it sends: bad input is named and
  // nothing goes out; a refused count clears the read field.
  void registerToolNamesWhatItCannotUse_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("reg");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("notice");
    const int read = kReadButton, write = kWriteButton;
    QTest::newRow("address zz") << read << "zz"
                                << "30"
                                << "1"
                                << ""
                                << "Device Address \"zz\" is not a hexadecimal number: nothing sent";
    // The prefix is accepted elsewhere, so it is the ZZ that fails; the notice quotes the text as
    // typed, prefix included.
    QTest::newRow("address 0xZZ") << write << "0xZZ"
                                  << "30"
                                  << "1"
                                  << "01"
                                  << "Device Address \"0xZZ\" is not a hexadecimal number: nothing sent";
    QTest::newRow("register GG") << read << "55"
                                 << "GG"
                                 << "1"
                                 << ""
                                 << "Register Address \"GG\" is not a hexadecimal number: nothing sent";
    QTest::newRow("read count 33") << read << "55"
                                   << "30"
                                   << "33"
                                   << ""
                                   << "# bytes \"33\" is not a count of 0 to 32: nothing sent";
    QTest::newRow("read count -1") << read << "55"
                                   << "30"
                                   << "-1"
                                   << ""
                                   << "# bytes \"-1\" is not a count of 0 to 32: nothing sent";
    QTest::newRow("read count x") << read << "55"
                                  << "30"
                                  << "x"
                                  << ""
                                  << "# bytes \"x\" is not a count of 0 to 32: nothing sent";
    QTest::newRow("write piece zz") << write << "55"
                                    << "30"
                                    << "2"
                                    << "01 zz"
                                    << "Write Data \"zz\" is not a hexadecimal byte: nothing sent";
    // Both numbers are valid by themselves. The notice names the two, since either could be the
    // mistake.
    QTest::newRow("pieces and count differ") << write << "55"
                                             << "30"
                                             << "2"
                                             << "01 02 03"
                                             << "Write Data holds 3 bytes but # bytes is 2: nothing sent";
  }
  void registerToolNamesWhatItCannotUse() {
    QFETCH(int, button);
    QFETCH(QString, address);
    QFETCH(QString, reg);
    QFETCH(QString, count);
    QFETCH(QString, data);
    QFETCH(QString, notice);
    Prepare();
    SetRegisterFields(address.toLatin1().constData(), reg.toLatin1().constData(), count.toLatin1().constData());
    Field(kWriteField)->setText(data);
    // A marker that no read could produce, so it is plain whether the click cleared the field.
    Field(kReadField)->setText(QStringLiteral("stale"));
    Button(button)->click();  // a refusal is synchronous: nothing was posted to the card
    QCOMPARE(Notice(), notice);
    QVERIFY(dialog_->notice().showsFailure());
    // Old bytes left beside a refused read could be taken for its answer. This is asked of reads
    // alone; a refused write is not checked for it.
    if (button == kReadButton) QCOMPARE(Field(kReadField)->text(), QString());
    QVERIFY(Requests(4).empty());
  }

  // Every answer of the card reaches the notice line: bytes read and written, or the step and the
  // card's reason; a failed read shows no bytes at all.
  void registerAnswersReachTheNoticeLine_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("reg");
    QTest::addColumn<QString>("fault");   // "", "silent" or "refuse-writes"
    QTest::addColumn<QString>("notice");  // the start of the notice
    QTest::addColumn<QString>("shown");   // the read field afterwards, as a pattern
    QTest::addColumn<QString>("request");
    QTest::newRow("read") << kReadButton << "0D"
                          << ""
                          << "Read 2 bytes from register 0x0D of 0x55"
                          << "^([0-9A-F]{2} ){2}$"
                          << "OUT 09 55 0d 02";
    // A notice that ends in ": " marks a row expected to fail: the test derives the failure look
    // from that ending, and the card's own reason follows it.
    QTest::newRow("read, bridge silent") << kReadButton << "0D"
                                         << "silent"
                                         << "Read register 0x0D of 0x55: "
                                         << "^$"
                                         << "OUT 09 55 0d 02";
    // The request does go out and the card's answer is a failure, unlike the refusals above, which
    // send nothing.
    QTest::newRow("read, not readable") << kReadButton << "30"
                                        << ""
                                        << "Read register 0x30 of 0x55: "
                                        << "^$"
                                        << "OUT 09 55 30 02";
    // A write does not touch the read field, so the marker text is still there afterwards.
    QTest::newRow("write") << kWriteButton << "07"
                           << ""
                           << "Wrote 1 byte to register 0x07 of 0x55"
                           << "^stale$"
                           << "OUT 0b 55 07 01";
    QTest::newRow("write refused") << kWriteButton << "07"
                                   << "refuse-writes"
                                   << "Write register 0x07 of 0x55: "
                                   << "^stale$"
                                   << "OUT 0b 55 07 01";
  }
  void registerAnswersReachTheNoticeLine() {
    QFETCH(int, button);
    QFETCH(QString, reg);
    QFETCH(QString, fault);
    QFETCH(QString, notice);
    QFETCH(QString, shown);
    QFETCH(QString, request);
    Prepare();
    // Faults are set once the card is open, so they affect the click under test and not the
    // opening.
    if (fault == QStringLiteral("silent")) QVERIFY(bus_->SilenceBridge(1));
    if (fault == QStringLiteral("refuse-writes")) QVERIFY(bus_->RefuseBridgeWrites(1));
    // Reads ask for two bytes; writes use 1, because the data field holds the single piece "01"
    // and the two must agree.
    SetRegisterFields("55", reg.toLatin1().constData(), button == kReadButton ? "2" : "1");
    Field(kWriteField)->setText(QStringLiteral("01"));
    Field(kReadField)->setText(QStringLiteral("stale"));
    QVERIFY(Click(button));
    QVERIFY2(Notice().startsWith(notice), qPrintable(Notice()));
    QCOMPARE(dialog_->notice().showsFailure(), notice.endsWith(QStringLiteral(": ")));
    QVERIFY2(QRegularExpression(shown).match(Field(kReadField)->text()).hasMatch(),
             qPrintable(Field(kReadField)->text()));
    QCOMPARE(Requests(15).front(), request.toStdString());
  }

  // A file with a wrong block checksum names the block; Yes repairs the checksums and writes, No
  // sends nothing. A file the command line refuses is refused here too.
  void edidFilesAreCheckedAsTheCommandLineChecksThem_data() {
    QTest::addColumn<int>("brokenByte");  // whose checksum goes wrong; -1 for none
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("wrong");
    // Bytes 1 to 126 of the sample sum to 24129, which leaves 65 and gives the checksum 0xBF.
    // Raising byte 20 by one leaves 66, so 256 - 66 = 190, or 0xBE, would be right while the file
    // still says 0xBF.
    QTest::newRow("base block, repaired") << 20 << int(QMessageBox::Yes) << "base block: checksum 0xBF, expected 0xBE";
    // Bytes 128 to 254 sum to 8128, which leaves 192 and gives 0x40. With byte 200 raised by one
    // the remainder is 193, and 0x3F is expected.
    QTest::newRow("extension, not sent") << 200 << int(QMessageBox::No) << "extension 1: checksum 0x40, expected 0x3F";
  }
  void edidFilesAreCheckedAsTheCommandLineChecksThem() {
    QFETCH(int, brokenByte);
    QFETCH(int, answer);
    QFETCH(QString, wrong);
    Prepare();
    std::vector<std::uint8_t> good = SampleEdid(), file = good;
    // Changes a data byte and leaves the checksum alone, so exactly one block is wrong.
    ++file[static_cast<std::size_t>(brokenByte)];
    prompter_.QueueFile(QString::fromStdString(WriteFile("hdmi.bin", file)));
    Button(kEdidChoosers[kHdmiPort])->click();
    // Queued before the click, because the question is put while the click is still being handled.
    prompter_.QueueAnswer(static_cast<QMessageBox::StandardButton>(answer));
    Button(kEdidWriteButtons[kHdmiPort])->click();
    QTRY_VERIFY(!dialog_->busy());
    QVERIFY(!prompter_.messages().empty());
    const MessageRequest& question = prompter_.messages().front();
    QVERIFY2(question.text.contains(wrong), qPrintable(question.text));
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::No) {
      QCOMPARE(prompter_.messages().size(), std::size_t(1));
      QCOMPARE(Notice(), QStringLiteral("HDMI EDID not written: ") + wrong);
      QVERIFY(Requests(4).empty());
      return;
    }
    QCOMPARE(prompter_.messageTexts().last(), QStringLiteral("The EDID data is written successfully."));
    // The repair keeps the changed data byte and corrects the checksum to fit it, so the expected
    // result is not the sample the file was made from.
    std::vector<std::uint8_t> repaired = WithChecksums(file);
    QVERIFY(bus_->ReadEdidMemory(1, 0x50) == repaired);
  }

  void aFileTheCommandLineRefusesIsNamed() {
    Prepare();
    // The file is not created; the chooser just hands over its path, as if it had been deleted
    // after being chosen.
    prompter_.QueueFile(QString::fromStdString(Dir() + "/gone.bin"));
    Button(kEdidChoosers[kDviPort])->click();
    Button(kEdidWriteButtons[kDviPort])->click();
    QCOMPARE(prompter_.messageTexts(), QStringList{QStringLiteral("The edid file data is incorrect !")});
    QCOMPARE(Notice(), QStringLiteral("No such file: ") + dialog_->ChosenPath(kEdidChoosers[kDviPort]));
    QVERIFY(Requests(4).empty());
  }

  // A base block without the extension it announces would reach the card padded with zeros, whose
  // checksum holds: refused as the command line refuses it.
  void aFileMissingAnAnnouncedBlockIsRefused() {
    Prepare();
    std::vector<std::uint8_t> base = SampleEdid();
    // The base block keeps its correct checksum, so the refusal rests on the extension count
    // alone. Byte 126 is 0xFF - 126 = 129, the number in the notice.
    base.resize(128);
    const std::string path = WriteFile("base.bin", base);
    prompter_.QueueFile(QString::fromStdString(path));
    Button(kEdidChoosers[kHdmiPort])->click();
    Button(kEdidWriteButtons[kHdmiPort])->click();
    QCOMPARE(prompter_.messageTexts(), QStringList{QStringLiteral("The edid file data is incorrect !")});
    QCOMPARE(Notice(), QString::fromStdString(path + ": the base block announces 129 extension blocks but the file "
                                                     "ends after 128 bytes: the card would hold 128 zero bytes in "
                                                     "their place"));
    QVERIFY(Requests(4).empty());
  }

  // The card the dialog holds leaves the bus while another stays: every button that would reach a
  // card is off, the band and the notice say so, and nothing reaches the other card. When the same
  // card is back it is opened again by its device id.
  void aCardThatLeavesIsNeverReplacedByAnother() {
    // init has already started a bus with one card; it is taken down in the proper order before
    // one with two cards replaces it.
    cleanup();
    Start(2);
    Prepare();
    // A copy, taken while the card is on the bus, because its serial number is needed after it has
    // gone.
    sim::CardView held = bus_->wire().Cards()[0];
    // Files are chosen for the burn and the HDMI write so that, once the card leaves, these
    // buttons are off because of that and not for want of a file.
    for (auto [chooser, name] : {std::pair{kFpgaChooser, "fw.img"}, std::pair{kEdidChoosers[kHdmiPort], "hdmi.bin"}}) {
      std::vector<std::uint8_t> bytes = chooser == kFpgaChooser ? DeviceImage(600) : SampleEdid();
      prompter_.QueueFile(QString::fromStdString(WriteFile(name, bytes)));
      Button(chooser)->click();
    }
    QVERIFY(Button(kBurnButton)->isEnabled());
    // Where the other card's log stood before the unplugging; requests after this point would mean
    // it had been mistaken for the lost card.
    std::size_t otherMark = WireLines(2).size();
    QVERIFY(bus_->Unplug(1));
    QString serial = QString::fromStdString(held.serial);
    QTRY_COMPARE(Notice(),
                 QStringLiteral("UVC 1 (serial %1) left the bus: nothing is sent until it is back").arg(serial));
    QVERIFY2(dialog_->cardBandText().endsWith(QStringLiteral(" left the bus")), qPrintable(dialog_->cardBandText()));
    for (int id : {kReadButton, kWriteButton, kEdidReadButton, kBurnButton, kXo3Button, kEdidWriteButtons[kHdmiPort],
                   kDisplayPortBurnButton}) {
      QVERIFY2(!Button(id)->isEnabled(), qPrintable(QString::number(id)));
      // Clicks the disabled button too, which must have no effect: no job, no message and no
      // request.
      Button(id)->click();
    }
    QVERIFY(!dialog_->busy());
    // The choice is remembered although the field is blank, so it need not be made again when the
    // card returns.
    QCOMPARE(dialog_->ChosenPath(kFpgaChooser), QString::fromStdString(Dir() + "/fw.img"));
    QCOMPARE(Field(kFpgaField)->text(), QString());
    QVERIFY(prompter_.messages().empty());
    std::vector<std::string> other = WireLines(2);
    QCOMPARE(std::count_if(other.begin() + static_cast<std::ptrdiff_t>(otherMark), other.end(),
                           [](const std::string& line) { return line.starts_with("OUT "); }),
             0);

    // Puts the card back on the bus by undoing the unplugging.
    QVERIFY(bus_->ClearFaults(1));
    QTRY_COMPARE(Notice(), QStringLiteral("UVC 1 (serial %1) is back").arg(serial));
    // Waited for separately, since the buttons may come on later than the notice. The read after
    // it proves that the card has really been opened again.
    QTRY_VERIFY(Button(kReadButton)->isEnabled());
    SetRegisterFields("55", "0D", "1");
    QVERIFY(Click(kReadButton));
    QCOMPARE(Requests(15).back(), std::string("OUT 09 55 0d 01"));
  }

  // While the recovery waits for the card to be replugged, the notice line counts down its time.
  void theReplugWaitCountsDown() {
    std::string instanceId = bus_->wire().Cards()[0].instanceId;
    QVERIFY(bus_->Brick(1, sim::BrickMode::NeedsReplug));
    QSignalSpy prepared(dialog_.get(), &EngineeringDialog::prepared);
    dialog_->PrepareForDevice({instanceId, kModel.vendorId, kModel.productId, 0, 1});
    QTRY_COMPARE(prepared.count(), 1);
    std::vector<std::uint8_t> image = testing::RecoveryImage();
    prompter_.QueueFile(QString::fromStdString(WriteFile("recover.img", image)));
    Button(kRecoveryChooser)->click();
    // Set before the click, because the prompter would otherwise replug the card as soon as the
    // request appears and there would be no wait to watch.
    prompter_.replugs = false;
    // Stops the recovery at its first pause of this length, so the countdown stays at its start
    // while the notice is checked.
    clock_->Hold(250ms);  // the polls for the card's arrival
    Button(kRecoverButton)->click();
    // Either value is accepted, because the first second may have passed by the time the text is
    // read.
    QTRY_VERIFY(QRegularExpression(QStringLiteral("^Waiting for the card to be replugged: (60|59) s left$"))
                    .match(Notice())
                    .hasMatch());
    QCOMPARE(prompter_.messages().front().title, QStringLiteral("Remove & Insert"));
    // The card comes back while the polls stand still, and the release then lets the next poll
    // look for it.
    QVERIFY(bus_->Replug(1));
    clock_->Release();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog_->busy(), 20000);
    QCOMPARE(prompter_.messageTexts().last(), QStringLiteral("FW UPDATE COMPLETE!!"));
    QVERIFY(!Notice().startsWith(QStringLiteral("Waiting")));
  }

  // The dialog goes (and the platform after it) while its recovery waits for the card to restart:
  // the dialog waits for the recovery, which leaves the card recovered.
  void closingDuringARecoveryWaitsForIt() {
    QVERIFY(bus_->Brick(1, sim::BrickMode::BootLoader));
    dialog_->PrepareForDevice({bus_->wire().Cards()[0].instanceId, kModel.vendorId, kModel.productId, 0, 1});
    std::vector<std::uint8_t> image = testing::RecoveryImage();
    prompter_.QueueFile(QString::fromStdString(WriteFile("recover.img", image)));
    Button(kRecoveryChooser)->click();
    // Chooses the length of sleep to stop at, which places the closing below in the middle of the
    // recovery.
    clock_->Hold(1000ms);  // the restart wait's steps
    Button(kRecoverButton)->click();
    QVERIFY(clock_->WaitForSleeper());
    // Must come before the dialog is destroyed: its destructor waits for the recovery, and a
    // recovery held in its sleep would never finish.
    clock_->Release();
    dialog_.reset();
    platform_.reset();
    // The clock went with the platform; null tells cleanup to leave it alone.
    clock_ = nullptr;
    QVERIFY(bus_->ReadFlash(1, 0, image.size()) == image);
  }

  // Timer 1 leaves the image field alone while its text does not change, so it can be selected.
  void theImageFieldKeepsItsSelection() {
    Prepare();
    prompter_.QueueFile(QString::fromStdString(WriteFile("fw.img", DeviceImage(600))));
    Button(kFpgaChooser)->click();
    // Found by its object name, so renaming the timer in the dialog breaks this test at the check
    // below.
    auto* timer = dialog_->findChild<QTimer*>(QStringLiteral("enablingTimer"));
    QVERIFY(timer);
    QSignalSpy ticks(timer, &QTimer::timeout);
    // One tick first, so that the field has been filled with the path before it is selected.
    QTRY_VERIFY(ticks.count() >= 1);
    Field(kFpgaField)->selectAll();
    int before = ticks.count();
    // Two full ticks with the selection in place. Setting a line edit's text drops its selection,
    // even when the text is the same, so a needless update would show up here.
    QTRY_VERIFY(ticks.count() >= before + 2);
    QCOMPARE(Field(kFpgaField)->selectedText(), dialog_->ChosenPath(kFpgaChooser));
  }

  void closingClosesTheCardAndTellsTheMainWindow() {
    Prepare();
    // Shown first, so that the later check for a hidden dialog means something.
    dialog_->show();
    QSignalSpy closed(dialog_.get(), &EngineeringDialog::closed);
    // The same key is turned down in buttonsFollowAJobHeldMidWay; with no job running it closes
    // the dialog and gives up the card.
    QTest::keyClick(dialog_.get(), Qt::Key_Escape);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!dialog_->isVisible());
    QVERIFY(!dialog_->hasDevice());
    QVERIFY(!Button(kReadButton)->isEnabled());
  }
};

// The dialog is a widget, so the tests need the full application object that this macro creates,
// not the GUI-less main used for the session tests.
QTEST_MAIN(EngineeringDialogTest)
#include "engineering_dialog_test.moc"
