/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The flat C API of UVC Torvel: find, open and control capture cards from C, C++ or any language
 * with a C foreign-function interface.
 *
 *   cc prog.c $(pkg-config --cflags --libs qzuvc)
 *
 * Results: every QZUVC_RS function returns QZUVC_RS_SUCCESS (0) or a code below; out-parameters are
 * written only on success unless said otherwise. After a failed call on a handle,
 * QZUVC_GET_LAST_ERROR_TEXT says why.
 *
 * Threads: every function may be called from any thread. The handle table is shared safely: a call
 * on a handle that another thread closes meanwhile finishes or fails, never touches freed memory.
 * Register and setting calls on one handle from several threads are serialised on the wire, one
 * request with its reply at a time. While a firmware job of a handle runs, every call on that handle
 * that would reach the card (registers, EDIDs, settings, another job) is refused at once with
 * QZUVC_RS_FAILED and the reason "<function>: refused while a firmware job runs on this handle";
 * QZUVC_GET_LAST_ERROR_TEXT, QZUVC_GET_FIRMWARE_JOB_RESULT and QZUVC_CLOSE_DEVICE (which waits for the
 * job) go on. Callbacks are called on threads of the library.
 *
 * No C++ exception leaves a function of this API: one escaping from below becomes QZUVC_RS_FAILED.
 * With TORVEL_SIM=DIR in the environment, the library talks to the simulated cards in DIR. */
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

#if defined(QZUVC_BUILDING)
#define QZUVC_API __attribute__((visibility("default")))
#else
#define QZUVC_API
#endif

/* An open card. Opaque; valid from a QZUVC_OPEN_DEVICE* call until QZUVC_CLOSE_DEVICE. A handle that
 * was closed, or any other pointer, is refused with QZUVC_RS_FAILED. */
typedef struct QZUVC_DEVICE_OBJECT* QZUVC_HANDLE;

/* Result codes. */
typedef int32_t QZUVC_RS;
#define QZUVC_RS_SUCCESS 0
#define QZUVC_RS_FAILED 1                 /* bad handle or argument, device failure, end of list */
#define QZUVC_RS_DEVICE_CREATE_FAILED 4   /* an open found no usable device */
#define QZUVC_RS_INCORRECT_IMAGE_LENGTH 5 /* a firmware image file is empty */
#define QZUVC_RS_INVALID_FILE 6           /* a firmware image file is missing or of the wrong kind */

/* Audio inputs. */
#define QZUVC_HDMI_ONLY 0 /* audio embedded in the video input */
#define QZUVC_LINE_IN_ONLY 1
#define QZUVC_MIC_IN_ONLY 2
#define QZUVC_I2S_LINE_IN_MIX 3 /* embedded audio mixed with line input */
#define QZUVC_I2S_MIC_IN_MIX 4  /* embedded audio mixed with the microphone */

/* Called for every video frame or audio buffer: sample time in seconds on the stream clock, the
 * sample's bytes (valid only during the call), their length, then 1, 0 and the caller's context.
 * Return 0 to have the sample blanked. */
typedef int32_t (*SampleCallback)(double sampleTime, uint8_t* pData, int32_t nLength, int32_t nOne, int32_t nZero,
                                  void* pUserParam);

/* --- enumeration, open, close --- */

/* Counts the present USB devices whose vendor id is that of any of the QZUVC_DEVICE_TABLE_SIZE pairs
 * of pDeviceTable and whose product id is that of any pair (or of its model family). 0 with *pnCount
 * set; 1 for a null argument. */
QZUVC_API QZUVC_RS QZUVC_ENUM_ALL_UVC(const QZUVC_DEVICE_ID_PAIR* pDeviceTable, uint32_t* pnCount);
/* Hands out the supported capture devices one per call (0), then 1 with *ppDeviceInfo null at the end;
 * the next call starts a fresh enumeration. With no device at all, or a null argument, it returns 1
 * and leaves *ppDeviceInfo alone. Records stay valid until the calling thread's next fresh
 * enumeration; each thread walks a pass of its own. */
QZUVC_API QZUVC_RS QZUVC_ENUM_AVAILABLE_DEVICE_INFO(QZUVC_DEVICE_INFO** ppDeviceInfo);
/* Opens the first card of the ids and starts its capture. 0 with *phDevice open and *pbHidReady 1 when its
 * HID interface answers (0 when not yet); 1 for a zero id or a null pointer (no handle is made);
 * QZUVC_RS_DEVICE_CREATE_FAILED when no such card can be opened, with *phDevice still holding a
 * handle, which the caller closes. */
QZUVC_API QZUVC_RS QZUVC_OPEN_DEVICE(uint32_t VendorID, uint32_t ProductID, int32_t* pbHidReady,
                                     QZUVC_HANDLE* phDevice);
