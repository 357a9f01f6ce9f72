// The engineering dialog's layout as data: every control of its dialog template (id, kind, text, place
// in dialog units) and its icon buttons, each placed beside the field it serves or at a fixed pixel.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <span>

#include "panel/kit/dialog_units.h"

namespace torvel::panel {

enum class EngineeringKind {
  Label,     // a fixed caption
  Edit,      // a field the technician types into
  Output,    // a read-only field
  Log,       // the multi-line read-only log
  Radio,     // one of the EDID read port buttons
  Progress,  // the job's progress bar
  TextButton,  // an action button that carries a text beside its icon
  Band,        // the band that names the card the dialog holds
  Notice,      // the notice line: what just happened to the card, and why something failed
};

struct EngineeringControl {
  int id;
  EngineeringKind kind;
  const char* text;
  QRect units;  // dialog units
};

struct EngineeringButton {
  int id;
  int icon;            // asset id
  int besideField;     // 0: at `topLeft`; otherwise placed right of this field, in `slot` 0 or 1
  int slot;
  QPoint topLeft;      // pixels, when not beside a field
  QSize size;
  const char* toolTip;
};

inline constexpr int kEngineeringTemplateId = 103;
inline constexpr int kEngineeringSkinId = 132;
inline constexpr QSize kEngineeringSize{800, 770};

std::span<const EngineeringControl> EngineeringControls();
std::span<const EngineeringButton> EngineeringButtons();

// The template of dialog 103 for the font scaler.
DialogTemplate EngineeringTemplate();

}  // namespace torvel::panel
