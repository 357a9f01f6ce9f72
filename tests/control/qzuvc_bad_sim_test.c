/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The flat API from plain C when TORVEL_SIM names a directory that cannot be a simulated bus (the
 * test sets one whose name is too long): nothing is found, nothing crashes, and the trace that
 * TORVEL_TRACE names says why. */
#include <stdio.h>
#include <string.h>

#include "qzuvc.h"
#include "tests/control/c_check.h"

/* Whether the file holds `text`; reads at most the first 64 KiB. */
static int FileContains(const char* path, const char* text) {
  static char content[65536];
  FILE* file = fopen(path, "r");
  size_t length;
  if (file == NULL) return 0;
  length = fread(content, 1, sizeof(content) - 1, file);
  fclose(file);
  content[length] = '\0';
  return strstr(content, text) != NULL;
}

int main(int argc, char** argv) {
  QZUVC_DEVICE_INFO* info = NULL;
  QZUVC_DEVICE_ID_PAIR table[QZUVC_DEVICE_TABLE_SIZE] = {{0x2E7F, 0x0F01}};
  uint32_t count = 99;
  QZUVC_HANDLE device = NULL;
  int32_t hid_ready = 0;

  if (argc != 2) {
    fprintf(stderr, "usage: %s TRACE-FILE (the file TORVEL_TRACE names)\n", argv[0]);
    return 2;
  }
  remove(argv[1]);

  CHECK(QZUVC_ENUM_AVAILABLE_DEVICE_INFO(&info) == QZUVC_RS_FAILED && info == NULL);
  CHECK(QZUVC_ENUM_ALL_UVC(table, &count) == QZUVC_RS_SUCCESS && count == 0);
  CHECK(QZUVC_OPEN_DEVICE(0x2E7F, 0x0F01, &hid_ready, &device) == QZUVC_RS_DEVICE_CREATE_FAILED);
  if (device != NULL) QZUVC_CLOSE_DEVICE(device);
  CHECK(FileContains(argv[1], "simulated bus unusable: ") && FileContains(argv[1], "File name too long"));

  if (failures == 0) printf("qzuvc bad simulator directory test: ok\n");
  return failures == 0 ? 0 : 1;
}
