// The simulator's side of a request (sim/src/memory.h: DecodeRequest, the
// memory's Serve, EncodeReply, as a station runs them) on arbitrary datagrams,
// against a model of its own built from docs/hei-wire-protocol.md ("Module
// side") and the memory sizes of docs/dl205sim.md: what is ignored, the reply
// byte for byte, and every cell of memory after the requests.
//
// Input: datagrams one after the other, each introduced by a kind byte:
//   kind % 3 == 0  raw: one length byte, then the bytes
//   kind % 3 == 1  raw: a 16-bit length (up to 1023), then the bytes
//   kind % 3 == 2  a request from fields: function (a selector byte), data
//                  type (a selector byte), address and byte count (16 bits
//                  each), a signed change of the length, then data bytes
// Bytes past the end of the input read as 0.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "fuzz_target.h"
#include "sim/src/memory.h"

namespace {

namespace wire = hei::wire;

// The memory as the documents describe it: each data type's cells from CCM
// address 1 to its last one.
struct Model {
  std::vector<uint16_t> words = std::vector<uint16_t>(17183 + 1);
  std::vector<uint8_t> input = std::vector<uint8_t>(671 + 1);
  std::vector<uint8_t> output = std::vector<uint8_t>(1535 + 1);
};

uint16_t Le16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  uint16_t Word() {
    const uint8_t low = Byte();
    return static_cast<uint16_t>(low | Byte() << 8);
  }
};

std::vector<uint8_t> NextDatagram(Reader& in) {
  const uint8_t kind = in.Byte();
  std::vector<uint8_t> d;
  if (kind % 3 != 2) {
    const size_t length = kind % 3 == 0 ? in.Byte() : in.Word() % 1024;
    for (size_t i = 0; i < length; ++i) d.push_back(in.Byte());
    return d;
  }
  constexpr uint8_t kFunctions[] = {0x00, 0x01, 0x80, 0x81};
  constexpr uint8_t kTypes[] = {0x31, 0x32, 0x33, 0x30, 0x00};
  const uint8_t functionSelector = in.Byte();
  const uint8_t typeSelector = in.Byte();
  const uint16_t address = in.Word();
  const uint16_t byteCount = in.Word();
  const int lengthChange = static_cast<int8_t>(in.Byte());
  const uint8_t function = functionSelector < 0xF0 ? kFunctions[functionSelector % 4] : functionSelector;
  const uint8_t dataType = typeSelector < 0xF0 ? kTypes[typeSelector % 5] : typeSelector;
  d = {0x48, 0x43, 0x01, function, 1, 2, 3, 4, dataType, 0,
       static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
       static_cast<uint8_t>(byteCount), static_cast<uint8_t>(byteCount >> 8), 0, 0};
  const size_t dataBytes = function == 0x01 ? std::min<size_t>(byteCount, 300) : 0;
  const int length = static_cast<int>(16 + dataBytes) + lengthChange;
  for (size_t i = 16; i < static_cast<size_t>(std::max(length, 16)); ++i) d.push_back(in.Byte());
  d.resize(static_cast<size_t>(std::max(length, 0)));
  return d;
}

