// SPDX-License-Identifier: LGPL-2.1-or-later
// uvc-torvel: the desktop panel of the capture cards.
#include "panel/shell/panel_app.h"

int main(int argc, char** argv) { return torvel::panel::RunPanel(argc, argv); }
