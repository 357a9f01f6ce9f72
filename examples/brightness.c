/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Sets the brightness of the first capture card and reads it back.
 *   cc brightness.c $(pkg-config --cflags --libs qzuvc) -o brightness
 *   ./brightness                 (or TORVEL_SIM=DIR ./brightness for simulated cards) */
#include <stdio.h>

#include <qzuvc.h>

int main(void) {
  QZUVC_DEVICE_INFO* info;
  QZUVC_HANDLE card = NULL;
  int32_t hidReady;
  uint32_t brightness = 0;
  char reason[256] = "";
  int ok;

  if (QZUVC_ENUM_AVAILABLE_DEVICE_INFO(&info) != QZUVC_RS_SUCCESS) {
    fprintf(stderr, "no capture card found\n");
    return 1;
  }
  ok = QZUVC_OPEN_DEVICE_EX(info->DeviceID, &hidReady, &card, NULL, NULL, NULL, NULL, NULL, NULL, NULL) ==
           QZUVC_RS_SUCCESS &&
       QZUVC_SET_VIDEO_BRIGHTNESS(card, 140) == QZUVC_RS_SUCCESS &&
       QZUVC_GET_VIDEO_BRIGHTNESS(card, &brightness) == QZUVC_RS_SUCCESS;
  if (ok) {
    printf("%s: brightness %u\n", info->DeviceID, (unsigned)brightness);
  } else {
    QZUVC_GET_LAST_ERROR_TEXT(card, reason, sizeof reason);
    fprintf(stderr, "%s: %s\n", info->DeviceID, reason[0] != '\0' ? reason : "cannot be opened");
  }
  /* A failed open can leave a handle too: close whatever it gave. */
  if (card != NULL) QZUVC_CLOSE_DEVICE(card);
  return ok ? 0 : 1;
}
