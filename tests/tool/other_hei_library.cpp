// Another HEI library in place of ours, as the module maker's would stand:
// the seven functions the driver calls and no HEIWireProtocolVersion. It
// opens everything and no request is ever answered, as with a module that
// cannot be reached.
#include "orndal/hei32.h"

extern "C" {

HEI32_API int HEIOpen(uint16_t) { return HEI_OK; }
HEI32_API int HEIOpenTransport(HeiTransport*, uint16_t, uint32_t) { return HEI_OK; }
HEI32_API int HEIOpenDevice(HeiTransport*, HeiDevice*, uint16_t, uint16_t, uint16_t, int32_t) { return HEI_OK; }
HEI32_API int HEICCMRequest(HeiDevice*, int32_t, uint8_t, uint16_t, uint16_t, uint8_t*) { return HEI_TIMEOUT; }
HEI32_API int HEICloseDevice(HeiDevice*) { return HEI_OK; }
HEI32_API int HEICloseTransport(HeiTransport*) { return HEI_OK; }
HEI32_API int HEIClose(void) { return HEI_OK; }

}  // extern "C"
