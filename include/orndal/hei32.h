// The HEI library's interface (hei32_2) as the driver calls it: CCM requests
// through whichever HEI library is loaded. This project's libhei32_2 speaks its
// own protocol (docs/hei-wire-protocol.md), which dl205sim serves and no module
// does; a real module needs the module maker's library in its place. The caller
// owns the transport and device records; the library keeps its per-transport
// and per-device state inside them.
#ifndef ORNDAL_HEI32_H
#define ORNDAL_HEI32_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)

// 72 bytes. The caller zero-fills it and sets the first two words before
// HEIOpenTransport; the library owns the rest.
typedef struct HeiTransport {
  uint16_t protocol;       // the caller sets 4
  uint16_t transportKind;  // the caller sets 3
  uint8_t library[68];
} HeiTransport;

// 78 bytes. Bytes 0-7 are an IPv4 socket address (family, port, address in
// network order) that the caller fills before HEIOpenDevice; the library owns
// the rest.
typedef struct HeiDevice {
  uint16_t family;   // 2
  uint16_t port;     // HEI_MODULE_PORT
  uint8_t ipv4[4];   // octet 1 first
  uint8_t library[70];
} HeiDevice;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(HeiTransport) == 72, "transport record is 72 bytes");
static_assert(sizeof(HeiDevice) == 78, "device record is 78 bytes");
#endif

// Result codes. docs/hei-library.md tells when each one is returned.
enum {
  HEI_OK = 0,
  HEI_NOT_OPEN = 0x8001,               // HEIOpen has not been called (or HEIClose balanced it)
  HEI_TRANSPORT_NOT_OPEN = 0x8002,     // the transport record is not open (never, or closed)
  HEI_UNSUPPORTED_TRANSPORT = 0x8003,  // the transport record does not ask for UDP over IPv4
  HEI_SOCKET_ERROR = 0x8004,           // the operating system refused a socket call
  HEI_TIMEOUT = 0x8006,
  HEI_ADDRESS_NOT_INITIALISED = 0x8008,
  HEI_INVALID_REQUEST = 0x8010,
  // A PLC that refuses a request answers with a status from 1 to 0xFFF; the
  // request returns HEI_PLC_ERROR_BASE + that status (0x9001 to 0x9FFF).
  HEI_PLC_ERROR_BASE = 0x9000
};

// The PLC's reasons, as HEICCMRequest returns them.
enum {
  HEI_PLC_ADDRESS_OUT_OF_RANGE = HEI_PLC_ERROR_BASE + 0x0001,
  HEI_PLC_UNKNOWN_DATA_TYPE = HEI_PLC_ERROR_BASE + 0x0002,
  HEI_PLC_BAD_BYTE_COUNT = HEI_PLC_ERROR_BASE + 0x0003,
  HEI_PLC_BAD_LENGTH = HEI_PLC_ERROR_BASE + 0x0004
};

// The first two words of a transport record: the only kind this library opens.
enum { HEI_PROTOCOL_IP = 4, HEI_TRANSPORT_UDP = 3 };

// Limits of one CCM request.
enum { HEI_MAX_CCM_BYTES = 256 };

// CCM data types.
enum { HEI_CCM_V_MEMORY = 0x31, HEI_CCM_INPUT_BITS = 0x32, HEI_CCM_OUTPUT_BITS = 0x33 };

// The UDP port that the driver puts in every device record: 28784, the same in
// either byte order.
enum { HEI_MODULE_PORT = 0x7070 };

#if defined(_WIN32) && defined(HEI32_BUILDING)
#define HEI32_API __declspec(dllexport)
#elif defined(_WIN32)
#define HEI32_API __declspec(dllimport)
#else
#define HEI32_API __attribute__((visibility("default")))
#endif

HEI32_API int HEIOpen(uint16_t version);
HEI32_API int HEIOpenTransport(HeiTransport* transport, uint16_t version, uint32_t networkAddress);
HEI32_API int HEIOpenDevice(HeiTransport* transport, HeiDevice* device, uint16_t version,
                            uint16_t timeoutMs, uint16_t retries, int32_t useAddressedBroadcast);
HEI32_API int HEICCMRequest(HeiDevice* device, int32_t write, uint8_t dataType, uint16_t address,
                            uint16_t byteCount, uint8_t* buffer);
HEI32_API int HEICloseDevice(HeiDevice* device);
HEI32_API int HEICloseTransport(HeiTransport* transport);
HEI32_API int HEIClose(void);

// Only in this project's library, and never called by the driver: the version
// of the wire protocol it speaks (docs/hei-wire-protocol.md). Another HEI
// library, such as the module maker's, lacks it; that tells a host which one
// it loaded.
HEI32_API uint16_t HEIWireProtocolVersion(void);

// Trace hook: an export beyond the seven above, for diagnostic tools. The hook
// sees every datagram that a request sends or receives, on the requesting
// thread, one call at a time; it must not call back into this library.
// HEISetTraceHook(NULL, NULL) removes it; once HEISetTraceHook returns, the
// hook it replaced is no longer running and is never called again.
enum { HEI_TRACE_SENT = 0, HEI_TRACE_RECEIVED = 1 };
typedef struct HeiTraceDatagram {
  int32_t direction;      // HEI_TRACE_SENT or HEI_TRACE_RECEIVED
  const uint8_t* bytes;   // the datagram (as much of it as was received)
  uint32_t length;        // bytes at `bytes`
  uint32_t wireLength;    // the datagram's length; above `length` when it was cut short
  uint32_t peerAddress;   // the other end: IPv4, host order (127.0.0.2 is 0x7F000002)
  uint16_t peerPort;
  uint16_t localPort;     // the transport's socket
  uint32_t localAddress;  // as bound: 0 when bound to any address
} HeiTraceDatagram;
typedef void (*HeiTraceHook)(const HeiTraceDatagram* datagram, void* user);
HEI32_API void HEISetTraceHook(HeiTraceHook hook, void* user);

#ifdef __cplusplus
}
#endif

#endif
