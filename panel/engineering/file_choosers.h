// SPDX-License-Identifier: LGPL-2.1-or-later
// The engineering dialog's seven file choosers: each remembers its chosen path and its own start
// folder (the last choice), and shows the path in its field. They work also while a job runs; a job
// takes its file when it starts.
#pragma once

#include <QObject>
#include <QString>

#include <map>

class QWidget;

namespace torvel::panel {

class DialogItems;

class FileChoosers : public QObject {
  Q_OBJECT

 public:
  // `items` are the dialog's controls by id; the choosers' buttons are connected here.
  FileChoosers(QWidget& owner, const DialogItems& items);

  // The path a chooser (its button id) holds; "" before a choice.
  QString Path(int chooserId) const;
  // True when the chooser holds a path long enough to count as chosen.
  bool Chosen(int chooserId) const;

 signals:
  void chosen(int chooserId);

 private:
  void Choose(int chooserId);

  QWidget& owner_;
  const DialogItems& items_;
  std::map<int, QString> paths_;         // by chooser button
  std::map<int, QString> startFolders_;  // by chooser button
};

}  // namespace torvel::panel
