/* The driver's host interface: the one function a host calls, the records it
 * passes, and the codes it sends and receives. Plain C99 (also C++); every
 * record is packed and little-endian, and pointers are 32 bits wide: hosts
 * build for 32-bit targets (-m32, i686).
 *
 * Ownership: the host owns every record it passes, including each instance's
 * context storage; the driver writes only where a field's comment says "out"
 * and keeps no pointer to a host record between calls.
 *
 * Instances: each driver instance needs its own DriverContext of
 * ORNDAL_CONTEXT_SIZE bytes, kept for the instance's whole life and passed in
 * every request. Different instances may run on different threads; calls for
 * one instance must not overlap. No command shares state with another
 * thread's: ParseBlock's exemption from the gate-type rule holds only on the
 * thread that runs it.
 *
 * Station file: Init reads "ornDAL<N>.int" (N the instance number, two digits
 * at least, as in ornDAL01.int) from the process's current directory.
 *
 * Order: GetDriverInfo at any time (it needs no context); Init first for each
 * instance, because ParseGate and ParseBlock accept only stations that Init
 * found in the station file (before Init every gate is refused, "Illegal PLC
 * Address"); then ParseGate or ParseBlock once per gate, and Read and Write
 * with what they returned, as often as needed; Shutdown at the end.
 *
 * Refusals: a request the driver refuses (a gate text or block it does not
 * accept, a TransferBlock outside the limits, a missing record, an unknown
 * command code) returns ORNDAL_FAILED at once, without sending anything to a
 * station, and most refusals log the reason through err at
 * ORNDAL_LOG_EVENT. Read then leaves the values untouched. */
#ifndef ORNDAL_VPI_H
#define ORNDAL_VPI_H

#include <stddef.h>
#include <stdint.h>

#include "orndal/hei32.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Layout checks: C11 and C++ check at compile time; C99 skips them. A use
 * takes no semicolon of its own, so that nothing is left behind in C99. ---- */
#if defined(__cplusplus)
#define ORNDAL_LAYOUT_CHECK(condition, message) static_assert(condition, message);
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define ORNDAL_LAYOUT_CHECK(condition, message) _Static_assert(condition, message);
#else
#define ORNDAL_LAYOUT_CHECK(condition, message)
#endif

ORNDAL_LAYOUT_CHECK(sizeof(void*) == 4, "the host records carry 32-bit pointers: build for a 32-bit target")

/* ---- Command codes (VpiRequest.command). READ and READ_ALT run the same Read,
 * WRITE and WRITE_ALT the same Write: the same records, messages and results
 * whichever code a host sends. ---- */
enum {
  ORNDAL_CMD_INIT = 1,                /* params: InitParams */
  ORNDAL_CMD_WARM_START = 2,          /* params: WarmStartParams */
  ORNDAL_CMD_PARSE_GATE = 3,          /* params: GateAddress */
  ORNDAL_CMD_PARSE_BLOCK = 4,         /* params: GateAddress */
  ORNDAL_CMD_READ = 5,                /* params: TransferBlock */
  ORNDAL_CMD_READ_ALT = 6,            /* params: TransferBlock */
  ORNDAL_CMD_WRITE = 7,               /* params: TransferBlock */
  ORNDAL_CMD_WRITE_ALT = 10,          /* params: TransferBlock */
  ORNDAL_CMD_SHUTDOWN = 11,           /* params not read */
  ORNDAL_CMD_SERIAL_CLOSE = 12,       /* params not read */
  ORNDAL_CMD_SERIAL_OPEN = 13,        /* params not read */
  ORNDAL_CMD_GET_DRIVER_INFO = 14,    /* params: DriverInfo; context not read */
  ORNDAL_CMD_SERIAL_RECONFIGURE = 15  /* params: SerialReconfigureParams */
};

/* ---- Results of VpiMain. 0 is success; what 2 means depends on the command. ---- */
enum {
  ORNDAL_OK = 0,
  ORNDAL_FAILED = 1,                /* refused or failed; also any request the driver cannot serve
                                       (see "Refusals" above) */
  ORNDAL_NO_STATION_FILE = 2,       /* Init: the station file could not be opened */
  ORNDAL_NO_ANSWER = 2,             /* Read, Write: time-out, or the station's address is not set */
  ORNDAL_SERIAL_FAILED = 2          /* SerialOpen, SerialClose, SerialReconfigure */
};

