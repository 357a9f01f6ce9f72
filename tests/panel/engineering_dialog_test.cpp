// The engineering dialog on a simulated card: what the register tool and the firmware job send to the
// card and leave in its flash, and what the technician is told.
#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/product_ids.h"
#include "panel/engineering/engineering_dialog.h"
#include "panel/kit/prompter.h"
#include "panel/kit/text_progress_bar.h"
#include "firmware/fx3_image.h"
#include "sim/flash_memory.h"
#include "sim/sim_bus.h"
#include "sim/sim_platform.h"
#include "sim/virtual_clock.h"
#include "tests/firmware/fx3_test_images.h"

using namespace torvel;
using namespace torvel::panel;

namespace {

constexpr UsbIds kModel{ids::VID_F, ids::PID_F01};

std::vector<std::uint8_t> DeviceImage(std::size_t size) { return testing::DeviceImagePattern(size, 3); }

// Answers as the scripted prompter does; a technician who is asked to replug the card does so.
class ReplugPrompter : public ScriptedPrompter {
 public:
  explicit ReplugPrompter(sim::SimBus*& bus) : bus_(bus) {}
  QMessageBox::StandardButton Message(QWidget* owner, const MessageRequest& request) override {
    if (request.title == QStringLiteral("Remove && Insert")) bus_->Replug(1);
    return ScriptedPrompter::Message(owner, request);
  }

 private:
  sim::SimBus*& bus_;
};

}  // namespace

class EngineeringDialogTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<Platform> platform_;
  sim::VirtualClock busClock_;
  std::unique_ptr<sim::SimBus> bus_;
  sim::SimBus* busForPrompt_ = nullptr;
  ReplugPrompter prompter_{busForPrompt_};
  std::unique_ptr<EngineeringDialog> dialog_;
  std::size_t mark_ = 0;

  std::string Dir() const { return dir_->path().toStdString(); }

  std::vector<std::string> WireLines() const {
    std::vector<std::string> lines;
    std::ifstream in(sim::WireLogPath(Dir(), 1));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The requests since the last mark, cut to `width` characters.
  std::vector<std::string> Requests(std::size_t width) const {
    std::vector<std::string> all = WireLines(), requests;
    for (std::size_t i = mark_; i < all.size(); ++i) {
      if (all[i].starts_with("OUT ")) requests.push_back(all[i].substr(0, width));
    }
    return requests;
  }
  void MarkWire() { mark_ = WireLines().size(); }

  QLineEdit* Field(int id) { return qobject_cast<QLineEdit*>(dialog_->Control(id)); }
  QAbstractButton* Button(int id) { return qobject_cast<QAbstractButton*>(dialog_->Control(id)); }

  void Prepare() {
    QSignalSpy prepared(dialog_.get(), &EngineeringDialog::prepared);
    dialog_->PrepareForDevice({bus_->Cards()[0].instanceId, kModel.vendorId, kModel.productId});
    QTRY_COMPARE(prepared.count(), 1);
    QVERIFY(prepared.at(0).at(0).toBool());
    MarkWire();
  }

  // Clicks a register button and waits for its answer.
  bool Click(int button) {
    QSignalSpy done(dialog_.get(), &EngineeringDialog::registerDone);
    Button(button)->click();
    return QTest::qWaitFor([&] { return done.count() > 0; });
  }
  // Clicks a button that must send nothing, then reads one byte: answers come in order, so once the
  // read is shown every request the click made is on the wire.
  void ClickThenRead(int button) {
    Field(1023)->setText(QStringLiteral("pending"));
    Button(button)->click();
    Field(1018)->setText(QStringLiteral("1"));
    Button(1055)->click();
    QTRY_VERIFY(Field(1023)->text() != QStringLiteral("pending"));
  }

  void SetRegisterFields(const char* address, const char* reg, const char* count) {
    Field(1012)->setText(QString::fromLatin1(address));
    Field(1016)->setText(QString::fromLatin1(reg));
    Field(1018)->setText(QString::fromLatin1(count));
  }

  std::string WriteFile(const char* name, const std::vector<std::uint8_t>& bytes) {
    std::string path = Dir() + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    mark_ = 0;
    sim::InitOptions options;
    options.model = kModel;
    std::string error;
    QVERIFY2(sim::SimBus::Init(Dir(), options, &error), error.c_str());
    platform_ = sim::CreateSimulatedPlatform(Dir(), std::make_unique<sim::VirtualClock>());
    platform_->mediaDevices.reset();
    bus_ = sim::SimBus::Open(Dir(), busClock_, &error);
    QVERIFY2(bus_ != nullptr, error.c_str());
    busForPrompt_ = bus_.get();
    static_cast<ScriptedPrompter&>(prompter_) = ScriptedPrompter();
    SetCurrentPrompter(&prompter_);
    dialog_ = std::make_unique<EngineeringDialog>(*platform_);
  }

  void cleanup() {
    dialog_.reset();
    SetCurrentPrompter(nullptr);
    bus_.reset();
    platform_.reset();
    dir_.reset();
  }

  void opensTheHandedOverCardAndShowsItsIds() {
    Prepare();
    QVERIFY(dialog_->hasDevice());
    QCOMPARE(Field(1013)->text(), QStringLiteral("%1").arg(kModel.vendorId, 4, 16, QLatin1Char('0')).toUpper());
    QCOMPARE(Field(1018)->text(), QStringLiteral("1"));
    QCOMPARE(Field(1025)->text(), QStringLiteral("00"));
    // Idle with the card open: the register and read buttons, XO3; no burn or write before its file.
    for (int id : {1055, 1054, 1061, 1102, 1051}) QVERIFY2(Button(id)->isEnabled(), qPrintable(QString::number(id)));
    for (int id : {1062, 1068, 1063, 1064, 1065, 1066, 1069}) {
      QVERIFY2(!Button(id)->isEnabled(), qPrintable(QString::number(id)));
    }
  }

  void readsTheRegistersTheFieldsName_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("shownAddress");
    QTest::addColumn<QString>("shownBytes");
    QTest::newRow("one byte") << "55" << "1" << "OUT 09 55 0d 01" << "55" << "^[0-9A-F]{2} $";
    QTest::newRow("only the low byte goes out") << "155" << "1" << "OUT 09 55 0d 01" << "155" << "^[0-9A-F]{2} $";
    QTest::newRow("0x prefix") << "0x55" << "1" << "OUT 09 55 0d 01" << "55" << "^[0-9A-F]{2} $";
    QTest::newRow("four bytes") << "55" << "4" << "OUT 09 55 0d 04" << "55" << "^([0-9A-F]{2} ){4}$";
  }
  void readsTheRegistersTheFieldsName() {
    QFETCH(QString, address);
    QFETCH(QString, count);
    QFETCH(QString, request);
    QFETCH(QString, shownAddress);
    QFETCH(QString, shownBytes);
    Prepare();
    SetRegisterFields(address.toLatin1().constData(), "0D", count.toLatin1().constData());
    QVERIFY(Click(1055));
    QCOMPARE(Requests(15), std::vector<std::string>{request.toStdString()});
    QCOMPARE(Field(1012)->text(), shownAddress);
    QCOMPARE(Field(1016)->text(), QStringLiteral("0D"));
    QVERIFY2(QRegularExpression(shownBytes).match(Field(1023)->text()).hasMatch(), qPrintable(Field(1023)->text()));
  }

  void writesThePiecesOfTheDataField_data() {
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("request");  // "" when nothing may be sent
    QTest::newRow("short pieces") << "3" << "01 2 ff" << "OUT 0b 55 30 03 01 02 ff";
    QTest::newRow("repeated spaces") << "3" << "01  02 03" << "OUT 0b 55 30 03 01 02 03";
    QTest::newRow("eleven bytes, none cut")
        << "11" << "01 02 03 04 05 06 07 08 09 0a 1b" << "OUT 0b 55 30 0b 01 02 03 04 05 06 07 08 09 0a 1b";
    QTest::newRow("count above pieces") << "2" << "01 02 03" << "";
    QTest::newRow("count 33") << "33" << "01" << "";
    QTest::newRow("negative count") << "-1" << "01" << "";
    QTest::newRow("no pieces") << "0" << "   " << "";
  }
  void writesThePiecesOfTheDataField() {
    QFETCH(QString, count);
    QFETCH(QString, data);
    QFETCH(QString, request);
    Prepare();
    SetRegisterFields("55", "30", count.toLatin1().constData());
    Field(1025)->setText(data);
    if (!request.isEmpty()) {
      QVERIFY(Click(1054));
      QCOMPARE(Requests(request.size()), std::vector<std::string>{request.toStdString()});
      return;
    }
    ClickThenRead(1054);
    QCOMPARE(Requests(15), std::vector<std::string>{"OUT 09 55 30 01"});
  }

  void readCountsAtTheEdges() {
    Prepare();
    SetRegisterFields("55", "0D", "33");
    ClickThenRead(1055);  // the 33 sends nothing
    QCOMPARE(Requests(15), std::vector<std::string>{"OUT 09 55 0d 01"});
    MarkWire();
    Field(1018)->setText(QStringLiteral("0"));
    QVERIFY(Click(1055));
    QCOMPARE(Requests(15), std::vector<std::string>{"OUT 09 55 0d 00"});
    QCOMPARE(Field(1023)->text(), QString());
  }

  void reopeningReadsTheRememberedCountAndShowsTheFirstByte() {
    Prepare();
    SetRegisterFields("55", "0D", "5");
    QVERIFY(Click(1055));
    Field(1018)->setText(QStringLiteral("2"));
    QSignalSpy prepared(dialog_.get(), &EngineeringDialog::prepared);
    dialog_->PrepareForDevice({bus_->Cards()[0].instanceId, kModel.vendorId, kModel.productId});
    QTRY_COMPARE(prepared.count(), 1);
    QCOMPARE(Field(1018)->text(), QStringLiteral("1"));
    std::vector<std::string> requests = Requests(15);
    QVERIFY(!requests.empty());
    QCOMPARE(requests.back(), std::string("OUT 09 55 0d 05"));
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{2}$")).match(Field(1023)->text()).hasMatch(),
             qPrintable(Field(1023)->text()));
    if (qEnvironmentVariableIsSet("ENGINEERING_GRAB")) dialog_->grab().save(qEnvironmentVariable("ENGINEERING_GRAB"));
  }

  void eachChooserStartsAtItsOwnLastChoice() {
    QString edid = QString::fromStdString(WriteFile("dp.bin", {1, 2, 3, 4, 5, 6, 7, 8}));
    prompter_.QueueFile(edid);
    Button(1060)->click();
    Button(1060)->click();  // cancelled: the choice stays
    Button(1059)->click();
    const std::vector<FileRequest>& asked = prompter_.fileRequests();
    QCOMPARE(asked.size(), std::size_t(3));
    QCOMPARE(asked[0].title, QStringLiteral("Open EDID File"));
    QCOMPARE(asked[0].startFolder, QDir::homePath());
    QCOMPARE(asked[1].startFolder, edid);
    QCOMPARE(asked[2].startFolder, QDir::homePath());
    QCOMPARE(Field(1038)->text(), edid);
    QCOMPARE(dialog_->ChosenPath(1060), edid);
  }

  void aGoodFlashLandsInTheCardAndSaysComplete() {
    Prepare();
    std::vector<std::uint8_t> image = DeviceImage(3 * 256 + 9);
    prompter_.QueueFile(QString::fromStdString(WriteFile("fw.img", image)));
    Button(1056)->click();
    QVERIFY(Button(1062)->isEnabled());
    Button(1062)->click();
    // The job holds the dialog: no device button, no close, the image field blanked.
    QVERIFY(dialog_->busy());
    for (int id : {1055, 1054, 1061, 1062, 1102, 1051}) QVERIFY2(!Button(id)->isEnabled(), qPrintable(QString::number(id)));
    QCOMPARE(Field(1033)->text(), QString());
    QTRY_VERIFY(!dialog_->busy());
    QCOMPARE(prompter_.messageTexts(), QStringList{QStringLiteral("FW UPDATE COMPLETE!!")});
    auto* bar = static_cast<TextProgressBar*>(dialog_->Control(1045));
    QCOMPARE(bar->text(), QStringLiteral("0%"));
    std::ifstream flash(sim::FlashPath(Dir(), 1), std::ios::binary);
    std::vector<std::uint8_t> held(image.size());
    flash.read(reinterpret_cast<char*>(held.data()), static_cast<std::streamsize>(held.size()));
    QVERIFY(held == image);
    QVERIFY(Button(1051)->isEnabled());
  }

  // The simulated card holds the flash at its fifth page (40 % written): while the job runs every
  // device button and the close button are off, the image field is blank, Esc and the window's
  // close leave the dialog open, and a chooser still works; afterwards the idle table is back.
  void buttonsFollowAJobHeldMidWay() {
    Prepare();
    dialog_->show();
    QVERIFY(bus_->HoldPage(1, 4));
    std::vector<std::uint8_t> image = DeviceImage(10 * 256);
    QString path = QString::fromStdString(WriteFile("fw.img", image));
    prompter_.QueueFile(path);
    Button(1056)->click();
    prompter_.QueueFile(QString::fromStdString(WriteFile("edid.bin", std::vector<std::uint8_t>(256, 0))));
    Button(1057)->click();
    Button(1062)->click();
    QTRY_VERIFY(bus_->WaitsAtHeldPage(1));
    auto* bar = static_cast<TextProgressBar*>(dialog_->Control(1045));
    QTRY_COMPARE(bar->text(), QStringLiteral("Complete Percentage : 40.0%"));
    QVERIFY(dialog_->busy());
    for (int id : {1055, 1054, 1061, 1062, 1102, 1063, 1064, 1065, 1066, 1068, 1051}) {
      QVERIFY2(!Button(id)->isEnabled(), qPrintable(QString::number(id)));
    }
    for (int id : {1056, 1086, 1088, 1057, 1058, 1059, 1060, 1082, 1083, 1084, 1085}) {
      QVERIFY2(Button(id)->isEnabled(), qPrintable(QString::number(id)));
    }
    QCOMPARE(Field(1033)->text(), QString());
    QSignalSpy closed(dialog_.get(), &EngineeringDialog::closed);
    QTest::keyClick(dialog_.get(), Qt::Key_Escape);
    dialog_->close();
    QVERIFY(dialog_->isVisible());
    QCOMPARE(closed.count(), 0);
    // Another image may be chosen meanwhile; the field stays blank, the running job keeps its file.
    QString other = QString::fromStdString(WriteFile("other.img", DeviceImage(256)));
    prompter_.QueueFile(other);
    Button(1056)->click();
    QCOMPARE(dialog_->ChosenPath(1056), other);
    QTRY_COMPARE(Field(1033)->text(), QString());

    QVERIFY(bus_->ClearFaults(1));
    QTRY_VERIFY(!dialog_->busy());
    QCOMPARE(prompter_.messageTexts(), QStringList{QStringLiteral("FW UPDATE COMPLETE!!")});
    QCOMPARE(bar->text(), QStringLiteral("0%"));
    QVERIFY(bus_->ReadFlash(1, 0, image.size()) == image);
    for (int id : {1055, 1054, 1061, 1102, 1062, 1063, 1051}) {
      QVERIFY2(Button(id)->isEnabled(), qPrintable(QString::number(id)));
    }
    for (int id : {1064, 1065, 1066, 1068}) QVERIFY2(!Button(id)->isEnabled(), qPrintable(QString::number(id)));
    QCOMPARE(Field(1033)->text(), other);
  }

  void aFailedFlashNamesTheStepNotComplete() {
    Prepare();
    QVERIFY(bus_->RefuseFlashMode(1));
    prompter_.QueueFile(QString::fromStdString(WriteFile("fw.img", DeviceImage(600))));
    Button(1056)->click();
    Button(1062)->click();
    QTRY_VERIFY(!dialog_->busy());
    QCOMPARE(prompter_.messageTexts().size(), 1);
    QString message = prompter_.messageTexts().front();
    QVERIFY2(!message.contains(QStringLiteral("COMPLETE")) && message.contains(QStringLiteral("flash mode")),
             qPrintable(message));
    QCOMPARE(static_cast<TextProgressBar*>(dialog_->Control(1045))->text(), QStringLiteral("0%"));
  }

  void aBadImageFileIsRefusedWithItsMessage() {
    Prepare();
    prompter_.QueueFile(QString::fromStdString(WriteFile("fw.img", {'X', 'Y', 1, 2, 3, 4, 5, 6, 7})));
    Button(1056)->click();
    Button(1062)->click();
    QCOMPARE(prompter_.messageTexts(), QStringList{QStringLiteral("The file data is incorrect !")});
    QVERIFY(!dialog_->busy());
    QVERIFY(Requests(4).empty());
  }

  void xo3UpdateOnlyOnItsModel() {
    // The ids the main window handed over decide; the card opens by its instance id either way.
    QSignalSpy prepared(dialog_.get(), &EngineeringDialog::prepared);
    dialog_->PrepareForDevice({bus_->Cards()[0].instanceId, ids::VID_A, ids::PID_A24});
    QTRY_COMPARE(prepared.count(), 1);
    MarkWire();
    SetRegisterFields("55", "0D", "1");
    ClickThenRead(1102);
    QVERIFY(!dialog_->busy());
    QCOMPARE(Requests(15), std::vector<std::string>{"OUT 09 55 0d 01"});

    Prepare();
    Button(1102)->click();
    QVERIFY(dialog_->busy());
    QTRY_VERIFY(!dialog_->busy());
    QCOMPARE(Requests(18).front(), std::string("OUT 0b 55 0d 01 a2"));
    QCOMPARE(prompter_.messageTexts(), QStringList{QStringLiteral("FW UPDATE COMPLETE!!")});
  }

  void aDisplayPortImageMustEndInBin() {
    Prepare();
    prompter_.QueueFile(QString::fromStdString(WriteFile("dp.txt", {1, 2, 3, 4, 5, 6, 7, 8})));
    Button(1088)->click();
    QVERIFY(Button(1068)->isEnabled());
    Button(1068)->click();
    QCOMPARE(prompter_.messageTexts(), QStringList{QStringLiteral("The binary file is incorrect !")});
    QVERIFY(!dialog_->busy());
  }

  void anEdidWriteLandsInThePortsMemoryAndReadsBackIntoTheLog() {
    Prepare();
    std::vector<std::uint8_t> edid(256);
    for (std::size_t i = 0; i < edid.size(); ++i) edid[i] = static_cast<std::uint8_t>(i == 0 ? 0x00 : 0xFF - i);
    prompter_.QueueFile(QString::fromStdString(WriteFile("hdmi.bin", edid)));
    Button(1057)->click();
    Button(1063)->click();
    QTRY_VERIFY(!dialog_->busy());
    QCOMPARE(prompter_.messageTexts(), QStringList{QStringLiteral("The EDID data is written successfully.")});
    QVERIFY(bus_->ReadEdidMemory(1, 0x50) == edid);

    QVERIFY(Click(1061));
    QString log = qobject_cast<QPlainTextEdit*>(dialog_->Control(1044))->toPlainText();
    QVERIFY2(log.startsWith(QStringLiteral(" 00  FE  FD ")), qPrintable(log.left(20)));
    QCOMPARE(log.count(QStringLiteral(" FF ")), 0);  // byte 0 is 00, the rest count down from FE
    QCOMPARE(log.split(u'\n', Qt::SkipEmptyParts).size(), 8);
  }

  void aBadEdidFileIsNeverSent() {
    Prepare();
    prompter_.QueueFile(QString::fromStdString(WriteFile("vga.bin", {0, 0, 1, 2, 3, 4, 5, 6, 7})));
    Button(1058)->click();
    Button(1064)->click();
    QCOMPARE(prompter_.messageTexts(), QStringList{QStringLiteral("The edid file data is incorrect !")});
    QVERIFY(Requests(4).empty());
  }

  void recoveryBringsABrickedCardBack_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("messages");
    const QString done = QStringLiteral("FW UPDATE COMPLETE!!");
    QTest::newRow("boot loader") << int(sim::BrickMode::BootLoader) << QStringList{done};
    QTest::newRow("after a replug") << int(sim::BrickMode::NeedsReplug)
                                    << QStringList{QStringLiteral("Please manually unplug and plug the USB device !"), done};
  }
  void recoveryBringsABrickedCardBack() {
    QFETCH(int, mode);
    QFETCH(QStringList, messages);
    std::string instanceId = bus_->Cards()[0].instanceId;
    QVERIFY(bus_->Brick(1, static_cast<sim::BrickMode>(mode)));
    QSignalSpy prepared(dialog_.get(), &EngineeringDialog::prepared);
    dialog_->PrepareForDevice({instanceId, kModel.vendorId, kModel.productId});
    QTRY_COMPARE(prepared.count(), 1);
    QVERIFY(!dialog_->hasDevice());
    QVERIFY(!Button(1069)->isEnabled());
    std::vector<std::uint8_t> image = testing::RecoveryImage();
    prompter_.QueueFile(QString::fromStdString(WriteFile("recover.img", image)));
    Button(1086)->click();
    QVERIFY(Button(1069)->isEnabled());
    Button(1069)->click();
    QVERIFY(!Button(1069)->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog_->busy(), 20000);
    QCOMPARE(prompter_.messageTexts(), messages);
    QVERIFY(bus_->ReadFlash(1, 0, image.size()) == image);
    QVERIFY(Button(1069)->isEnabled());
  }

  void recoveryRefusesWhatItCannotUse_data() {
    QTest::addColumn<int>("imageSize");
    QTest::addColumn<QString>("vendorId");
    QTest::addColumn<QString>("message");
    QTest::newRow("image one byte short") << 102399 << "2E7F" << "The recover image file data is incorrect !";
    QTest::newRow("vendor id 0") << 102400 << "0" << "The vender ID\u3000or product ID is incorrect !";
    QTest::newRow("vendor id not hex") << 102400 << "zz" << "The vender ID\u3000or product ID is incorrect !";
  }
  void recoveryRefusesWhatItCannotUse() {
    QFETCH(int, imageSize);
    QFETCH(QString, vendorId);
    QFETCH(QString, message);
    std::vector<std::uint8_t> image = DeviceImage(static_cast<std::size_t>(imageSize));
    prompter_.QueueFile(QString::fromStdString(WriteFile("recover.img", image)));
    Button(1086)->click();
    Field(1013)->setText(vendorId);
    Field(1101)->setText(QStringLiteral("0F01"));
    Button(1069)->click();
    QCOMPARE(prompter_.messageTexts(), QStringList{message});
    QVERIFY(!dialog_->busy());
    QVERIFY(Button(1069)->isEnabled());
  }

  void closingClosesTheCardAndTellsTheMainWindow() {
    Prepare();
    dialog_->show();
    QSignalSpy closed(dialog_.get(), &EngineeringDialog::closed);
    QTest::keyClick(dialog_.get(), Qt::Key_Escape);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!dialog_->isVisible());
    QVERIFY(!dialog_->hasDevice());
    QVERIFY(!Button(1055)->isEnabled());
  }
};

QTEST_MAIN(EngineeringDialogTest)
#include "engineering_dialog_test.moc"
