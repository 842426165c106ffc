/* A minimal host of the ORNDAL driver, written only from orndal/vpi.h:
 * GetDriverInfo, Init, ParseGate, Write, Read, a block Read and Shutdown
 * against station 1 of the station file ornDAL01.int in the current directory.
 * The driver's messages go to err in the support library (libtalmex), whose
 * default sink writes them to standard error.
 *
 *   c-host [WORD]   writes WORD (default 1234) to V2000 and reads it back
 * Exit status 0 when the value read back is the value written. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <orndal/vpi.h>

/* One request: the instance's context, a command and its parameter record. */
static int32_t call(DriverContext* context, int32_t command, void* params) {
  VpiRequest request;
  memset(&request, 0, sizeof request);
  request.context = context;
  request.command = command;
  request.vpiNumber = 1; /* Init reads ornDAL01.int */
  request.params = params;
  return VpiMain(&request);
}

/* ParseGate checks a text and says where it lies; Read and Write take that. */
static int parse(DriverContext* context, const char* text, int32_t dataType, TransferBlock* block) {
  GateAddress gate;
  memset(&gate, 0, sizeof gate);
  gate.text = text;
  gate.dataType = dataType;
  if (call(context, ORNDAL_CMD_PARSE_GATE, &gate) != ORNDAL_OK) return 0;
  memset(block, 0, sizeof *block);
  block->text = text;
  block->station = gate.station;
  block->area = gate.area;
  block->address = gate.address;
  block->dataType = dataType;
  block->itemCount = 1;
  return 1;
}

int main(int argc, char** argv) {
  const uint16_t written = (uint16_t)(argc > 1 ? strtoul(argv[1], NULL, 0) : 1234);
  DriverInfo info;
  DriverContext* context;
  InitParams init;
  TransferBlock word;
  uint16_t values[2] = {0, 0}; /* a single gate's value travels in values[1] */
  uint16_t block[8];
  int status = 1;

  memset(&info, 0, sizeof info);
  call(NULL, ORNDAL_CMD_GET_DRIVER_INFO, &info);
  printf("driver: %s, context %d bytes\n", info.name, (int)info.contextSize);

  /* The host owns the context: zero-filled, kept for the instance's life. */
  context = calloc(1, (size_t)info.contextSize);
  if (context == NULL) return 1;

  memset(&init, 0, sizeof init);
  init.commsEnabled = 1;
  init.deviceTimeout = 500;
  if (call(context, ORNDAL_CMD_INIT, &init) != ORNDAL_OK) {
    fprintf(stderr, "Init failed: is ornDAL01.int in the current directory?\n");
    free(context);
    return 1;
  }

  if (parse(context, "01V02000", 1, &word)) {
    word.values = values;
    values[ORNDAL_SINGLE_VALUE_SLOT] = written;
    if (call(context, ORNDAL_CMD_WRITE, &word) == ORNDAL_OK) {
      values[ORNDAL_SINGLE_VALUE_SLOT] = 0;
      if (call(context, ORNDAL_CMD_READ, &word) == ORNDAL_OK) {
        printf("V2000 = %u\n", (unsigned)values[ORNDAL_SINGLE_VALUE_SLOT]);
        status = values[ORNDAL_SINGLE_VALUE_SLOT] == written ? 0 : 1;
      }
    }
  }

  /* A block: ParseBlock checks its length; the values start in slot 0. */
  {
    GateAddress gate;
    TransferBlock blockRead;
    memset(&gate, 0, sizeof gate);
    gate.text = "01V02000";
    gate.itemCount = 8;
    if (call(context, ORNDAL_CMD_PARSE_BLOCK, &gate) == ORNDAL_OK) {
      memset(&blockRead, 0, sizeof blockRead);
      blockRead.text = gate.text;
      blockRead.station = gate.station;
      blockRead.area = gate.area;
      blockRead.address = gate.address;
      blockRead.itemCount = 8;
      blockRead.values = block;
      if (call(context, ORNDAL_CMD_READ, &blockRead) == ORNDAL_OK) {
        printf("V2000..V2007 = %u %u %u %u %u %u %u %u\n", block[0], block[1], block[2], block[3], block[4],
               block[5], block[6], block[7]);
      } else {
        status = 1;
      }
    } else {
      status = 1;
    }
  }

  call(context, ORNDAL_CMD_SHUTDOWN, NULL);
  free(context);
  return status;
}
