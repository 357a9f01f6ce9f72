// SPDX-License-Identifier: LGPL-2.1-or-later
// Radio groups as a screen reader should meet them: each captioned QButtonGroup appears in the
// accessibility tree as a group named by its caption, holding its buttons, in the place of its first
// button among the window's children ("Video Input, HDMI, radio button, 1 of 9").
//
// An assistive tool's press or toggle of a grouped radio button is a click: it emits the group's
// idClicked, as a mouse click or Space does, so every handler that acts on a person's choice acts on it
// too, while a mark set from a card's state (setChecked) still acts on nothing. Both hold for the
// GroupRadioButton below, the kind every dialog table makes.
#pragma once

#include <QRadioButton>
#include <QString>

class QButtonGroup;

namespace torvel::panel {

// Installs the interfaces above; call once, before the first window is shown. Harmless twice.
void InstallAccessibleGroups();

// Gives `group` the caption it is announced by.
void NameRadioGroup(QButtonGroup& group, const QString& caption);

// The radio button of the dialog tables. Qt's own interfaces are found by class name before any
// installed for a base class, so a grouped button must be of a class of its own to be found here.
class GroupRadioButton : public QRadioButton {
  Q_OBJECT

 public:
  using QRadioButton::QRadioButton;
};

}  // namespace torvel::panel
