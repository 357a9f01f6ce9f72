// SPDX-License-Identifier: LGPL-2.1-or-later
// The register tool of the engineering dialog: read or write up to 32 bytes of any register of any
// device on the card's bridge. Bad field input is named on the notice line and nothing is sent; a
// failed read shows no bytes, and every answer (bytes read, bytes written, or why not) is told there.
#pragma once

#include <QObject>

#include <cstdint>

#include "panel/engineering/pane_context.h"

namespace torvel::panel {

class RegisterPane : public QObject {
  Q_OBJECT

 public:
  explicit RegisterPane(const PaneContext& context);

  // The fields as a newly handed-over card finds them: "# bytes" 1, the read and write fields "00".
  void Reset();
  // The first read on a card just opened: the remembered count at the fields' address and register,
  // only its first byte shown.
  void FirstRead();

 signals:
  // A read is shown, or a write went out (whatever its result).
  void done();

 private:
  struct Target {
    std::uint8_t address;
    std::uint8_t reg;
  };
  void Read();
  void Write();
  // The address and register fields, shown again as read; none (and the reason told) when one is not hex.
  std::optional<Target> ReadTarget();
  std::optional<int> ReadCount();
  void ReadAt(Target target, int count, bool firstByteOnly);
  void Refuse(const QString& reason);

  PaneContext context_;
  int byteCount_ = 1;  // the last "# bytes" value taken by Read or Write
};

}  // namespace torvel::panel