/* Opens the card of a DeviceID from QZUVC_ENUM_AVAILABLE_DEVICE_INFO and starts its capture: video frames
 * go to pVideoCallback, audio buffers to pAudioCallback (both on the capture's streaming threads), the
 * preview to hPreviewWindow (a PreviewSurface of the C++ front ends); each may be null. The card's ids go
 * to pVendorID and pProductID, which may be null. Codes and handles as QZUVC_OPEN_DEVICE (1 for a null
 * DeviceID, pbHidReady or phDevice). */
QZUVC_API QZUVC_RS QZUVC_OPEN_DEVICE_EX(const char* DeviceID, int32_t* pbHidReady, QZUVC_HANDLE* phDevice,
                                        void* hPreviewWindow, SampleCallback pVideoCallback, void* pVideoContext,
                                        SampleCallback pAudioCallback, void* pAudioContext, uint32_t* pVendorID,
                                        uint32_t* pProductID);
/* Stops the card's capture, waits for its running firmware job and frees the handle. 0, or 1 for a
 * handle that is not open (of two threads closing one handle, exactly one gets 0). */
QZUVC_API QZUVC_RS QZUVC_CLOSE_DEVICE(QZUVC_HANDLE hDevice);
/* Why the handle's most recent failed call or firmware job failed, as one line naming the step and the
 * OS or device reason ("read register 0x02 of 0x55: fetch reply: device not present"); "" when none
 * has failed (a later success does not clear it). The text is always zero-terminated; one longer than
 * nLength - 1 bytes is cut there and the result is QZUVC_RS_FAILED. A null or closed handle, a null
 * buffer or nLength <= 0: QZUVC_RS_FAILED with the buffer untouched. */
QZUVC_API QZUVC_RS QZUVC_GET_LAST_ERROR_TEXT(QZUVC_HANDLE hDevice, char* pszText, int32_t nLength);

/* --- register access (at most 32 bytes a call) --- */

/* Reads nCount bytes of register nRegister of the I2C device at nAddress into pBuffer, or writes the
 * nCount bytes at pData there. 1 for a count over 32 (nothing is sent), a bad handle, a null buffer
 * or a transfer the card did not complete. */
QZUVC_API QZUVC_RS QZUVC_READ_I2C_DATA(QZUVC_HANDLE hDevice, uint8_t nAddress, uint8_t nRegister, uint32_t nCount,
                                       uint8_t* pBuffer);
QZUVC_API QZUVC_RS QZUVC_WRITE_I2C_DATA(QZUVC_HANDLE hDevice, const uint8_t* pData, uint32_t nCount, uint8_t nAddress,
                                        uint8_t nRegister);

/* Writes or reads the 256-byte EDID of an input port: 0 HDMI, 1 VGA, 2 DVI, 3 DisplayPort (any other
 * port type is refused with 1 and nothing is sent). A write returns 0 only when every 8-byte chunk reads
 * back as written; a read only when every chunk arrived (on 1 the buffer holds what did arrive). */
QZUVC_API QZUVC_RS QZUVC_UPDATE_EDID_DATA(QZUVC_HANDLE hDevice, const uint8_t* pEdid, uint32_t nPortType);
QZUVC_API QZUVC_RS QZUVC_READ_EDID_DATA(QZUVC_HANDLE hDevice, uint8_t* pEdid, uint32_t nPortType);

/* --- device settings ---
 * Each returns 0 when the card took or reported the value, 1 for a bad handle, a null pointer or a card
 * that did not answer. A value outside the set a setting takes (shown beside it) is refused with 1
 * before anything reaches the card; a video input index past 16 is the one exception: it succeeds and
 * does nothing. A getter writes its out-parameter only on success; the audio input and OSD state
 * getters keep the caller's value, and return 0, when the card answers one outside their set. */

/* The card resets and leaves the bus for a moment to change its USB transfer mode. */
QZUVC_API QZUVC_RS QZUVC_SET_TRANSFER_MODE(QZUVC_HANDLE hDevice, uint32_t nMode); /* 0 bulk, 1 isochronous */
QZUVC_API QZUVC_RS QZUVC_SET_VIDEO_INPUT(QZUVC_HANDLE hDevice, uint32_t nInput);  /* index 0-16 */
QZUVC_API QZUVC_RS QZUVC_GET_AUDIO_INPUT(QZUVC_HANDLE hDevice, uint32_t* pnInput);
QZUVC_API QZUVC_RS QZUVC_SET_AUDIO_INPUT(QZUVC_HANDLE hDevice,
                                         uint32_t nInput); /* QZUVC_HDMI_ONLY-QZUVC_I2S_MIC_IN_MIX */
