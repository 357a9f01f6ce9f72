/* The flat C API of UVC Torvel: find, open and control capture cards from C, C++ or any language
 * with a C foreign-function interface. */
#ifndef QZUVC_H
#define QZUVC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QZUVC_TEXT_SIZE 260

/* One supported capture device. */
typedef struct QZUVC_DEVICE_INFO {
  uint32_t VendorID;
  uint32_t ProductID;
  char DeviceID[QZUVC_TEXT_SIZE];   /* device instance id, contains "VID_xxxx" and "PID_xxxx" */
  char DevicePath[QZUVC_TEXT_SIZE]; /* device interface path */
} QZUVC_DEVICE_INFO;

/* A vendor/product pair of the device table given to QZUVC_ENUM_ALL_UVC. */
typedef struct QZUVC_DEVICE_ID_PAIR {
  uint32_t VendorID;
  uint32_t ProductID;
} QZUVC_DEVICE_ID_PAIR;

#define QZUVC_DEVICE_TABLE_SIZE 31

#ifdef __cplusplus
}
#endif

#endif /* QZUVC_H */
