// SPDX-License-Identifier: LGPL-2.1-or-later
// The EDID side of the engineering dialog: the read of the chosen port into the log, and the write of
// each port's file. A file is judged as the command line judges it; a block with a wrong checksum is
// named, and the technician may have the checksums repaired before the write, or send nothing.
#pragma once

#include <QObject>

#include "panel/engineering/pane_context.h"

class QButtonGroup;

namespace torvel::panel {

class EdidPane : public QObject {
  Q_OBJECT

 public:
  // `ports` holds the four read port radios, their ids those of the template.
  EdidPane(const PaneContext& context, QButtonGroup& ports);

  // The write buttons whose file is chosen are enabled; the others and the read follow `usable`.
  void UpdateEnabling(bool usable);

 signals:
  // The read is shown in the log (whatever its result).
  void readShown();

 private:
  void Read();
  void Write(int port);

  PaneContext context_;
  QButtonGroup& ports_;
};

}  // namespace torvel::panel