/* The on-screen display: its state (0 off, 1 on), and switching it. */
QZUVC_API QZUVC_RS QZUVC_GET_OSD(QZUVC_HANDLE hDevice, uint32_t* pnState);
QZUVC_API QZUVC_RS QZUVC_ENABLE_OSD(QZUVC_HANDLE hDevice);
QZUVC_API QZUVC_RS QZUVC_DISABLE_OSD(QZUVC_HANDLE hDevice);
/* The card stores its current settings, to keep them across power cycles. */
QZUVC_API QZUVC_RS QZUVC_SAVE_SETTING(QZUVC_HANDLE hDevice);
QZUVC_API QZUVC_RS QZUVC_SET_VIDEO_DEINTERLACE_MODE(QZUVC_HANDLE hDevice, uint32_t nMode); /* 0-3 */
/* HDR to SDR tone mapping of the input: on, off, and its state (0 off, 1 on). */
QZUVC_API QZUVC_RS QZUVC_ENABLE_HDR_TO_SDR_TONE_MAPPING(QZUVC_HANDLE hDevice);
QZUVC_API QZUVC_RS QZUVC_DISABLE_HDR_TO_SDR_TONE_MAPPING(QZUVC_HANDLE hDevice);
QZUVC_API QZUVC_RS QZUVC_GET_HDR_TO_SDR_TONE_MAPPING(QZUVC_HANDLE hDevice, uint32_t* pnValue);
QZUVC_API QZUVC_RS QZUVC_SET_COLOR_RANGE(QZUVC_HANDLE hDevice, uint32_t nRange); /* 0 even, 1 expand, 2 shrink */
QZUVC_API QZUVC_RS QZUVC_GET_COLOR_RANGE(QZUVC_HANDLE hDevice, uint32_t* pnRange);
/* The picture settings of the card's processing, 0-255 each. */
QZUVC_API QZUVC_RS QZUVC_GET_VIDEO_BRIGHTNESS(QZUVC_HANDLE hDevice, uint32_t* pnValue);
QZUVC_API QZUVC_RS QZUVC_GET_VIDEO_CONTRAST(QZUVC_HANDLE hDevice, uint32_t* pnValue);
QZUVC_API QZUVC_RS QZUVC_GET_VIDEO_HUE(QZUVC_HANDLE hDevice, uint32_t* pnValue);
QZUVC_API QZUVC_RS QZUVC_GET_VIDEO_SATURATION(QZUVC_HANDLE hDevice, uint32_t* pnValue);
QZUVC_API QZUVC_RS QZUVC_GET_VIDEO_SHARPNESS(QZUVC_HANDLE hDevice, uint32_t* pnValue);
QZUVC_API QZUVC_RS QZUVC_SET_VIDEO_BRIGHTNESS(QZUVC_HANDLE hDevice, uint32_t nValue); /* 0-255 */
QZUVC_API QZUVC_RS QZUVC_SET_VIDEO_CONTRAST(QZUVC_HANDLE hDevice, uint32_t nValue);
QZUVC_API QZUVC_RS QZUVC_SET_VIDEO_HUE(QZUVC_HANDLE hDevice, uint32_t nValue);
QZUVC_API QZUVC_RS QZUVC_SET_VIDEO_SATURATION(QZUVC_HANDLE hDevice, uint32_t nValue);
QZUVC_API QZUVC_RS QZUVC_SET_VIDEO_SHARPNESS(QZUVC_HANDLE hDevice, uint32_t nValue);
/* The names the card gives its video and audio capture functions (UTF-8, at most 30 bytes): set or
 * clear them, then QZUVC_UPDATE_CAPTURE_FILTER_NAME_TO_FLASH stores them in flash and resets the card.
 * 1 for a null name or one the card refuses. */
QZUVC_API QZUVC_RS QZUVC_SET_VIDEO_CAPTURE_FILTER_NAME(QZUVC_HANDLE hDevice, const char* pszCaptureFilterName);
QZUVC_API QZUVC_RS QZUVC_CLEAR_VIDEO_CAPTURE_FILTER_NAME(QZUVC_HANDLE hDevice);
QZUVC_API QZUVC_RS QZUVC_SET_AUDIO_CAPTURE_FILTER_NAME(QZUVC_HANDLE hDevice, const char* pszCaptureFilterName);
QZUVC_API QZUVC_RS QZUVC_CLEAR_AUDIO_CAPTURE_FILTER_NAME(QZUVC_HANDLE hDevice);
QZUVC_API QZUVC_RS QZUVC_UPDATE_CAPTURE_FILTER_NAME_TO_FLASH(QZUVC_HANDLE hDevice);
/* The card's USB serial number; it shows after the next reset. 1 for a null text or one that is not
 * exactly 8 letters or digits. */
