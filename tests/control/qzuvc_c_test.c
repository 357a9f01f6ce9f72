/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The flat API from plain C, as a third-party program uses it: enumerate, open, a few calls, close.
 * Runs against the simulated bus that TORVEL_SIM names (two cards, made by the test setup). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qzuvc.h"
#include "tests/control/c_check.h"

/* Size of the first card's wire log: it grows with every request the card receives. */
static long wire_size(void) {
  char path[1024];
  const char* bus = getenv("TORVEL_SIM");
  FILE* log;
  long size;
  if (bus == NULL) return -1;
  snprintf(path, sizeof(path), "%s/card1/wire.log", bus);
  log = fopen(path, "rb");
  if (log == NULL) return -1;
  fseek(log, 0, SEEK_END);
  size = ftell(log);
  fclose(log);
  return size;
}

int main(void) {
  QZUVC_DEVICE_INFO* info = NULL;
  char first_id[QZUVC_TEXT_SIZE];
  QZUVC_HANDLE device = NULL;
  int32_t hid_ready = 0;
  uint32_t vendor = 0, product = 0, hue = 0, osd = 7;
  uint8_t version[4] = {0};
  uint8_t edid[256] = {0};
  long wire_before = 0;
  char reason[256];

  /* Two cards, then the end of the list with a null record. */
  CHECK(QZUVC_ENUM_AVAILABLE_DEVICE_INFO(&info) == QZUVC_RS_SUCCESS && info != NULL);
  if (info == NULL) return 1;
  strcpy(first_id, info->DeviceID);
  CHECK(strstr(first_id, "VID_") != NULL && strstr(first_id, "PID_") != NULL);
  CHECK(QZUVC_ENUM_AVAILABLE_DEVICE_INFO(&info) == QZUVC_RS_SUCCESS && info != NULL);
  CHECK(QZUVC_ENUM_AVAILABLE_DEVICE_INFO(&info) == QZUVC_RS_FAILED && info == NULL);

  CHECK(QZUVC_OPEN_DEVICE_EX(first_id, &hid_ready, &device, NULL, NULL, NULL, NULL, NULL, &vendor, &product) ==
        QZUVC_RS_SUCCESS);
  CHECK(hid_ready == 1);
  CHECK(vendor != 0 && product != 0);

  CHECK(QZUVC_READ_I2C_DATA(device, 0x55, 0x02, 4, version) == QZUVC_RS_SUCCESS);
  CHECK(version[3] == 0x21); /* the FPGA version byte of the version block */
  CHECK(QZUVC_READ_I2C_DATA(device, 0x55, 0x02, 33, version) == QZUVC_RS_FAILED);

  CHECK(QZUVC_SET_VIDEO_HUE(device, 200) == QZUVC_RS_SUCCESS);
  CHECK(QZUVC_GET_VIDEO_HUE(device, &hue) == QZUVC_RS_SUCCESS && hue == 200);
  CHECK(QZUVC_SET_VIDEO_HUE(device, 256) == QZUVC_RS_FAILED);
  CHECK(QZUVC_ENABLE_OSD(device) == QZUVC_RS_SUCCESS);

  /* Values outside a setting's set are refused before the card hears of them. */
  wire_before = wire_size();
  CHECK(wire_before > 0);
  CHECK(QZUVC_SET_TRANSFER_MODE(device, 2) == QZUVC_RS_FAILED);
  CHECK(QZUVC_SET_AUDIO_INPUT(device, 9) == QZUVC_RS_FAILED);
  CHECK(QZUVC_SET_VIDEO_DEINTERLACE_MODE(device, 5) == QZUVC_RS_FAILED);
  CHECK(QZUVC_SET_EDID_MODE(device, 3) == QZUVC_RS_FAILED);
  CHECK(QZUVC_UPDATE_EDID_DATA(device, edid, 99) == QZUVC_RS_FAILED);
  CHECK(wire_size() == wire_before);
  CHECK(QZUVC_GET_OSD(device, &osd) == QZUVC_RS_SUCCESS && osd == 1);

  /* A failure's reason, beside its code: the step and the card's own refusal. */
  CHECK(QZUVC_READ_I2C_DATA(device, 0x42, 0x00, 1, version) == QZUVC_RS_FAILED);
  CHECK(QZUVC_GET_LAST_ERROR_TEXT(device, reason, sizeof reason) == QZUVC_RS_SUCCESS);
  CHECK(strcmp(reason, "read register 0x00 of 0x42: send request: no I2C device at 0x42") == 0);
  CHECK(QZUVC_SET_VIDEO_HUE(device, 256) == QZUVC_RS_FAILED);
  CHECK(QZUVC_GET_LAST_ERROR_TEXT(device, reason, sizeof reason) == QZUVC_RS_SUCCESS);
  CHECK(strcmp(reason, "QZUVC_SET_VIDEO_HUE: 256 is outside 0-255") == 0);
  /* Too small a buffer: cut, still terminated, and said so. */
  CHECK(QZUVC_GET_LAST_ERROR_TEXT(device, reason, 12) == QZUVC_RS_FAILED);
  CHECK(strcmp(reason, "QZUVC_SET_V") == 0);
  CHECK(QZUVC_GET_LAST_ERROR_TEXT(device, NULL, 64) == QZUVC_RS_FAILED);
  CHECK(QZUVC_GET_LAST_ERROR_TEXT(device, reason, 0) == QZUVC_RS_FAILED);

  CHECK(QZUVC_CLOSE_DEVICE(device) == QZUVC_RS_SUCCESS);
  CHECK(QZUVC_CLOSE_DEVICE(device) == QZUVC_RS_FAILED); /* a closed handle is refused, not used */
  strcpy(reason, "untouched");
  CHECK(QZUVC_GET_LAST_ERROR_TEXT(device, reason, sizeof reason) == QZUVC_RS_FAILED);
  CHECK(strcmp(reason, "untouched") == 0);
  CHECK(QZUVC_ENABLE_OSD(device) == QZUVC_RS_FAILED);

  if (failures == 0) printf("qzuvc C test: ok\n");
  return failures == 0 ? 0 : 1;
}
