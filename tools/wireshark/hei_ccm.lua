-- Wireshark dissector for the HEI CCM protocol over UDP, as the ORNDAL HEI
-- library (libhei32_2, hei32_2.dll) and dl205sim speak it:
-- docs/hei-wire-protocol.md describes every field decoded here.
--
-- Use:  wireshark -X lua_script:tools/wireshark/hei_ccm.lua capture.pcap
--       tshark -X lua_script:tools/wireshark/hei_ccm.lua -r capture.pcap -V
-- or copy this file into Wireshark's personal Lua plugins folder.
-- Display filters: hei, hei.function == 0x80, hei.status != 0, hei.sequence == 0x1a2b3c4d.

local MODULE_PORT = 28784  -- 0x7070, the module's UDP port
local HEADER_SIZE = 16
local MAX_DATA = 256
local MAX_STATUS = 0x0FFF
local REPLY_FLAG = 0x80
local WRITE_REQUEST, READ_REPLY = 0x01, 0x80
local V_MEMORY = 0x31

local functions = {
  [0x00] = "read request",
  [0x01] = "write request",
  [0x80] = "read reply",
  [0x81] = "write reply",
}
local data_types = {
  [0x31] = "V memory",
  [0x32] = "input bits (GX, X, SP)",
  [0x33] = "output bits (GY, Y, C, S, T, CT)",
}
local statuses = {
  [0x0000] = "ok",
  [0x0001] = "address out of range",
  [0x0002] = "unknown data type",
  [0x0003] = "bad byte count",
  [0x0004] = "bad length",
}

local hei = Proto("hei", "HEI CCM protocol (ORNDAL)")

local f = {
  magic0 = ProtoField.uint8("hei.magic0", "Magic 0", base.HEX),
  magic1 = ProtoField.uint8("hei.magic1", "Magic 1", base.HEX),
  version = ProtoField.uint8("hei.version", "Version", base.DEC),
  func = ProtoField.uint8("hei.function", "Function", base.HEX, functions),
  sequence = ProtoField.uint32("hei.sequence", "Sequence", base.HEX),
  data_type = ProtoField.uint8("hei.data_type", "Data type", base.HEX, data_types),
  reserved = ProtoField.uint8("hei.reserved", "Reserved", base.HEX),
  address = ProtoField.uint16("hei.address", "CCM address", base.HEX_DEC),
  byte_count = ProtoField.uint16("hei.byte_count", "Byte count", base.DEC),
  status = ProtoField.uint16("hei.status", "Status", base.HEX),
  data = ProtoField.bytes("hei.data", "Data"),
  word = ProtoField.uint16("hei.word", "V word", base.HEX_DEC),
  first_word = ProtoField.string("hei.first_word", "First V word"),
  request_in = ProtoField.framenum("hei.request_in", "Request in frame", base.NONE, frametype.REQUEST),
  reply_in = ProtoField.framenum("hei.reply_in", "Reply in frame", base.NONE, frametype.RESPONSE),
  resent = ProtoField.framenum("hei.resend_of", "Re-send of the request in frame"),
  time = ProtoField.relative_time("hei.time", "Time since request"),
}
hei.fields = { f.magic0, f.magic1, f.version, f.func, f.sequence, f.data_type, f.reserved, f.address,
               f.byte_count, f.status, f.data, f.word, f.first_word, f.request_in, f.reply_in, f.resent,
               f.time }

local e = {
  length = ProtoExpert.new("hei.length.wrong", "Datagram length disagrees with its header",
                           expert.group.MALFORMED, expert.severity.ERROR),
  status = ProtoExpert.new("hei.status.malformed", "Status above 0x0FFF: a malformed reply",
                           expert.group.MALFORMED, expert.severity.ERROR),
  refused = ProtoExpert.new("hei.status.refused", "The module refused the request",
                            expert.group.RESPONSE_CODE, expert.severity.WARN),
  func = ProtoExpert.new("hei.function.unknown", "Unknown function",
                         expert.group.MALFORMED, expert.severity.ERROR),
  data_type = ProtoExpert.new("hei.data_type.unknown", "Unknown data type",
                              expert.group.PROTOCOL, expert.severity.WARN),
  byte_count = ProtoExpert.new("hei.byte_count.range", "Byte count outside 1 to 256",
                               expert.group.PROTOCOL, expert.severity.WARN),
  unanswered = ProtoExpert.new("hei.resend", "Request sent again: the earlier send had no reply in time",
                               expert.group.SEQUENCE, expert.severity.NOTE),
}
hei.experts = { e.length, e.status, e.refused, e.func, e.data_type, e.byte_count, e.unanswered }

-- Requests and replies matched by sequence number, on the first pass through
-- the capture: the first send of each sequence, its last reply, every frame's
-- partner.
local first_send = {}   -- sequence -> frame number of its first request
local first_time = {}   -- sequence -> time of that frame
local reply_of = {}     -- sequence -> frame number of the first reply
local partner = {}      -- frame number -> { request = n } or { reply = n }

function hei.init()
  first_send, first_time, reply_of, partner = {}, {}, {}, {}
end

