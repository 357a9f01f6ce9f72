#include "panel/dialogs/advanced_memory_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

namespace torvel::panel {
namespace {

constexpr qint64 kLargestFile = 64 * 1024;  // three short lines; anything larger is not ours

std::string Text(const QString& text) { return text.toStdString(); }

// A box never holds a line break; should one come in, it must not shift the lines after it.
QByteArray Line(QString text) {
  text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text.toUtf8() + "\r\n";
}

}  // namespace

QString AdvancedMemoryPath() {
  QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return QDir(documents).filePath(QStringLiteral("UVC/UVC_TORVEL_ADVANCED.TXT"));
}

Status EnsureAdvancedMemoryFolder(const QString& path) {
  QString folder = QFileInfo(path).absolutePath();
  if (QFileInfo(folder).isDir() || QDir().mkpath(folder)) return Status::Ok();
  return Status::Failure(StatusKind::Failed, "cannot create the folder " + Text(folder));
}

AdvancedTexts ReadAdvancedMemory(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromUtf8(file.read(kLargestFile)).split(QLatin1Char('\n'));
  auto line = [&lines](qsizetype index) {
    QString text = index < lines.size() ? lines.at(index) : QString();
    if (text.endsWith(QLatin1Char('\r'))) text.chop(1);
    return text;
  };
  return {line(0), line(1), line(2)};
}

Status WriteAdvancedMemory(const QString& path, const AdvancedTexts& texts) {
  if (Status folder = EnsureAdvancedMemoryFolder(path); !folder.ok()) return folder;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    return Status::Failure(StatusKind::Failed, "cannot write " + Text(path) + ": " + Text(file.errorString()));
  }
  QByteArray content;
  for (const QString* text : {&texts.videoName, &texts.audioName, &texts.serial}) {
    content += Line(*text);
  }
  if (file.write(content) != content.size() || !file.commit()) {
    return Status::Failure(StatusKind::Failed, "cannot write " + Text(path) + ": " + Text(file.errorString()));
  }
  return Status::Ok();
}

}  // namespace torvel::panel
