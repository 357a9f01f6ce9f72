// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/engineering/edid_pane.h"
#include "panel/engineering/engineering_texts.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QPlainTextEdit>

#include "panel/engineering/edid_file_check.h"
#include "panel/engineering/engineering_ids.h"
#include "panel/engineering/file_choosers.h"
#include "panel/engineering/job_runner.h"
#include "panel/engineering/register_fields.h"
#include "panel/kit/notice_line.h"
#include "panel/session/card_commands.h"

namespace torvel::panel {
namespace {

using namespace engineering;

constexpr const char* kPortNames[] = {"HDMI", "VGA", "DVI", "DisplayPort"};

// 256 bytes as the log shows them: each " %02X ", a line break after every 32nd.
QString EdidDump(const EdidBytes& bytes) {
  QString text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    text += u' ' + HexFieldText(bytes[i]) + u' ';
    if ((i + 1) % 32 == 0) text += QStringLiteral("\r\n");
  }
  return text;
}

QString Lines(const std::vector<std::string>& lines) {
  QStringList joined;
  for (const std::string& line : lines) joined << QString::fromStdString(line);
  return joined.join(QStringLiteral("; "));
}

}  // namespace

EdidPane::EdidPane(const PaneContext& context, QButtonGroup& ports)
    : QObject(&context.dialog), context_(context), ports_(ports) {
  connect(static_cast<QAbstractButton*>(context_.Control(kEdidReadButton)), &QAbstractButton::clicked, this,
          &EdidPane::Read);
  for (int port = 0; port < 4; ++port) {
    connect(static_cast<QAbstractButton*>(context_.Control(kEdidWriteButtons[port])), &QAbstractButton::clicked, this,
            [this, port] { Write(port); });
  }
}

void EdidPane::UpdateEnabling(bool usable) {
  context_.Control(kEdidReadButton)->setEnabled(usable);
  for (int port = 0; port < 4; ++port) {
    context_.Control(kEdidWriteButtons[port])->setEnabled(usable && context_.files.Chosen(kEdidChoosers[port]));
  }
}

// The log shows what arrived also when the read failed (zeros for the rest); the reason goes to the
// notice line through the commands' `failed`.
void EdidPane::Read() {
  if (context_.jobs.busy() || !context_.holdsCard()) return;
  int port = ports_.checkedId() - kHdmiRadio;
  context_.commands.ReadEdid(port, this, [this, port](Answer<EdidBytes> answer) {
    static_cast<QPlainTextEdit*>(context_.Control(kLogField))->setPlainText(EdidDump(answer.value));
    if (answer.ok())
      context_.notice.ShowNotice(EngineeringText::tr("Read the %1 EDID").arg(QLatin1String(kPortNames[port])));
    emit readShown();
  });
}

void EdidPane::Write(int port) {
  if (context_.jobs.busy()) return;
  std::string path = context_.files.Path(kEdidChoosers[port]).toStdString();
  EdidFile file = ReadEdidFile(path);
  if (!file.problem.empty()) {
    context_.notice.ShowFailure(QString::fromStdString(file.problem));
    context_.Message(EngineeringText::tr("The edid file data is incorrect !"));
    return;
  }
  if (!context_.holdsCard()) return;
  QString portName = QLatin1String(kPortNames[port]);
  EdidBytes bytes = file.bytes;
  if (!file.wrongChecksums.empty()) {
    QString wrong = Lines(file.wrongChecksums);
    MessageRequest question{
        EngineeringText::tr("The %1 EDID file has a wrong checksum:\n%2\n\nRepair the checksums and write it?")
            .arg(portName, wrong),
        context_.dialog.windowTitle(), QMessageBox::Yes | QMessageBox::No};
    if (CurrentPrompter().Message(&context_.dialog, question) != QMessageBox::Yes) {
      context_.notice.ShowFailure(EngineeringText::tr("%1 EDID not written: %2").arg(portName, wrong));
      return;
    }
    bytes = WithRepairedChecksums(bytes);
  }
  context_.jobs.Launch(JobKind::Edid, "EDID",
                       [this, port, bytes, path] { context_.commands.StartEdidWrite(port, bytes, path); });
}

}  // namespace torvel::panel
