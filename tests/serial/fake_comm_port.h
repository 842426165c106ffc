// A stand-in for the platform's serial communications calls: it records every
// call with its arguments and answers as the test scripts it.
#pragma once

#include <string>
#include <vector>

#include "platform/os/comm_port.h"

namespace fake_port {

enum class Call { kCreateFile, kGetCommState, kSetCommTimeouts, kSetCommState, kSetupComm, kCloseHandle };

struct CallRecord {
  Call call = Call::kCreateFile;
  orndal::PortHandle handle = 0;      // every call but CreateFile
  std::string name;                   // CreateFile
  std::vector<uint32_t> args;         // CreateFile: access, share, disposition, attributes; SetupComm: queues
  orndal::CommDcb dcb{};              // GetCommState: the DCB as given; SetCommState: the DCB applied
  orndal::CommTimeouts timeouts{};    // SetCommTimeouts
};

struct Answers {
  orndal::PortHandle createFile = 0x0000BEEF;  // kInvalidPortHandle to fail
  bool getCommState = true;
  bool setCommTimeouts = true;
  bool setCommState = true;
  bool setupComm = true;
  bool closeHandle = true;
  orndal::CommDcb reported{};  // what GetCommState fills in
};

void Reset();
Answers& Script();
const std::vector<CallRecord>& Calls();
std::vector<Call> Sequence();

}  // namespace fake_port