/* ---- Memory-area codes (GateAddress.area, TransferBlock.area). ---- */
enum {
  ORNDAL_AREA_GX = 10, /* remote inputs, bits */
  ORNDAL_AREA_X = 20,  /* inputs, bits */
  ORNDAL_AREA_SP = 30, /* special relays, bits */
  ORNDAL_AREA_GY = 40, /* remote outputs, bits */
  ORNDAL_AREA_Y = 50,  /* outputs, bits */
  ORNDAL_AREA_C = 60,  /* control relays, bits */
  ORNDAL_AREA_S = 70,  /* stages, bits */
  ORNDAL_AREA_T = 80,  /* timer status bits */
  ORNDAL_AREA_CT = 90, /* counter status bits */
  ORNDAL_AREA_V = 100  /* data words, 16 bits */
};

/* Gate types (GateAddress.dataType, TransferBlock.dataType). ParseGate
 * accepts a single gate of a bit area only with ORNDAL_GATE_TYPE_BIT, and a
 * single V gate only with 0, 1 or 2. The driver treats 0, 1 and 2 alike: each
 * moves the 16-bit word unchanged, low byte first on the wire, with no BCD,
 * sign or other conversion; they are the host's word types, and what the word
 * means is the host's to decide. ParseBlock takes any type. A block's
 * TransferBlock carries the type of a single gate of its area all the same:
 * a V block of length 1 travels like a single gate, type included, and with
 * ORNDAL_GATE_TYPE_BIT its Read would return one bit of the word. */
#define ORNDAL_GATE_TYPE_BIT 6

/* The two levels at which the driver logs through err (see orndal/talmex.h). */
#define ORNDAL_LOG_DETAIL 8 /* per request and per connection: retries, failed attempts */
#define ORNDAL_LOG_EVENT 32 /* everything else: Init, parse refusals, final failures */

/* ---- Sizes. ---- */
#define ORNDAL_CONTEXT_SIZE 2027
#define ORNDAL_STATION_COUNT 20        /* entries 0 to 19; stations 1 to 19 are configurable */
#define ORNDAL_STATION_ADDRESS_SIZE 16 /* dotted IPv4 text, at most 15 characters */
#define ORNDAL_ADDRESS_TEXT_SIZE 33    /* gate texts: at most 32 characters */
#define ORNDAL_PORT_NAME_SIZE 12       /* serial port names: at most 11 characters */
#define ORNDAL_COMMS_OPEN_MARKER 10000 /* DriverContext.commsOpenMarker once Init opened the link */

/* A single gate's value travels in values[1]; a block (itemCount other than 1)
 * in values[0] to values[itemCount - 1]. So a host gives a single gate at
 * least two slots, and a V block of length 1 uses values[1] too. Every slot
 * is one element: a V word, or in a bit area one bit (values[i] is element
 * address + i; Read stores 0 or 1, Write sets the bit for any nonzero slot). */
#define ORNDAL_SINGLE_VALUE_SLOT 1

#pragma pack(push, 1)

/* Serial line settings, inside the context (offsets 10 to 31). Written by
 * SerialReconfigure; lineFlags (DTR and RTS control) only by the host. */
typedef struct SerialPortConfig {
  char portName[ORNDAL_PORT_NAME_SIZE];
  uint16_t baudRate;
  uint8_t byteSize;
  uint8_t reserved13;
  uint8_t stopBits; /* 0 one, 1 one and a half, 2 two */
  uint8_t reserved15;
  uint8_t parity; /* 0 none, 1 odd, 2 even, 3 mark, 4 space */
  uint8_t reserved17;
  uint16_t lineFlags;
} SerialPortConfig;

/* One instance's state. The host provides ORNDAL_CONTEXT_SIZE bytes and never
 * writes them once the instance runs, except lineFlags; the driver lays them
 * out and never clears them as a whole. Before the first Init and SerialOpen
 * the storage should be zero-filled: the driver relies on commsOpenMarker not
 * holding ORNDAL_COMMS_OPEN_MARKER and on serialHandle holding 0. */
