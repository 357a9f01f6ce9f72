// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/engineering/card_actions_list.h"
#include "panel/engineering/engineering_texts.h"

#include <QColor>
#include <QDateTime>
#include <QHeaderView>

#include <array>

namespace torvel::panel {
namespace {

enum Column { kTime, kAction, kFile, kOutcome, kColumns };
// Pixels at 1x: the time, the action and the file; the outcome takes the rest.
constexpr std::array<int, 3> kWidths = {118, 165, 175};
constexpr QColor kFailureColour{150, 28, 28};  // as the notice line says a failure

// "2027-01-04T11:43:25Z" as local time ("2027-01-04 12:43"); the text as written when it is not a time.
QString LocalTime(const std::string& utc) {
  QString text = QString::fromStdString(utc);
  QDateTime time = QDateTime::fromString(text, Qt::ISODate);
  return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : text;
}

QString OutcomeText(const CardAction& action) {
  QString outcome = QString::fromStdString(action.outcome);
  return action.reason.empty() ? outcome : outcome + QStringLiteral(": ") + QString::fromStdString(action.reason);
}

// A row as one line, its filled columns joined: its tool tip and what a screen reader reads of it.
QString RowText(const QTreeWidgetItem& row) {
  QStringList columns;
  for (int column = 0; column < kColumns; ++column) {
    if (!row.text(column).isEmpty()) columns << row.text(column);
  }
  return columns.join(QStringLiteral("  ·  "));
}

}  // namespace

CardActionsList::CardActionsList(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(kColumns);
  setHeaderHidden(true);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTextElideMode(Qt::ElideRight);
  for (int column = 0; column < static_cast<int>(kWidths.size()); ++column) setColumnWidth(column, kWidths[column]);
  header()->setStretchLastSection(true);
}

void CardActionsList::Show(const std::vector<CardAction>& actions) {
  if (actions.empty()) {
    ShowNote(engineering::EngineeringText::tr("No service action recorded for this card yet"));
    return;
  }
  clear();
  for (const CardAction& action : actions) {
    auto* row = new QTreeWidgetItem(this);
    row->setText(kTime, LocalTime(action.time));
    row->setText(kAction, QString::fromStdString(action.action));
    row->setText(kFile, action.file.empty() ? QStringLiteral("–") : QString::fromStdString(action.file));
    row->setText(kOutcome, OutcomeText(action));
    if (action.outcome != "succeeded") row->setForeground(kOutcome, kFailureColour);
    const QString whole = RowText(*row);
    for (int column = 0; column < kColumns; ++column) row->setToolTip(column, whole);
  }
  setAccessibleDescription(rowTexts().join(u'\n'));
}

void CardActionsList::ShowNote(const QString& text) {
  clear();
  auto* row = new QTreeWidgetItem(this);
  row->setText(kTime, text);
  row->setFirstColumnSpanned(true);
  setAccessibleDescription(text);
}

QStringList CardActionsList::rowTexts() const {
  QStringList rows;
  for (int index = 0; index < topLevelItemCount(); ++index) {
    rows << RowText(*topLevelItem(index));
  }
  return rows;
}

}  // namespace torvel::panel
