// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/engineering/engineering_texts.h"
#include "panel/engineering/register_pane.h"

#include <QAbstractButton>

#include "panel/engineering/engineering_ids.h"
#include "panel/engineering/job_runner.h"
#include "panel/engineering/register_fields.h"
#include "panel/kit/notice_line.h"
#include "panel/session/card_commands.h"

namespace torvel::panel {
namespace {

using namespace engineering;

constexpr std::uint8_t kGeneralCallAddress = 0x00;

QString Quoted(const QString& text) { return u'"' + text + u'"'; }

QString ByteWord(std::size_t count) { return count == 1 ? EngineeringText::tr("byte") : EngineeringText::tr("bytes"); }

QString Where(std::uint8_t address, std::uint8_t reg) {
  return EngineeringText::tr("register 0x%1 of 0x%2").arg(HexFieldText(reg), HexFieldText(address));
}

}  // namespace

RegisterPane::RegisterPane(const PaneContext& context) : QObject(&context.dialog), context_(context) {
  connect(static_cast<QAbstractButton*>(context_.Control(kReadButton)), &QAbstractButton::clicked, this,
          &RegisterPane::Read);
  connect(static_cast<QAbstractButton*>(context_.Control(kWriteButton)), &QAbstractButton::clicked, this,
          &RegisterPane::Write);
}

void RegisterPane::Reset() {
  context_.Field(kCountField)->setText(QStringLiteral("1"));
  std::uint32_t address = ParseHexField(context_.Field(kAddressField)->text());
  std::uint32_t reg = ParseHexField(context_.Field(kRegisterField)->text());
  context_.Field(kAddressField)->setText(HexFieldText(address));
  context_.Field(kRegisterField)->setText(HexFieldText(reg));
  context_.Field(kReadField)->setText(QStringLiteral("00"));
  context_.Field(kWriteField)->setText(QStringLiteral("00"));
}

// Address 0x00 is I2C's general call, which no device answers: with nothing typed yet (the fields
// read 0) the read would only put a refusal on the notice line of a dialog that just opened.
void RegisterPane::FirstRead() {
  if (byteCount_ < 0 || byteCount_ > kMaxRegisterBytes) return;
  auto address = static_cast<std::uint8_t>(ParseHexField(context_.Field(kAddressField)->text()));
  auto reg = static_cast<std::uint8_t>(ParseHexField(context_.Field(kRegisterField)->text()));
  if (address == kGeneralCallAddress) return;
  ReadAt({address, reg}, byteCount_, true);
}

void RegisterPane::Refuse(const QString& reason) {
  context_.notice.ShowFailure(EngineeringText::tr("%1: nothing sent").arg(reason));
}

std::optional<RegisterPane::Target> RegisterPane::ReadTarget() {
  const std::pair<int, const char*> fields[] = {
      {kAddressField, QT_TRANSLATE_NOOP("EngineeringDialog", "Device Address")},
      {kRegisterField, QT_TRANSLATE_NOOP("EngineeringDialog", "Register Address")}};
  std::uint8_t values[2] = {};
  for (int i = 0; i < 2; ++i) {
    QLineEdit* field = context_.Field(fields[i].first);
    std::optional<std::uint32_t> value = ReadHexField(field->text());
    if (!value) {
      Refuse(EngineeringText::tr("%1 %2 is not a hexadecimal number")
                 .arg(EngineeringText::tr(fields[i].second), Quoted(field->text())));
      return std::nullopt;
    }
    field->setText(HexFieldText(*value));
    values[i] = static_cast<std::uint8_t>(*value);
  }
  return Target{values[0], values[1]};
}

std::optional<int> RegisterPane::ReadCount() {
  QString text = context_.Field(kCountField)->text();
  std::optional<int> count = ReadByteCountField(text);
  byteCount_ = count.value_or(kMaxRegisterBytes + 1);
  if (!count)
    Refuse(EngineeringText::tr("# bytes %1 is not a count of 0 to %2").arg(Quoted(text)).arg(kMaxRegisterBytes));
  return count;
}

void RegisterPane::Read() {
  if (context_.jobs.busy() || !context_.holdsCard()) return;
  std::optional<int> count = ReadCount();
  std::optional<Target> target = count ? ReadTarget() : std::nullopt;
  if (!target) {
    context_.Field(kReadField)->clear();  // nothing of an earlier read stays as if it were the answer
    return;
  }
  ReadAt(*target, *count, false);
}

// A failed read shows no bytes; its reason reaches the notice line through the commands' `failed`.
void RegisterPane::ReadAt(Target target, int count, bool firstByteOnly) {
  context_.commands.ReadRegisters(
      target.address, target.reg, count, this, [this, target, firstByteOnly](Answer<RegisterBytes> answer) {
        QString text;
        if (answer.ok() && firstByteOnly) {
          text = answer.value.empty() ? QStringLiteral("00") : HexFieldText(answer.value.front());
        } else if (answer.ok()) {
          text = BytesText(answer.value);
        }
        context_.Field(kReadField)->setText(text);
        if (answer.ok() && !firstByteOnly) {
          context_.notice.ShowNotice(EngineeringText::tr("Read %1 %2 from %3")
                                         .arg(answer.value.size())
                                         .arg(ByteWord(answer.value.size()), Where(target.address, target.reg)));
        }
        emit done();
      });
}

void RegisterPane::Write() {
  if (context_.jobs.busy() || !context_.holdsCard()) return;
  std::optional<int> count = ReadCount();
  std::optional<Target> target = count ? ReadTarget() : std::nullopt;
  if (!target) return;
  WriteBytes data = ReadWriteBytes(context_.Field(kWriteField)->text());
  if (!data.notHex.isEmpty())
    return Refuse(EngineeringText::tr("Write Data %1 is not a hexadecimal byte").arg(Quoted(data.notHex)));
  if (data.bytes.empty()) return Refuse(EngineeringText::tr("Write Data holds no bytes"));
  if (static_cast<int>(data.bytes.size()) != *count) {
    return Refuse(EngineeringText::tr("Write Data holds %1 %2 but # bytes is %3")
                      .arg(data.bytes.size())
                      .arg(ByteWord(data.bytes.size()))
                      .arg(*count));
  }
  std::size_t size = data.bytes.size();
  context_.commands.WriteRegisters(
      target->address, target->reg, data.bytes, this, [this, size, target = *target](const Status& status) {
        if (status.ok()) {
          context_.notice.ShowNotice(EngineeringText::tr("Wrote %1 %2 to %3")
                                         .arg(size)
                                         .arg(ByteWord(size), Where(target.address, target.reg)));
        }
        emit done();
      });
}

}  // namespace torvel::panel