typedef struct DriverContext {
  uint16_t deviceTimeout; /* milliseconds; Init stores at least 50 */
  uint32_t serialHandle;  /* 0 when no port is open */
  int32_t commsEnabled;
  SerialPortConfig serialPort;
  char addressText[ORNDAL_ADDRESS_TEXT_SIZE]; /* the last gate text ParseGate handled, upper-cased */
  int32_t vpiNumber;
  HeiTransport transport; /* the HEI library's */
  char stationAddress[ORNDAL_STATION_COUNT][ORNDAL_STATION_ADDRESS_SIZE]; /* "" when not configured */
  HeiDevice devices[ORNDAL_STATION_COUNT]; /* the HEI library's */
  uint8_t reserved2021[2];
  int32_t commsOpenMarker;
} DriverContext;

/* What the host passes to VpiMain. The driver never writes it. */
typedef struct VpiRequest {
  DriverContext* context; /* every command but GetDriverInfo */
  int32_t command;        /* ORNDAL_CMD_... */
  int32_t vpiNumber;      /* read by Init only; names the station file */
  uint8_t reserved12[4];
  void* params; /* the command's parameter record */
} VpiRequest;

/* GetDriverInfo fills it (out); the words at 20 and 24 stay the host's. */
typedef struct DriverInfo {
  int32_t reserved0;     /* out: 70 */
  const char* name;      /* out: "Koyo TCP/IP", held by the library */
  const char* banner;    /* out: six boxed lines in code page 437, held by the library */
  int32_t contextSize;   /* out: ORNDAL_CONTEXT_SIZE */
  int32_t reserved16;    /* out: 1 */
  int32_t reserved20;    /* never written */
  int32_t reserved24;    /* never written */
  int32_t reserved28;    /* out: 3 */
} DriverInfo;

/* Init's parameters. commsEnabled 0 loads the station file only. */
typedef struct InitParams {
  uint8_t reserved0[12];
  int32_t commsEnabled;
  uint16_t deviceTimeout; /* milliseconds; below 50 counts as 50 */
} InitParams;

/* WarmStart closes and re-opens one station's device. */
typedef struct WarmStartParams {
  int32_t station;
} WarmStartParams;

/* ParseGate and ParseBlock check text and write the out fields, also when
 * they refuse it. The host keeps station, area and address for its
 * TransferBlocks. Both need Init first (see "Order" above). */
typedef struct GateAddress {
  const char* text; /* in: such as "01X0017" or "03V02000"; never written */
  uint8_t reserved4[4];
  int32_t dataType;   /* in: the gate type (see ORNDAL_GATE_TYPE_BIT); ParseBlock ignores it */
  int32_t itemCount;  /* in: ParseBlock's block length (V: 0 to 128; bits: a multiple of 8
                         up to 2048, from an element whose octal number ends in 0);
                         ParseGate ignores it: a single gate's TransferBlock says 1 */
  int32_t station;    /* out */
  int32_t area;       /* out: ORNDAL_AREA_... */
  int32_t address;    /* out: the element number (octal in the text) */
  int32_t reserved28; /* out: 255 */
  int32_t reserved32; /* out: 16 */
} GateAddress;

/* One Read or Write of a gate. The host fills it from what ParseGate or
 * ParseBlock returned and owns the values array (see ORNDAL_SINGLE_VALUE_SLOT).
 * Read leaves values untouched when it fails. */
typedef struct TransferBlock {
  const char* text; /* the gate's text, shown in the final failure message */
  uint8_t reserved4[4];
  int32_t station;
  int32_t area;
  int32_t address;
  uint8_t reserved20[8];
  int32_t dataType;  /* the gate type; consulted only when itemCount is 1 */
  int32_t itemCount; /* 1 for a single gate; a block's length as ParseBlock accepted it */
  uint8_t reserved36[4];
  uint16_t* values; /* one slot per element (see ORNDAL_SINGLE_VALUE_SLOT) */
} TransferBlock;

