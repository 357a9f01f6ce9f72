// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/kit/accessible_groups.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QMenu>
#include <QWidget>
#include <QWindow>

namespace torvel::panel {
namespace {

// Gives captioned radio groups a place in Qt's accessibility tree. NameRadioGroup stores the
// caption as a dynamic property on the QButtonGroup, and that property is what marks the group as
// captioned for the rest of the code. MakeInterface, the installed factory, then chooses an
// interface for the group, for a radio button or for the widget that owns the group. The three
// have to agree: the owner lists the group instead of its buttons, the group lists the buttons,
// and each button names the group as its parent. Answers are worked out from the live widgets at
// each question.
constexpr char kCaptionProperty[] = "accessibleGroupCaption";

// An unset property reads back as an invalid QVariant, so a group counts as captioned once any
// caption has been set, even an empty one.
bool IsCaptioned(const QButtonGroup* group) { return group != nullptr && group->property(kCaptionProperty).isValid(); }

QButtonGroup* CaptionedGroupOf(QObject* object) {
  auto* button = qobject_cast<QAbstractButton*>(object);
  QButtonGroup* group = button != nullptr ? button->group() : nullptr;
  return IsCaptioned(group) ? group : nullptr;
}

QRect GlobalRect(const QWidget* widget) { return {widget->mapToGlobal(QPoint(0, 0)), widget->size()}; }

// The group itself: no widget of its own, its buttons as children, the window as parent.
class GroupInterface : public QAccessibleInterface {
 public:
  explicit GroupInterface(QButtonGroup* group) : group_(group) {}

  // The null test has to come first, because owner() dereferences group_.
  bool isValid() const override { return group_ != nullptr && owner() != nullptr; }
  QObject* object() const override { return group_; }
  QWindow* window() const override { return owner() != nullptr ? owner()->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(owner()); }
  QAccessibleInterface* child(int index) const override {
    // The index follows the group's own button list, the same list indexOfChild searches, so the
    // two stay inverse to each other.
    QList<QAbstractButton*> buttons = group_->buttons();
    return index >= 0 && index < buttons.size() ? QAccessible::queryAccessibleInterface(buttons[index]) : nullptr;
  }
  int childCount() const override { return static_cast<int>(group_->buttons().size()); }
  int indexOfChild(const QAccessibleInterface* child) const override {
    auto* button = child != nullptr ? qobject_cast<QAbstractButton*>(child->object()) : nullptr;
    return button != nullptr ? static_cast<int>(group_->buttons().indexOf(button)) : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (QAbstractButton* button : group_->buttons()) {
      // x and y are screen coordinates, hence the global rectangle; a hidden button keeps its
      // geometry and would otherwise still be hit.
      if (button->isVisible() && GlobalRect(button).contains(x, y))
        return QAccessible::queryAccessibleInterface(button);
    }
    return nullptr;
  }
  QString text(QAccessible::Text kind) const override {
    return kind == QAccessible::Name ? group_->property(kCaptionProperty).toString() : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    QRect area;
    for (QAbstractButton* button : group_->buttons()) {
      // Uniting with the initial null rectangle yields the button's own; buttons at (10,10) sized
      // 50×20 and (10,40) sized 80×20 give (10,10) sized 80×50.
      if (button->isVisible()) area |= GlobalRect(button);
    }
    return area;
  }
  QAccessible::Role role() const override { return QAccessible::Grouping; }
  QAccessible::State state() const override {
    QAccessible::State state;
    // With no visible button the united rectangle stays empty, which is how the group comes to be
    // reported as invisible.
    state.invisible = rect().isEmpty();
    return state;
  }

 private:
  // Null when the group's parent is not a widget; isValid() then reports the interface as
  // unusable.
  QWidget* owner() const { return qobject_cast<QWidget*>(group_->parent()); }

  // Clears itself when the group is destroyed, so an interface that is still held turns invalid
  // instead of dangling.
  QPointer<QButtonGroup> group_;
};

// A GroupRadioButton: its captioned group, if it has one, is its parent; press and toggle click it
// (QAccessibleWidget is its own action interface). Qt makes a widget's interface as the widget is
// made, before it joins a group, so everything here is decided when asked.
class GroupedRadioInterface : public QAccessibleWidget {
 public:
  explicit GroupedRadioInterface(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::RadioButton) {}