// What the module must answer: nothing (false), or the reply's bytes.
bool ModelAnswer(Model& model, const std::vector<uint8_t>& d, std::vector<uint8_t>* reply) {
  if (d.size() < 16 || d.size() > 272 || d[0] != 0x48 || d[1] != 0x43 || d[2] != 0x01 ||
      (d[3] != 0x00 && d[3] != 0x01)) {
    return false;
  }
  const bool write = d[3] == 0x01;
  const uint8_t dataType = d[8];
  const uint32_t address = Le16(&d[10]);
  const uint32_t byteCount = Le16(&d[12]);
  uint16_t status = 0;
  std::vector<uint8_t> data;
  if (byteCount == 0 || byteCount > 256) {
    status = 3;
  } else if (d.size() != 16 + (write ? byteCount : 0)) {
    status = 4;
  } else if (dataType != 0x31 && dataType != 0x32 && dataType != 0x33) {
    status = 2;
  } else if (dataType == 0x31) {
    // Byte i belongs to word address + i / 2, low byte when i is even.
    if (address < 1 || address + (byteCount - 1) / 2 >= model.words.size()) {
      status = 1;
    } else {
      for (uint32_t i = 0; i < byteCount; ++i) {
        uint16_t& word = model.words[address + i / 2];
        const int shift = i % 2 == 0 ? 0 : 8;
        if (write) {
          word = static_cast<uint16_t>((word & ~(0xFF << shift)) | d[16 + i] << shift);
        } else {
          data.push_back(static_cast<uint8_t>(word >> shift));
        }
      }
    }
  } else {
    std::vector<uint8_t>& bytes = dataType == 0x32 ? model.input : model.output;
    if (address < 1 || address + byteCount - 1 >= bytes.size()) {
      status = 1;
    } else {
      for (uint32_t i = 0; i < byteCount; ++i) {
        if (write) {
          bytes[address + i] = d[16 + i];
        } else {
          data.push_back(bytes[address + i]);
        }
      }
    }
  }
  // The request's header, function | 0x80, the status; a read's data after it.
  reply->assign(d.begin(), d.begin() + 16);
  (*reply)[3] = static_cast<uint8_t>(d[3] | 0x80);
  (*reply)[9] = 0;
  (*reply)[14] = static_cast<uint8_t>(status);
  (*reply)[15] = static_cast<uint8_t>(status >> 8);
  if (status == 0) reply->insert(reply->end(), data.begin(), data.end());
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dl205sim::PlcMemory memory;
  Model model;
  Reader in{data, size};
  for (int count = 0; in.More() && count < 64; ++count) {
    const std::vector<uint8_t> datagram = NextDatagram(in);
    std::vector<uint8_t> expected;
    const bool answers = ModelAnswer(model, datagram, &expected);

    wire::Header request;
    const bool isRequest = dl205sim::DecodeRequest(datagram.data(), datagram.size(), &request);
    FUZZ_CHECK(isRequest == answers);
    if (isRequest) {
      uint8_t replyData[wire::kMaxData];
      const uint16_t status = memory.Serve(request, datagram.data() + wire::kHeaderSize,
                                           datagram.size(), replyData);
      uint8_t reply[wire::kMaxDatagram];
      const size_t length = dl205sim::EncodeReply(request, status, replyData, reply);
      FUZZ_CHECK(std::vector<uint8_t>(reply, reply + length) == expected);
    }
  }
  // Reads checked the cells they reached; every cell is checked once at the end.
  FUZZ_CHECK(memory.words == model.words);
  FUZZ_CHECK(memory.input == model.input);
  FUZZ_CHECK(memory.output == model.output);
  return 0;
}

// Inputs for the replay: requests built from fields, around the edges of
// each memory, and raw datagrams.
const FuzzReplayGrammar* ReplayGrammar() {
  static const FuzzReplayGrammar grammar{
      0,
      {// read and write of V 1, two bytes
       std::string("\x02\x00\x00\x01\x00\x02\x00\x00", 8), std::string("\x02\x01\x00\x01\x00\x02\x00\x00\xAB\xCD", 10),
       // the last V word, one and two words
       std::string("\x02\x00\x00\x1F\x43\x02\x00\x00", 8), std::string("\x02\x01\x00\x1F\x43\x02\x00\x00\x11\x22", 10),
       std::string("\x02\x00\x00\x1F\x43\x03\x00\x00", 8),
       // bit memories at their ends, odd counts, 256 bytes
       std::string("\x02\x01\x01\x9F\x02\x01\x00\x00\x5A", 9), std::string("\x02\x00\x01\x9F\x02\x02\x00\x00", 8),
       std::string("\x02\x01\x02\xFF\x05\x01\x00\x00\xA5", 9), std::string("\x02\x00\x02\x00\x05\x00\x01\x00", 8),
       std::string("\x02\x00\x02\x01\x00\x00\x01\x00", 8), std::string("\x02\x01\x00\x01\x00\x03\x00\x00\x01\x02\x03", 11),
       // address 0, byte counts 0 and 257, wrong lengths, other types and functions
       std::string("\x02\x00\x00\x00\x00\x02\x00\x00", 8), std::string("\x02\x00\x00\x01\x00\x00\x00\x00", 8),
       std::string("\x02\x00\x00\x01\x00\x01\x01\x00", 8), std::string("\x02\x00\x00\x01\x00\x02\x00\x01", 8),
       std::string("\x02\x01\x00\x01\x00\x02\x00\xFF", 8), std::string("\x02\x00\x03\x01\x00\x02\x00\x00", 8),
       std::string("\x02\x02\x00\x01\x00\x02\x00\x00", 8), std::string("\x02\xF7\x00\x01\x00\x02\x00\x00", 8),
       // raw: empty, short, a bare header
       std::string("\x00\x00", 2), std::string("\x00\x0F", 2) + "HC\x01", std::string("\x00\x10", 2) + "HC\x01",
       std::string("\x01\x11\x01", 3)}};
  return &grammar;
}
