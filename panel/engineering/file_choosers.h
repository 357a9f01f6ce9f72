// The engineering dialog's seven file choosers: each remembers its chosen path and its own start
// folder (the last choice), and shows the path in its field. They work also while a job runs; a job
// takes its file when it starts.
#pragma once

#include <QObject>
#include <QString>

#include <map>

class QWidget;

namespace torvel::panel {

class FileChoosers : public QObject {
  Q_OBJECT

 public:
  // `controls` finds a control of the dialog by id; the choosers' buttons are connected here.
  FileChoosers(QWidget& owner, const std::map<int, QWidget*>& controls);

  // The path a chooser (its button id) holds; "" before a choice.
  QString Path(int chooserId) const;
  // True when the chooser holds a path long enough to count as chosen.
  bool Chosen(int chooserId) const;

 signals:
  void chosen(int chooserId);

 private:
  void Choose(int chooserId);

  QWidget& owner_;
  const std::map<int, QWidget*>& controls_;
  std::map<int, QString> paths_;         // by chooser button
  std::map<int, QString> startFolders_;  // by chooser button
};

}  // namespace torvel::panel