  QAccessibleInterface* parent() const override {
    QButtonGroup* group = CaptionedGroupOf(button());
    return group != nullptr ? QAccessible::queryAccessibleInterface(group) : QAccessibleWidget::parent();
  }
  QString text(QAccessible::Text kind) const override {
    QString own = QAccessibleWidget::text(kind);
    if (kind != QAccessible::Name || !own.isEmpty()) return own;
    // Reached only for a name that QAccessibleWidget leaves empty; the mnemonic mark is dropped,
    // so "&HDMI" is announced as "HDMI".
    return QString(button()->text()).remove(QLatin1Char('&'));
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    // QAccessibleWidget knows nothing of buttons, so the checkable and checked flags are added
    // here.
    state.checkable = true;
    state.checked = button()->isChecked();
    return state;
  }
  QStringList actionNames() const override { return {pressAction(), toggleAction()}; }
  void doAction(const QString& name) override {
    // Both action names lead to the same click, and any other name is ignored.
    if (button()->isEnabled() && actionNames().contains(name)) button()->click();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// The objects a widget's interface lists as children, as Qt's own does, but with each captioned group
// in the place of its first button and its buttons left to it.
QObjectList AccessibleChildren(const QWidget* widget) {
  QObjectList entries;
  for (QObject* child : widget->children()) {
    auto* childWidget = qobject_cast<QWidget*>(child);
    // Separate windows and menus may be QObject children of the widget, but they are not part of
    // its content.
    if (childWidget == nullptr || childWidget->isWindow() || qobject_cast<QMenu*>(childWidget) != nullptr) continue;
    QButtonGroup* group = CaptionedGroupOf(childWidget);
    QObject* entry = group != nullptr ? static_cast<QObject*>(group) : childWidget;
    // The second and later buttons of a group map to the same entry and are dropped: a label, two
    // radios of one group and an edit give label, group, edit, so three children.
    if (!entries.contains(entry)) entries.append(entry);
  }
  return entries;
}

// A widget whose children include captioned groups.
class GroupingWidgetInterface : public QAccessibleWidget {
 public:
  explicit GroupingWidgetInterface(QWidget* widget)
      : QAccessibleWidget(widget, widget->isWindow() ? QAccessible::Window : QAccessible::Client) {}

  int childCount() const override { return static_cast<int>(AccessibleChildren(widget()).size()); }
  QAccessibleInterface* child(int index) const override {
    QObjectList entries = AccessibleChildren(widget());
    return index >= 0 && index < entries.size() ? QAccessible::queryAccessibleInterface(entries[index]) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child != nullptr ? static_cast<int>(AccessibleChildren(widget()).indexOf(child->object())) : -1;
  }
};

bool HoldsCaptionedGroup(const QWidget* widget) {
  // Only groups parented directly to this widget count; a group deeper down is presented by its
  // own parent.
  const QList<QButtonGroup*> groups = widget->findChildren<QButtonGroup*>(Qt::FindDirectChildrenOnly);
  return std::any_of(groups.begin(), groups.end(), IsCaptioned);
}

QAccessibleInterface* MakeInterface(const QString&, QObject* object) {
  // The class name is ignored and the object itself decides. Returning null lets Qt go on to its
  // other factories, so widgets without captioned groups keep their usual interfaces.
  if (auto* group = qobject_cast<QButtonGroup*>(object); IsCaptioned(group)) return new GroupInterface(group);
  if (auto* radio = qobject_cast<GroupRadioButton*>(object)) return new GroupedRadioInterface(radio);
  if (auto* widget = qobject_cast<QWidget*>(object); widget != nullptr && HoldsCaptionedGroup(widget)) {
    return new GroupingWidgetInterface(widget);
  }
  return nullptr;
}

}  // namespace

void InstallAccessibleGroups() {
  // The static's initialiser runs on the first call only, so a repeated call does not install the
  // factory again.
  static const bool installed = [] {
    QAccessible::installFactory(MakeInterface);
    return true;
  }();
  (void)installed;
}

// The window's interface, made with the window, was made before it held a captioned group: it is
// dropped, so that the next question makes the grouping one.
void NameRadioGroup(QButtonGroup& group, const QString& caption) {
  // The property must be set before the interfaces are dropped, since MakeInterface looks at it
  // when the next one is made.
  group.setProperty(kCaptionProperty, caption);
  for (QObject* stale : {static_cast<QObject*>(&group), group.parent()}) {
    if (QAccessibleInterface* made = stale != nullptr ? QAccessible::queryAccessibleInterface(stale) : nullptr) {
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
  }
}

}  // namespace torvel::panel
