// The engineering dialog: the technician's service window. It opens its own session on the card the
// main window hands over, and offers the register tool (read or write up to 32 bytes at any bridge
// address and register), the firmware file choosers and the firmware job with its progress bar.
//
// Keys: Ctrl+D (Advanced Options) and Ctrl+I (show Read and Write) are shortcuts of the whole program
// that act only while the dialog is shown. Esc runs the close button's steps (so the card is closed
// and the main window scans again); Enter does nothing. Closing through the window manager does the
// same as the close button. While a job runs, none of them close the dialog. A close while the card is
// still being opened closes it too: the dialog never stays hidden with a card open.
#pragma once

#include <QButtonGroup>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/status.h"
#include "control/device_job.h"
#include "panel/kit/dialog_units.h"
#include "panel/kit/skinned_window.h"
#include "panel/session/hand_over_target.h"
#include "platform/platform.h"

namespace torvel::panel {

class DeviceSession;
class JobRelay;
class TextProgressBar;

using EngineeringTarget = HandOverTarget;

class EngineeringDialog : public SkinnedWindow {
  Q_OBJECT

 public:
  // `platform` must outlive the dialog. The dialog starts hidden.
  explicit EngineeringDialog(Platform& platform, QWidget* parent = nullptr);
  ~EngineeringDialog() override;

  // Opens the dialog's own session on `target` and fills the fields; call it just before showing.
  void PrepareForDevice(const EngineeringTarget& target);

  // The control with the template id; null when there is none.
  QWidget* Control(int id) const;
  // True while the dialog's card is open.
  bool hasDevice() const { return hasDevice_; }
  // True while a job runs.
  bool busy() const { return busy_; }
  // The dialog's own session, for the whole life of the dialog; its card is open while hasDevice().
  DeviceSession* session() const { return session_.get(); }
  // The path a chooser (its button id) holds; "" before a choice.
  QString ChosenPath(int chooserId) const;
  // The program closes once the running job has ended: the progress text says so from now on.
  void CloseWhenIdle();

 signals:
  // The dialog closed its card and hid itself: the main window may scan again.
  void closed();
  // The card the dialog held (or was opening) is closed on its session.
  void released();
  // The card was opened (or not) by PrepareForDevice, and its first read is shown.
  void prepared(bool opened);
  // Ctrl+D while the dialog is shown: the Advanced Options dialog should open on this dialog's card.
  void advancedOptionsRequested();
  // A register or EDID read is shown, or a register write went out (whatever its result).
  void registerDone();
  // The running job has ended (the dialog is idle again), just before the message saying how.
  void jobFinished();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  void CreateButtons();
  void SetColours();
  void RenderIcons();
  void ConnectButtons();
  void CreateShortcuts();

  void ReadRegisters();
  void WriteRegisters();
  void ReadAt(std::uint8_t address, std::uint8_t reg, int count, bool firstByteOnly);
  void CloseDialog();

  void ChooseFile(int chooserId);
  void BurnImageFile();
  enum class JobKind { Firmware, Edid, Recovery };
  struct ReplugQuestion;
  std::function<bool()> ReplugPrompt();
  void Recover();
  void ReadEdidIntoLog();
  void WriteEdidFile(int port, int chooser);
  void BurnXo3();
  void BurnDisplayPortImage();
  void LaunchFlash(int target, const std::string& path);
  void LaunchJob(JobKind kind, const char* what, std::function<std::shared_ptr<DeviceJob>(MyUVCControl&)> make);
  void BeginJob(JobKind kind, const char* what);
  void OnJobProgress(const JobProgress& progress);
  void OnJobFinished(const Status& outcome);
  void ShowProgress();
  void UpdateEnabling();
  void Message(const QString& text);

  Platform& platform_;
  DialogFontScaler scaler_;
  std::map<int, QWidget*> controls_;
  std::unique_ptr<DeviceSession> session_;
  JobRelay* relay_;
  std::shared_ptr<ReplugQuestion> replug_;
  std::shared_ptr<DeviceJob> recovery_;  // the last recovery; it does not use the dialog's card
  QTimer enablingTimer_;  // every 100 ms for the dialog's whole life
  QTimer progressTimer_;  // every 100 ms from a job's launch to its end
  TextProgressBar* progress_ = nullptr;
  QButtonGroup* radios_ = nullptr;  // the EDID read port

  EngineeringTarget target_;
  bool hasDevice_ = false;
  bool sessionMayHoldCard_ = false;  // an open was posted since the last close
  std::uint64_t opening_ = 0;        // counts opens and closes: a late open answer is dropped
  bool busy_ = false;
  bool closingWhenIdle_ = false;
  int byteCount_ = 1;  // the last "# bytes" value taken by Read or Write
  double jobPercent_ = 0;
  JobKind jobKind_ = JobKind::Firmware;
  std::string jobName_;  // for the traces: "FPGA" or "DisplayPort"
  std::map<int, QString> chosenPaths_;   // by chooser button
  std::map<int, QString> startFolders_;  // by chooser button
};

}  // namespace torvel::panel
