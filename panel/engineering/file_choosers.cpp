// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/engineering/engineering_texts.h"
#include "panel/engineering/file_choosers.h"

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>

#include <algorithm>
#include <iterator>

#include "panel/engineering/engineering_ids.h"
#include "panel/kit/dialog_template.h"
#include "panel/kit/prompter.h"

namespace torvel::panel {
namespace {

using namespace engineering;

// A path counts as chosen when it is longer than this.
constexpr int kShortestPath = 2;

struct Chooser {
  int button;
  int field;
  const char* title;
  const char* filter;  // Qt's form of the patterns; both cases, as Linux names are case-sensitive
};

constexpr Chooser kChoosers[] = {
    {kFpgaChooser, kFpgaField, QT_TRANSLATE_NOOP("EngineeringDialog", "Open Image File"),
     QT_TRANSLATE_NOOP("EngineeringDialog", "Image File (*.bit *.img *.BIT *.IMG)")},
    {kRecoveryChooser, kRecoveryField, QT_TRANSLATE_NOOP("EngineeringDialog", "Open Image File"),
     QT_TRANSLATE_NOOP("EngineeringDialog", "Image File (*.bit *.img *.BIT *.IMG)")},
    {kDisplayPortChooser, kDisplayPortField, QT_TRANSLATE_NOOP("EngineeringDialog", "Open Binary File"),
     QT_TRANSLATE_NOOP("EngineeringDialog", "Binary File (*.bin *.BIN)")},
    {kEdidChoosers[0], kEdidFields[0], QT_TRANSLATE_NOOP("EngineeringDialog", "Open EDID File"),
     QT_TRANSLATE_NOOP("EngineeringDialog", "Binary File (*.bin *.BIN)")},
    {kEdidChoosers[1], kEdidFields[1], QT_TRANSLATE_NOOP("EngineeringDialog", "Open EDID File"),
     QT_TRANSLATE_NOOP("EngineeringDialog", "Binary File (*.bin *.BIN)")},
    {kEdidChoosers[2], kEdidFields[2], QT_TRANSLATE_NOOP("EngineeringDialog", "Open EDID File"),
     QT_TRANSLATE_NOOP("EngineeringDialog", "Binary File (*.bin *.BIN)")},
    {kEdidChoosers[3], kEdidFields[3], QT_TRANSLATE_NOOP("EngineeringDialog", "Open EDID File"),
     QT_TRANSLATE_NOOP("EngineeringDialog", "Binary File (*.bin *.BIN)")},
};

}  // namespace

FileChoosers::FileChoosers(QWidget& owner, const DialogItems& items) : QObject(&owner), owner_(owner), items_(items) {
  for (const Chooser& chooser : kChoosers) {
    connect(static_cast<QAbstractButton*>(items_.at(chooser.button)), &QAbstractButton::clicked, this,
            [this, id = chooser.button] { Choose(id); });
  }
}

QString FileChoosers::Path(int chooserId) const {
  auto found = paths_.find(chooserId);
  return found != paths_.end() ? found->second : QString();
}

bool FileChoosers::Chosen(int chooserId) const { return Path(chooserId).size() > kShortestPath; }

void FileChoosers::Choose(int chooserId) {
  const Chooser* chooser =
      std::find_if(std::begin(kChoosers), std::end(kChoosers), [&](const Chooser& c) { return c.button == chooserId; });
  auto folder = startFolders_.find(chooserId);
  FileRequest request{EngineeringText::tr(chooser->title), EngineeringText::tr(chooser->filter),
                      folder != startFolders_.end() ? folder->second : QDir::homePath()};
  QString path = CurrentPrompter().ChooseFile(&owner_, request);
  if (path.isEmpty()) return;
  paths_[chooserId] = path;
  startFolders_[chooserId] = path;
  static_cast<QLineEdit*>(items_.at(chooser->field))->setText(path);
  emit chosen(chooserId);
}

}  // namespace torvel::panel
