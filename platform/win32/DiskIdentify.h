// Drive identity requests on "\\.\PHYSICALDRIVEn" handles: the SMART
// version and IDENTIFY requests, the storage device property query and the
// SCSI miniport IDENTIFY. On Linux a block device answers IDENTIFY through
// SG_IO (ATA PASS-THROUGH(16)) and the property query from sysfs (vendor,
// model, rev, serial); image files answer ERROR_NOT_SUPPORTED.
#pragma once

#include "platform/win32/Devices.h"

#include <cstddef>
#include <string>
#include <vector>

#define IOCTL_STORAGE_BASE 0x0000002d
#define IOCTL_SCSI_BASE 0x00000004
#define SMART_GET_VERSION CTL_CODE(IOCTL_DISK_BASE, 0x0020, METHOD_BUFFERED, FILE_READ_ACCESS)
#define SMART_RCV_DRIVE_DATA CTL_CODE(IOCTL_DISK_BASE, 0x0022, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS)
#define IOCTL_STORAGE_QUERY_PROPERTY CTL_CODE(IOCTL_STORAGE_BASE, 0x0500, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define IOCTL_SCSI_MINIPORT CTL_CODE(IOCTL_SCSI_BASE, 0x0402, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS)
#define IOCTL_SCSI_MINIPORT_IDENTIFY 0x001B0501

#define ID_CMD 0xEC       // IDENTIFY DEVICE
#define ATAPI_ID_CMD 0xA1 // IDENTIFY PACKET DEVICE
#define IDENTIFY_BUFFER_SIZE 512
#define CAP_ATA_ID_CMD 1
#define CAP_ATAPI_ID_CMD 2

// SMART_GET_VERSION answer: 24 bytes.
struct GETVERSIONINPARAMS {
    BYTE bVersion;
    BYTE bRevision;
    BYTE bReserved;
    BYTE bIDEDeviceMap;
    DWORD fCapabilities;
    DWORD dwReserved[4];
};

struct IDEREGS {
    BYTE bFeaturesReg;
    BYTE bSectorCountReg;
    BYTE bSectorNumberReg;
    BYTE bCylLowReg;
    BYTE bCylHighReg;
    BYTE bDriveHeadReg;
    BYTE bCommandReg;
    BYTE bReserved;
};

// SMART_RCV_DRIVE_DATA input: 32 bytes before the data buffer.
struct SENDCMDINPARAMS {
    DWORD cBufferSize;
    IDEREGS irDriveRegs;
    BYTE bDriveNumber;
    BYTE bReserved[3];
    DWORD dwReserved[4];
    BYTE bBuffer[1];
};
const DWORD SENDCMDINPARAMS_SIZE = 32;

struct DRIVERSTATUS {
    BYTE bDriverError;
    BYTE bIDEError;
    BYTE bReserved[2];
    DWORD dwReserved[2];
};

// SMART_RCV_DRIVE_DATA output: 16 bytes, then the data buffer.
struct SENDCMDOUTPARAMS {
    DWORD cBufferSize;
    DRIVERSTATUS DriverStatus;
    BYTE bBuffer[1];
};
const DWORD SENDCMDOUTPARAMS_SIZE = 16;

// Header of an IOCTL_SCSI_MINIPORT request: 28 bytes.
struct SRB_IO_CONTROL {
    DWORD HeaderLength;
    BYTE Signature[8];
    DWORD Timeout;
    DWORD ControlCode;
    DWORD ReturnCode;
    DWORD Length;
};

enum STORAGE_PROPERTY_ID : int32_t { StorageDeviceProperty = 0 };
enum STORAGE_QUERY_TYPE : int32_t { PropertyStandardQuery = 0 };

// IOCTL_STORAGE_QUERY_PROPERTY input: 12 bytes.
struct STORAGE_PROPERTY_QUERY {
    STORAGE_PROPERTY_ID PropertyId;
    STORAGE_QUERY_TYPE QueryType;
    BYTE AdditionalParameters[1];
};

// The device property: offsets (0: none) of NUL-terminated texts behind it.
struct STORAGE_DEVICE_DESCRIPTOR {
    DWORD Version;
    DWORD Size;
    BYTE DeviceType;
    BYTE DeviceTypeModifier;
    BYTE RemovableMedia;
    BYTE CommandQueueing;
    DWORD VendorIdOffset;
    DWORD ProductIdOffset;
    DWORD ProductRevisionOffset;
    DWORD SerialNumberOffset;
    int32_t BusType;
    DWORD RawPropertiesLength;
    BYTE RawDeviceProperties[1];
};

static_assert(sizeof(GETVERSIONINPARAMS) == 24, "GETVERSIONINPARAMS layout");
static_assert(sizeof(IDEREGS) == 8, "IDEREGS layout");
static_assert(offsetof(SENDCMDINPARAMS, bDriveNumber) == 12 && offsetof(SENDCMDINPARAMS, bBuffer) == 32,
              "SENDCMDINPARAMS layout");
static_assert(sizeof(DRIVERSTATUS) == 12 && offsetof(SENDCMDOUTPARAMS, bBuffer) == 16, "SENDCMDOUTPARAMS layout");
static_assert(sizeof(SRB_IO_CONTROL) == 28, "SRB_IO_CONTROL layout");
static_assert(sizeof(STORAGE_PROPERTY_QUERY) == 12, "STORAGE_PROPERTY_QUERY layout");
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, SerialNumberOffset) == 24 &&
                  offsetof(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties) == 36,
              "STORAGE_DEVICE_DESCRIPTOR layout");

// What sysfs tells of a disk.
struct StorageIdentityText {
    std::string vendor, product, revision, serial;
};
// Reads vendor, model, rev (or firmware_rev) and serial (or the serial
// page vpd_pg80) from a disk's sysfs device folder; false when there is no
// model.
bool ReadSysfsStorageIdentity(const std::string& deviceFolder, StorageIdentityText& text);
// Lays out the device property answer in out (room bytes). The serial is
// given as hexadecimal digits of the byte-swapped ATA text, the form the
// identity table decodes. Returns the bytes needed (the answer is cut to
// room).
DWORD BuildStorageDeviceDescriptor(const StorageIdentityText& text, BYTE* out, DWORD room);

// Test hook: the image file at hostPath answers as a drive would, with
// IDENTIFY DEVICE data (512 bytes; empty: no answer) and a sysfs identity
// (no product: no answer).
struct DriveIdentityAnswer {
    std::vector<BYTE> identify;
    StorageIdentityText sysfs;
};
void SetDriveIdentityAnswerForTest(const std::string& hostPath, const DriveIdentityAnswer& answer);
void ClearDriveIdentityAnswersForTest();
