// A block device: a record of the physical device's handle and the table of
// operations through which it is driven. Whoever provides a device fills the
// record in; the MBR reader only calls its read operation.
#pragma once

#include <stdint.h>

#include "uhandle.h"

// Device status, as initialize and status report it.
typedef uint8_t DSTATUS;

// Result of write, read and ioctl. Anything but RES_OK is a failure.
enum DRESULT : uint8_t {
  RES_OK = 0,
  RES_ERROR = 1,
  RES_WRPRT = 2,
  RES_NOTRDY = 3,
  RES_PARERR = 4,
};

struct blkdevice_str;

// The four device-less hooks take and give plain (unsigned 8-bit) chars, the
// shapes of the board support's memory-card hooks, so those fit as they are.
typedef void (*blkdevselect_t)(char yesno);
typedef void (*blkdevpower_t)(char onoff);
typedef char (*blkdevdetect_t)(void);
typedef char (*blkdevwriteprotected_t)(void);

typedef DRESULT (*blkdevwrite_t)(volatile blkdevice_str* dev, const uint8_t* data, uint32_t sector,
                                 uint8_t count);
typedef DRESULT (*blkdevread_t)(volatile blkdevice_str* dev, uint8_t* buffer, uint32_t sector, uint8_t count);
typedef DRESULT (*blkdevioctl_t)(volatile blkdevice_str* dev, uint8_t command, void* argument);
typedef DSTATUS (*blkdevinitialize_t)(volatile blkdevice_str* dev);
typedef DSTATUS (*blkdevstatus_t)(volatile blkdevice_str* dev);

struct blkdevice_str {
  UHANDLE phy;  // the driver object of the physical device; not owned
  uint32_t size;
  uint32_t MaxSpeed;
  uint8_t Version;
  blkdevselect_t select;
  blkdevpower_t power;
  blkdevdetect_t detect;
  blkdevwriteprotected_t writeprotected;
  blkdevwrite_t write;
  blkdevread_t read;
  blkdevioctl_t ioctl;
  blkdevinitialize_t initialize;
  blkdevstatus_t status;
};