-- A reply's status by name: 1 to 4 have names, the rest up to 0x0FFF are the
-- module's other reasons, anything above is malformed.
local function status_name(status)
  if statuses[status] ~= nil then return statuses[status] end
  return status <= MAX_STATUS and "other" or "malformed"
end

-- Bytes after the header that a well-formed datagram of this header carries.
local function data_size(func, byte_count, status)
  if func == WRITE_REQUEST then return byte_count end
  if func == READ_REPLY and status == 0 then return byte_count end
  return 0
end

function hei.dissector(tvb, pinfo, tree)
  local length = tvb:len()
  if length < HEADER_SIZE or tvb(0, 1):uint() ~= 0x48 or tvb(1, 1):uint() ~= 0x43 or tvb(2, 1):uint() ~= 0x01 then
    return 0  -- not this protocol: left to the data dissector
  end
  pinfo.cols.protocol = "HEI"

  local func = tvb(3, 1):uint()
  local sequence = tvb(4, 4):le_uint()
  local data_type = tvb(8, 1):uint()
  local address = tvb(10, 2):le_uint()
  local byte_count = tvb(12, 2):le_uint()
  local status = tvb(14, 2):le_uint()
  local is_reply = func >= REPLY_FLAG

  local subtree = tree:add(hei, tvb(), "HEI CCM, " .. (functions[func] or string.format("function 0x%02x", func)))
  subtree:add(f.magic0, tvb(0, 1))
  subtree:add(f.magic1, tvb(1, 1))
  subtree:add(f.version, tvb(2, 1))
  local func_item = subtree:add(f.func, tvb(3, 1))
  if functions[func] == nil then func_item:add_proto_expert_info(e.func) end
  subtree:add_le(f.sequence, tvb(4, 4))
  local type_item = subtree:add(f.data_type, tvb(8, 1))
  if data_types[data_type] == nil then type_item:add_proto_expert_info(e.data_type) end
  subtree:add(f.reserved, tvb(9, 1))
  subtree:add_le(f.address, tvb(10, 2))
  if data_type == V_MEMORY and address >= 1 then
    -- V word a sits at CCM address a + 1; V addresses are octal.
    subtree:add(f.first_word, tvb(10, 2), string.format("V%o", address - 1)):set_generated()
  end
  local count_item = subtree:add_le(f.byte_count, tvb(12, 2))
  if byte_count < 1 or byte_count > MAX_DATA then count_item:add_proto_expert_info(e.byte_count) end
  local status_item = subtree:add_le(f.status, tvb(14, 2))
  if is_reply then
    status_item:append_text(" (" .. status_name(status) .. ")")
    if status > MAX_STATUS then
      status_item:add_proto_expert_info(e.status)
    elseif status ~= 0 then
      status_item:add_proto_expert_info(e.refused)
    end
  end

  local expected = HEADER_SIZE + data_size(func, byte_count, status)
  if length ~= expected then
    subtree:add_proto_expert_info(e.length, string.format(
      "Datagram length %d disagrees with its header (%d expected)", length, expected))
  end
  if length > HEADER_SIZE then
    local data = tvb(HEADER_SIZE, length - HEADER_SIZE)
    local data_item = subtree:add(f.data, data)
    if data_type == V_MEMORY then
      for i = 0, math.floor((length - HEADER_SIZE) / 2) - 1 do
        local word = data(2 * i, 2)
        data_item:add_le(f.word, word):prepend_text(string.format("V%o: ", address - 1 + i))
      end
    end
  end

  if not pinfo.visited then
    local frame = pinfo.number
    if not is_reply then
      if first_send[sequence] == nil then
        first_send[sequence] = frame
        first_time[sequence] = pinfo.abs_ts
        partner[frame] = {}
      else
        partner[frame] = { resend_of = first_send[sequence] }
      end
    elseif first_send[sequence] ~= nil then
      partner[frame] = { request = first_send[sequence], elapsed = pinfo.abs_ts - first_time[sequence] }
      if reply_of[sequence] == nil then
        reply_of[sequence] = frame
        partner[first_send[sequence]].reply = frame
      end
    end
  end
  local known = partner[pinfo.number]
  if known ~= nil then
    if known.request ~= nil then
      subtree:add(f.request_in, known.request):set_generated()
      subtree:add(f.time, NSTime.new(math.floor(known.elapsed), math.floor((known.elapsed % 1) * 1e9)))
        :set_generated()
    end
    if known.reply ~= nil then subtree:add(f.reply_in, known.reply):set_generated() end
    if known.resend_of ~= nil then
      subtree:add(f.resent, known.resend_of):set_generated()
      subtree:add_proto_expert_info(e.unanswered)
    end
  end

  local info = string.format("%s seq 0x%08x type 0x%02x address 0x%04x count %d",
                             functions[func] or string.format("function 0x%02x", func), sequence, data_type,
                             address, byte_count)
  if is_reply then
    info = info .. string.format(" status 0x%03x %s", status, status_name(status))
  end
  if known ~= nil and known.resend_of ~= nil then info = info .. " (sent again)" end
  pinfo.cols.info = info
  return length
end

DissectorTable.get("udp.port"):add(MODULE_PORT, hei)
