// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/session/card_commands.h"

#include <algorithm>

#include "base/trace.h"
#include "panel/session/card_commands_ask.h"
#include "panel/session/job_relay.h"
#include "panel/session/replug_handshake.h"

namespace torvel::panel {

Status ResultStatus(int result, const MyUVCControl& control, const char* step) {
  if (result == 1) return Status::Ok();
  Status last = control.LastStatus();
  if (last.ok()) return Status::Failure(std::string(step) + ": the card refused it");
  return last.InStep(step);
}

CardCommands::CardCommands(Platform& platform, QObject* parent)
    : QObject(parent),
      platform_(platform),
      session_(std::make_unique<DeviceSession>(platform)),
      relay_(new JobRelay(this)),
      replug_(std::make_unique<ReplugHandshake>()) {
  held_.session = session_.get();
  connect(relay_, &JobRelay::progressed, this, &CardCommands::jobProgressed);
  connect(relay_, &JobRelay::finished, this, &CardCommands::OnJobFinished);
}

// A recovery waiting for its replug hears "no"; one that has touched the card is waited for, and the
// session closes the card after its own running job has ended. Nothing a job uses goes before it.
CardCommands::~CardCommands() {
  replug_->Close();
  if (recovery_) {
    recovery_->Cancel();
    recovery_->Wait();
  }
  session_.reset();
  held_.session = nullptr;
}

// --- open and close ---

void CardCommands::Open(const std::string& deviceId, const OpenOptions& options, const QObject* receiver,
                        Reply<OpenedCard> done) {
  held_.open = false;
  ++held_.generation;  // calls made from here on are for the card being opened
  sessionMayHoldCard_ = true;
  std::uint64_t opening = held_.generation;
  CommandsAccess::Ask<OpenedCard>(
      *this,
      [deviceId, options](MyUVCControl& control, OpenedCard& ids) {
        int opened = control.OpenByDeviceId(deviceId.c_str(), options);
        // As the flat API's open does: the HID interface is ready before the first call that needs
        // it open (the identity writes look before they re-open it). Not being ready fails no open.
        if (opened == 1) control.ReopenHid();
        ids = {control.VendorId(), control.ProductId(), control.OpenedSerial()};
        return ResultStatus(opened, control, ("open " + deviceId).c_str());
      },
      this,
      [this, deviceId, opening, receiver = QPointer<const QObject>(receiver ? receiver : this),
       done = std::move(done)](Answer<OpenedCard> answer) {
        if (opening != held_.generation) return;
        if (answer.ok()) {
          held_.open = true;
          held_.deviceId = deviceId;
          held_.vendorId = answer.value.vendorId;
          held_.productId = answer.value.productId;
          held_.serial = answer.value.serial;
        } else {
          ++held_.generation;  // what was asked of the card that did not open is not answered
        }
        if (receiver && done) done(std::move(answer));
      });
}

void CardCommands::Close(const QObject* receiver, std::function<void()> done) {
  held_.open = false;
  ++held_.generation;
  QPointer<const QObject> guard(receiver != nullptr ? receiver : this);
  if (!sessionMayHoldCard_) {
    if (done)
      QMetaObject::invokeMethod(
          this,
          [guard, done] {
            if (guard) done();
          },
          Qt::QueuedConnection);
    return;
  }
  sessionMayHoldCard_ = false;
  session_->Close(this, [guard, done = std::move(done)] {
    if (guard && done) done();
  });
}

void CardCommands::WhenIdle(const QObject* receiver, std::function<void()> done) {
  QPointer<const QObject> guard(receiver != nullptr ? receiver : this);
  session_->Post([](MyUVCControl&) {}, this,
                 [guard, done = std::move(done)] {
                   if (guard && done) done();
                 });
}

// --- the register tool ---

void CardCommands::ReadRegisters(std::uint8_t address, std::uint8_t reg, int count, const QObject* receiver,
                                 Reply<RegisterBytes> done) {
  CommandsAccess::Ask<RegisterBytes>(
      *this,
      [address, reg, count](MyUVCControl& control, RegisterBytes& bytes) {
        Trace("QZUVC_READ_I2C_DATA [%08X]", TraceId(&control));
        // Never an empty buffer: a read of 0 bytes goes to the card too.
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::max(count, 0)) + 1, 0);
        int read = control.ReadI2cData(buffer.data(), address, reg, count);
        bytes.clear();  // nothing of a failed read is shown as data
        if (read == 1) bytes.assign(buffer.begin(), buffer.end() - 1);
        return read == 1 ? Status::Ok() : control.LastStatus();
      },
      receiver, std::move(done));
}

void CardCommands::WriteRegisters(std::uint8_t address, std::uint8_t reg, const RegisterBytes& bytes,
                                  const QObject* receiver, Ack done) {
  CommandsAccess::AskAck(
      *this,
      [address, reg, bytes](MyUVCControl& control) {
        Trace("QZUVC_WRITE_I2C_DATA [%08X]", TraceId(&control));
        int written = control.WriteI2cData(bytes.data(), static_cast<int>(bytes.size()), address, reg);
        return written == 1 ? Status::Ok() : control.LastStatus();
      },
      receiver, std::move(done));
}

// --- inputs and picture ---

namespace {

// A call that is one device operation: its 1/0 result under the step's name.
template <typename Call>
auto DeviceCall(const char* step, Call call) {
  return [step, call = std::move(call)](MyUVCControl& control) { return ResultStatus(call(control), control, step); };
}

}  // namespace

