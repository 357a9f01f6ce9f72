// SPDX-License-Identifier: LGPL-2.1-or-later
// The native child window the capture draws the preview on (PreviewPath::OnWindow). The toolkit
// never paints it, so nothing it draws covers a frame; its clicks go on to the preview view, its parent.
#pragma once

#include <QWidget>

#include <cstdint>

namespace torvel::panel {

class VideoWindow : public QWidget {
  Q_OBJECT

 public:
  // Made hidden, with its native window (Handle) already there.
  explicit VideoWindow(QWidget* parent);

  // The window's native id, for PreviewSurface::SetWindow.
  std::uintptr_t Handle() const { return handle_; }
  QPaintEngine* paintEngine() const override { return nullptr; }

 protected:
  void paintEvent(QPaintEvent*) override {}

 private:
  std::uintptr_t handle_ = 0;
};

}  // namespace torvel::panel
