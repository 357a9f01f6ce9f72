#include "panel/main_window/preview_view.h"

#include <QMouseEvent>

namespace torvel::panel {

PreviewView::PreviewView(QWidget* parent) : ColouredLabel(QString(), parent) {}

PreviewView::~PreviewView() { surface_.SetFrameListener(nullptr); }

void PreviewView::Clear() { update(); }

void PreviewView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void PreviewView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

}  // namespace torvel::panel