void CardCommands::SetVideoInput(int index, const QObject* receiver, Ack done) {
  CommandsAccess::AskAck(*this,
                         DeviceCall("set the video input", [index](MyUVCControl& c) { return c.SetVideoInput(index); }),
                         receiver, std::move(done));
}

void CardCommands::SetAudioInput(int value, const std::string& debugText, const QObject* receiver, Ack done) {
  CommandsAccess::AskAck(*this,
                         DeviceCall("set the audio input",
                                    [value, debugText](MyUVCControl& c) {
                                      if (c.platform().debugOutput) c.platform().debugOutput->Write(debugText);
                                      return c.SetAudioInput(value);
                                    }),
                         receiver, std::move(done));
}

void CardCommands::SetTransferMode(int mode, const QObject* receiver, Ack done) {
  CommandsAccess::AskAck(
      *this, DeviceCall("set the transfer mode", [mode](MyUVCControl& c) { return c.SetTransferMode(mode); }), receiver,
      std::move(done));
}

void CardCommands::SetToneMapping(bool on, const QObject* receiver, Ack done) {
  CommandsAccess::AskAck(
      *this, DeviceCall("set the tone mapping", [on](MyUVCControl& c) { return c.SetHdrToSdrToneMapping(on); }),
      receiver, std::move(done));
}

void CardCommands::SetColourRange(int range, const QObject* receiver, Ack done) {
  CommandsAccess::AskAck(
      *this, DeviceCall("set the colour range", [range](MyUVCControl& c) { return c.SetColorRange(range); }), receiver,
      std::move(done));
}

void CardCommands::SetNativePixelFormat(int format, const QObject* receiver, Ack done) {
  CommandsAccess::AskAck(
      *this,
      DeviceCall("set the native pixel format", [format](MyUVCControl& c) { return c.SetNativePixelFormat(format); }),
      receiver, std::move(done));
}

void CardCommands::SetEdidMode(int mode, const QObject* receiver, Ack done) {
  CommandsAccess::AskAck(*this,
                         DeviceCall("set the EDID mode", [mode](MyUVCControl& c) { return c.SetEdidMode(mode); }),
                         receiver, std::move(done));
}

void CardCommands::SetMirror(int mode, const QObject* receiver, Ack done) {
  CommandsAccess::AskAck(
      *this,
      [mode](MyUVCControl& control) {
        return control.VideoGraph().SetMirror(mode) ? Status::Ok()
                                                    : Status::Failure("mirror the preview: no preview runs");
      },
      receiver, std::move(done));
}

// Read, then the opposite, in one call so that nothing comes between them on the wire.
void CardCommands::ToggleOsd(const QObject* receiver, Reply<bool> done) {
  CommandsAccess::Ask<bool>(
      *this,
      [](MyUVCControl& control, bool& on) {
        int state = 0;
        control.GetOsdState(state);  // keeps only 0 and 1; a failed read counts as off
        Trace("QZUVC_GET_OSD   GetOsdState = %d", state);
        on = state == 0;
        int switched = on ? control.EnableOsd() : control.DisableOsd();
        Trace(on ? "QZUVC_ENABLE_OSD" : "QZUVC_DISABLE_OSD");
        return ResultStatus(switched, control, on ? "OSD on" : "OSD off");
      },
      receiver, std::move(done));
}

void CardCommands::SaveSetting(const QObject* receiver, Ack done) {
  CommandsAccess::AskAck(*this, DeviceCall("save the settings", [](MyUVCControl& c) { return c.SaveSetting(); }),
                         receiver, std::move(done));
}

void CardCommands::WriteToneMap(const std::array<std::int16_t, 1024>& table, const QObject* receiver, Ack done) {
  CommandsAccess::AskAck(
      *this, DeviceCall("write the tone map", [table](MyUVCControl& c) { return c.WriteToneMappingTable(table); }),
      receiver, std::move(done));
}

void CardCommands::ReadColour(const QObject* receiver, Reply<ColourValues> done) {
  CommandsAccess::Ask<ColourValues>(
      *this,
      [](MyUVCControl& control, ColourValues& values) {
        for (int i = 0; i < kColourAttributes; ++i) {
          int read = control.GetColorAttribute(static_cast<ColorAttribute>(i), values[static_cast<std::size_t>(i)]);
          if (read != 1) return ResultStatus(read, control, "read the colour attributes");
        }
        return Status::Ok();
      },
      receiver, std::move(done));
}

void CardCommands::SetColour(int attribute, std::uint8_t value, const QObject* receiver, Ack done) {
  CommandsAccess::AskAck(*this,
                         DeviceCall("set a colour attribute",
                                    [attribute, value](MyUVCControl& c) {
                                      return c.SetColorAttribute(static_cast<ColorAttribute>(attribute), value);
                                    }),
                         receiver, std::move(done));
}

// --- EDID ---

void CardCommands::ReadEdid(int port, const QObject* receiver, Reply<EdidBytes> done) {
  CommandsAccess::Ask<EdidBytes>(
      *this,
      [port](MyUVCControl& control, EdidBytes& bytes) {
        int read = control.ReadEdid(bytes.data(), port);
        Trace(read == 1 ? "Success to read EDID !" : "Fail to read EDID !");
        return ResultStatus(read, control, "read the EDID");
      },
      receiver, std::move(done));
}

}  // namespace torvel::panel