/* SerialReconfigure's parameters: a new port name and settings. */
typedef struct SerialReconfigureParams {
  char portName[ORNDAL_PORT_NAME_SIZE];
  int32_t timeout; /* nonzero: its low 16 bits replace DriverContext.deviceTimeout */
  uint16_t baudRate;
  uint8_t byteSize;
  uint8_t reserved19;
  uint8_t stopBits;
  uint8_t reserved21;
  uint8_t parity;
  uint8_t reserved23;
} SerialReconfigureParams;

#pragma pack(pop)

ORNDAL_LAYOUT_CHECK(offsetof(SerialPortConfig, baudRate) == 12, "SerialPortConfig.baudRate")
ORNDAL_LAYOUT_CHECK(offsetof(SerialPortConfig, byteSize) == 14, "SerialPortConfig.byteSize")
ORNDAL_LAYOUT_CHECK(offsetof(SerialPortConfig, stopBits) == 16, "SerialPortConfig.stopBits")
ORNDAL_LAYOUT_CHECK(offsetof(SerialPortConfig, parity) == 18, "SerialPortConfig.parity")
ORNDAL_LAYOUT_CHECK(offsetof(SerialPortConfig, lineFlags) == 20, "SerialPortConfig.lineFlags")
ORNDAL_LAYOUT_CHECK(sizeof(SerialPortConfig) == 22, "SerialPortConfig is 22 bytes")

ORNDAL_LAYOUT_CHECK(offsetof(DriverContext, serialHandle) == 2, "DriverContext.serialHandle")
ORNDAL_LAYOUT_CHECK(offsetof(DriverContext, commsEnabled) == 6, "DriverContext.commsEnabled")
ORNDAL_LAYOUT_CHECK(offsetof(DriverContext, serialPort) == 10, "DriverContext.serialPort")
ORNDAL_LAYOUT_CHECK(offsetof(DriverContext, addressText) == 32, "DriverContext.addressText")
ORNDAL_LAYOUT_CHECK(offsetof(DriverContext, vpiNumber) == 65, "DriverContext.vpiNumber")
ORNDAL_LAYOUT_CHECK(offsetof(DriverContext, transport) == 69, "DriverContext.transport")
ORNDAL_LAYOUT_CHECK(offsetof(DriverContext, stationAddress) == 141, "DriverContext.stationAddress")
ORNDAL_LAYOUT_CHECK(offsetof(DriverContext, devices) == 461, "DriverContext.devices")
ORNDAL_LAYOUT_CHECK(offsetof(DriverContext, reserved2021) == 2021, "DriverContext.reserved2021")
ORNDAL_LAYOUT_CHECK(offsetof(DriverContext, commsOpenMarker) == 2023, "DriverContext.commsOpenMarker")
ORNDAL_LAYOUT_CHECK(sizeof(DriverContext) == ORNDAL_CONTEXT_SIZE, "DriverContext is 2027 bytes")

ORNDAL_LAYOUT_CHECK(offsetof(VpiRequest, command) == 4, "VpiRequest.command")
ORNDAL_LAYOUT_CHECK(offsetof(VpiRequest, vpiNumber) == 8, "VpiRequest.vpiNumber")
ORNDAL_LAYOUT_CHECK(offsetof(VpiRequest, params) == 16, "VpiRequest.params")
ORNDAL_LAYOUT_CHECK(sizeof(VpiRequest) == 20, "VpiRequest is 20 bytes")

ORNDAL_LAYOUT_CHECK(offsetof(DriverInfo, name) == 4, "DriverInfo.name")
ORNDAL_LAYOUT_CHECK(offsetof(DriverInfo, banner) == 8, "DriverInfo.banner")
ORNDAL_LAYOUT_CHECK(offsetof(DriverInfo, contextSize) == 12, "DriverInfo.contextSize")
ORNDAL_LAYOUT_CHECK(offsetof(DriverInfo, reserved16) == 16, "DriverInfo.reserved16")
ORNDAL_LAYOUT_CHECK(offsetof(DriverInfo, reserved28) == 28, "DriverInfo.reserved28")
ORNDAL_LAYOUT_CHECK(sizeof(DriverInfo) == 32, "DriverInfo is 32 bytes")