QZUVC_API QZUVC_RS QZUVC_SET_SERIAL_NUMBER(QZUVC_HANDLE hDevice, const char* pszSerialNumer); /* 8 letters/digits */
QZUVC_API QZUVC_RS QZUVC_CLEAR_SERIAL_NUMBER(QZUVC_HANDLE hDevice);
/* Which EDID the card shows its source. */
QZUVC_API QZUVC_RS QZUVC_SET_EDID_MODE(QZUVC_HANDLE hDevice, uint32_t nMode); /* 0 default, 1 pass through, 2 merged */
QZUVC_API QZUVC_RS QZUVC_GET_EDID_MODE(QZUVC_HANDLE hDevice, uint32_t* pnMode);

/* --- firmware --- */

/* Starts writing a device image (.IMG, to flash 0x000000) or FPGA bitstream (a path containing ".BIT",
 * to 0x040000) on a download thread. *pProgress (may be null) climbs to at most 99 and ends at 100,
 * also after a failure: QZUVC_GET_FIRMWARE_JOB_RESULT tells which. The download thread writes it, so it
 * must stay valid until it reads 100. Returns 0 when the job started, 5 for an empty file or one too
 * large for its flash area, 6 for a wrong extension, a missing file or a bitstream without its header
 * (FF 00, comments, FF FF FF BD B3), 1 otherwise (also while a job of this handle runs). */
QZUVC_API QZUVC_RS QZUVC_DOWNLOAD_OUR_FIRMWARE(QZUVC_HANDLE hDevice, const char* pszFileName, double* pProgress);
/* The same for the DisplayPort converter firmware (.BIN, to 0x100000), from the path set below (6
 * while none is set); its progress goes to the process-wide update progress. The path is process-wide
 * and copied; the setter returns 1 only for a null path. */
QZUVC_API QZUVC_RS QZUVC_DOWNLOAD_DISPLAYPORT_FIRMWARE(QZUVC_HANDLE hDevice);
QZUVC_API QZUVC_RS QZUVC_SET_DISPLAYPORT_FIRMWARE_PATH(const char* pszFileName);
/* Starts the MachXO3 update: sends its command and counts ten seconds of process-wide update
 * progress. 0 when started, 1 for a bad handle or while a job of this handle runs. */
QZUVC_API QZUVC_RS QZUVC_DOWNLOAD_MARLO_FPGA_XO3_FIRMWARE(QZUVC_HANDLE hDevice);

/* Brings back a card whose firmware is broken and that waits as a Cypress FX3 device: loads the image
 * set below into its RAM through the boot loader, opens the restarted card by VendorID/ProductID (the
 * ids its firmware gives it) and writes the image into its flash; or, when the FX3 runs its flash
 * programmer, writes the image into the SPI flash directly. Blocks until done. 0 when the card's
 * flash took the image; before anything is sent, 6 for a missing file, one without the .IMG extension
 * or one that is not a whole FX3 boot image, 5 for an empty one or one too large for the card's image
 * area; 1 otherwise. Progress goes to the process-wide update progress. */
QZUVC_API QZUVC_RS QZUVC_RECOVER_GOOD_FIRMWARE(uint32_t VendorID, uint32_t ProductID);
QZUVC_API QZUVC_RS QZUVC_SET_RECOVERY_IMAGE_PATH(const char* pszFileName);
/* The recovery image path is process-wide and copied; the setter returns 1 only for a null path. */
/* Called, on the recovery's own thread, when the card has to be unplugged and plugged again before
 * recovery can go on. Recovery then waits until the card comes back on the bus, at most the replug
 * time limit (60 s unless set below) counted from the prompt's return, and fails when it does not.
 * Both settings are process-wide and always return 0; a null prompt asks nobody. */
typedef void (*QZUVC_REPLUG_PROMPT)(void* pContext);
QZUVC_API QZUVC_RS QZUVC_SET_REPLUG_PROMPT(QZUVC_REPLUG_PROMPT pfnPrompt, void* pContext);
QZUVC_API QZUVC_RS QZUVC_SET_REPLUG_TIMEOUT(uint32_t nSeconds);
/* The process-wide update progress, percent (what the recovery and DisplayPort jobs write). */
QZUVC_API double QZUVC_GET_UPDATE_PROGRESS(void);

/* How the handle's last firmware job ended: one of these in *pnResult (QZUVC_JOB_NONE before the
 * handle's first job). It leaves QZUVC_JOB_RUNNING only once the job has let go of the card, so the
 * next job may start at once (the progress may read 100 a moment before). 1 for a bad handle or a
 * null pointer. */
#define QZUVC_JOB_NONE 0
#define QZUVC_JOB_RUNNING 1
#define QZUVC_JOB_SUCCEEDED 2
#define QZUVC_JOB_FAILED 3
QZUVC_API QZUVC_RS QZUVC_GET_FIRMWARE_JOB_RESULT(QZUVC_HANDLE hDevice, int32_t* pnResult);

#ifdef __cplusplus
}
#endif

#endif /* QZUVC_H */
