// The entry points of libhei32_2 (the trace hook is in trace.cpp).
// docs/hei-library.md describes what the records hold and what each call
// returns.
#include "orndal/hei32.h"

#include <cstring>
#include <memory>

#include "stand_ins/hei/library/channel_table.h"
#include "stand_ins/hei/library/exchange.h"
#include "stand_ins/hei/library/records.h"
#include "wire/ccm_wire.h"

namespace {

constexpr uint16_t kFamilyIpv4 = 2;

// The module's endpoint from bytes 0-7 of a device record: family, port in
// network order, address. false when the record holds no usable address.
bool DeviceEndpoint(const HeiDevice& device, hei::net::Endpoint* endpoint) {
  uint8_t raw[8];
  std::memcpy(raw, &device, sizeof raw);
  const uint16_t family = static_cast<uint16_t>(raw[0] | (raw[1] << 8));
  endpoint->port = static_cast<uint16_t>((raw[2] << 8) | raw[3]);
  std::memcpy(endpoint->octets.data(), raw + 4, 4);
  const bool anyAddress = endpoint->octets == std::array<uint8_t, 4>{0, 0, 0, 0};
  return family == kFamilyIpv4 && endpoint->port != 0 && !anyAddress;
}

bool IsOpen(const hei::DeviceState& state) { return state.magic == hei::kDeviceMagic; }

}  // namespace

extern "C" {

HEI32_API int HEIOpen(uint16_t /*version*/) {
  return hei::OpenLibrary() ? HEI_OK : HEI_SOCKET_ERROR;
}

HEI32_API int HEIClose(void) { return hei::CloseLibrary() ? HEI_OK : HEI_NOT_OPEN; }

HEI32_API uint16_t HEIWireProtocolVersion(void) { return hei::wire::kVersion; }

HEI32_API int HEIOpenTransport(HeiTransport* transport, uint16_t /*version*/,
                               uint32_t networkAddress) {
  if (transport == nullptr) {
    return HEI_INVALID_REQUEST;
  }
  if (transport->protocol != HEI_PROTOCOL_IP || transport->transportKind != HEI_TRANSPORT_UDP) {
    hei::CloseChannelOf(transport);
    hei::ClearState(*transport);
    return HEI_UNSUPPORTED_TRANSPORT;
  }
  // 0 binds any local address; otherwise the local IPv4 address, written as
  // one number (127.0.0.1 is 0x7F000001).
  hei::net::Endpoint local;
  local.octets = {static_cast<uint8_t>(networkAddress >> 24),
                  static_cast<uint8_t>(networkAddress >> 16),
                  static_cast<uint8_t>(networkAddress >> 8), static_cast<uint8_t>(networkAddress)};
  uint32_t channelId = 0;
  const hei::OpenChannelResult opened = hei::OpenChannel(transport, local, &channelId);
  hei::ClearState(*transport);
  switch (opened) {
    case hei::OpenChannelResult::kLibraryNotOpen:
      return HEI_NOT_OPEN;
    case hei::OpenChannelResult::kSocketError:
      return HEI_SOCKET_ERROR;
    case hei::OpenChannelResult::kOpened:
      break;
  }
  hei::StoreState(*transport, hei::TransportState{hei::kTransportMagic, channelId});
  return HEI_OK;
}

HEI32_API int HEICloseTransport(HeiTransport* transport) {
  if (transport == nullptr) {
    return HEI_INVALID_REQUEST;
  }
  // The table, not the record, says what this record owns: a record that was
  // zero-filled while open still gets its socket closed here.
  const bool closed = hei::CloseChannelOf(transport);
  hei::ClearState(*transport);
  return closed ? HEI_OK : HEI_TRANSPORT_NOT_OPEN;
}

HEI32_API int HEIOpenDevice(HeiTransport* transport, HeiDevice* device, uint16_t /*version*/,
                            uint16_t timeoutMs, uint16_t retries, int32_t useAddressedBroadcast) {
  if (transport == nullptr || device == nullptr) {
    return HEI_INVALID_REQUEST;
  }
  // A device that fails to open is closed, whatever it was before.
  hei::ClearState(*device);
  if (timeoutMs == 0 || useAddressedBroadcast != 0) {
    return HEI_INVALID_REQUEST;
  }
  const hei::TransportState transportState = hei::LoadState(*transport);
  const std::shared_ptr<hei::Channel> channel =
      transportState.magic == hei::kTransportMagic ? hei::FindChannel(transportState.channelId) : nullptr;
  if (channel == nullptr) {
    return HEI_TRANSPORT_NOT_OPEN;
  }
  hei::net::Endpoint module;
  if (!DeviceEndpoint(*device, &module)) {
    return HEI_ADDRESS_NOT_INITIALISED;
  }
  // A device opened anew gets its full retries at its first request.
  channel->ForgetQuiet(module);
  hei::DeviceState state{};
  state.magic = hei::kDeviceMagic;
  state.channelId = transportState.channelId;
  std::memcpy(state.peer, module.octets.data(), 4);
  state.peerPort = module.port;
  state.timeoutMs = timeoutMs;
  state.retries = retries;
  hei::StoreState(*device, state);
  return HEI_OK;
}

HEI32_API int HEICloseDevice(HeiDevice* device) {
  if (device == nullptr) {
    return HEI_INVALID_REQUEST;
  }
  // A device owns no socket of its own: closing one that is already closed,
  // or never opened, is harmless and succeeds.
  hei::ClearState(*device);
  return HEI_OK;
}

HEI32_API int HEICCMRequest(HeiDevice* device, int32_t write, uint8_t dataType, uint16_t address,
                            uint16_t byteCount, uint8_t* buffer) {
  if (device == nullptr || buffer == nullptr || (write != 0 && write != 1) ||
      !hei::wire::IsKnownDataType(dataType) || byteCount == 0 || byteCount > HEI_MAX_CCM_BYTES) {
    return HEI_INVALID_REQUEST;
  }
  const hei::DeviceState state = hei::LoadState(*device);
  if (!IsOpen(state)) {
    return HEI_ADDRESS_NOT_INITIALISED;
  }
  const std::shared_ptr<hei::Channel> channel = hei::FindChannel(state.channelId);
  if (channel == nullptr) {
    return HEI_TRANSPORT_NOT_OPEN;
  }
  return hei::Exchange(*channel, state, write == 1, dataType, address, byteCount, buffer);
}

}  // extern "C"