ORNDAL_LAYOUT_CHECK(offsetof(InitParams, commsEnabled) == 12, "InitParams.commsEnabled")
ORNDAL_LAYOUT_CHECK(offsetof(InitParams, deviceTimeout) == 16, "InitParams.deviceTimeout")
ORNDAL_LAYOUT_CHECK(sizeof(WarmStartParams) == 4, "WarmStartParams is 4 bytes")

ORNDAL_LAYOUT_CHECK(offsetof(GateAddress, dataType) == 8, "GateAddress.dataType")
ORNDAL_LAYOUT_CHECK(offsetof(GateAddress, itemCount) == 12, "GateAddress.itemCount")
ORNDAL_LAYOUT_CHECK(offsetof(GateAddress, station) == 16, "GateAddress.station")
ORNDAL_LAYOUT_CHECK(offsetof(GateAddress, area) == 20, "GateAddress.area")
ORNDAL_LAYOUT_CHECK(offsetof(GateAddress, address) == 24, "GateAddress.address")
ORNDAL_LAYOUT_CHECK(offsetof(GateAddress, reserved28) == 28, "GateAddress.reserved28")
ORNDAL_LAYOUT_CHECK(offsetof(GateAddress, reserved32) == 32, "GateAddress.reserved32")
ORNDAL_LAYOUT_CHECK(sizeof(GateAddress) == 36, "GateAddress is 36 bytes")

ORNDAL_LAYOUT_CHECK(offsetof(TransferBlock, station) == 8, "TransferBlock.station")
ORNDAL_LAYOUT_CHECK(offsetof(TransferBlock, area) == 12, "TransferBlock.area")
ORNDAL_LAYOUT_CHECK(offsetof(TransferBlock, address) == 16, "TransferBlock.address")
ORNDAL_LAYOUT_CHECK(offsetof(TransferBlock, dataType) == 28, "TransferBlock.dataType")
ORNDAL_LAYOUT_CHECK(offsetof(TransferBlock, itemCount) == 32, "TransferBlock.itemCount")
ORNDAL_LAYOUT_CHECK(offsetof(TransferBlock, values) == 40, "TransferBlock.values")
ORNDAL_LAYOUT_CHECK(sizeof(TransferBlock) == 44, "TransferBlock is 44 bytes")

ORNDAL_LAYOUT_CHECK(offsetof(SerialReconfigureParams, timeout) == 12, "SerialReconfigureParams.timeout")
ORNDAL_LAYOUT_CHECK(offsetof(SerialReconfigureParams, baudRate) == 16, "SerialReconfigureParams.baudRate")
ORNDAL_LAYOUT_CHECK(offsetof(SerialReconfigureParams, byteSize) == 18, "SerialReconfigureParams.byteSize")
ORNDAL_LAYOUT_CHECK(offsetof(SerialReconfigureParams, stopBits) == 20, "SerialReconfigureParams.stopBits")
ORNDAL_LAYOUT_CHECK(offsetof(SerialReconfigureParams, parity) == 22, "SerialReconfigureParams.parity")
ORNDAL_LAYOUT_CHECK(sizeof(SerialReconfigureParams) == 24, "SerialReconfigureParams is 24 bytes")

/* ---- The entry point: C calling convention, exported undecorated as "VpiMain". ---- */
#if defined(_WIN32)
#define ORNDAL_CALL __cdecl
#else
#define ORNDAL_CALL
#endif

#if defined(_WIN32) && defined(ORNDAL_BUILDING)
#define ORNDAL_API __declspec(dllexport)
#elif defined(_WIN32)
#define ORNDAL_API __declspec(dllimport)
#elif defined(__GNUC__)
#define ORNDAL_API __attribute__((visibility("default")))
#else
#define ORNDAL_API
#endif

/* Runs one command for one instance and returns its result. Blocks the
 * calling thread for as long as the command takes (Read and Write retry up to
 * 20 times). Diagnostics go to err in the host's support library. */
ORNDAL_API int32_t ORNDAL_CALL VpiMain(VpiRequest* request);

/* VpiMain's type, for hosts that load the library at run time
 * (dlsym(handle, "VpiMain"), GetProcAddress(module, "VpiMain")). */
typedef int32_t(ORNDAL_CALL* VpiMainFunction)(VpiRequest* request);

#ifdef __cplusplus
}
#endif

#endif
