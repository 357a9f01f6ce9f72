// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/dialogs/advanced_memory_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <cstdint>
#include <span>

#include "base/file_output.h"
#include "base/regular_file.h"

namespace torvel::panel {
namespace {

constexpr qint64 kLargestFile = 64 * 1024;  // three short lines; anything larger is not ours

std::string Text(const QString& text) { return text.toStdString(); }

// The path as the system takes it.
std::string LocalName(const QString& path) { return QFile::encodeName(path).toStdString(); }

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

AdvancedTexts ReadAdvancedMemory(const QString& path, std::string* refusal) {
  QFileInfo there(path);
  if (!there.exists() && !there.isSymLink()) return {};
  std::string reason;
  int fd = OpenRegularFile(LocalName(path), O_RDONLY, &reason);
  if (fd < 0) {
    if (refusal) *refusal = "cannot read the memory file: " + reason;
    return {};
  }
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    if (refusal) *refusal = "cannot read the memory file: " + Text(file.errorString());
    return {};
  }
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
  QByteArray content;
  for (const QString* text : {&texts.videoName, &texts.audioName, &texts.serial}) {
    content += Line(*text);
  }
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(content.constData()),
                                      static_cast<std::size_t>(content.size()));
  std::string reason;
  if (!WriteWholeFile(LocalName(path), bytes, &reason, Durability::Disk, FileRole::State)) {
    return Status::Failure(StatusKind::Failed, "cannot write the memory file: " + reason);
  }
  return Status::Ok();
}

}  // namespace torvel::panel
