/* A host that includes the C library's <err.h> and receives the driver's
 * messages through a sink of its own: orndal/talmex_sink.h declares the sink
 * without TALMEX's err, and the host links TALMEX through the driver's
 * pkg-config file or CMake target. Init of instance 1 (ornDAL01.int in the
 * current directory) logs; the sink must receive that.
 *   sink_host    exit 0 when Init succeeded and the sink received messages */
#include <err.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <orndal/talmex_sink.h>
#include <orndal/vpi.h>

static int received;

static void count(int level, const char* text, void* user) {
  (void)user;
  ++received;
  printf("sink: [%d] %s\n", level, text);
}

int main(void) {
  DriverContext* context = calloc(1, ORNDAL_CONTEXT_SIZE);
  InitParams init;
  VpiRequest request;
  if (context == NULL) errx(1, "no memory for the context");
  TalmexSetSink(count, NULL);

  memset(&init, 0, sizeof init); /* commsEnabled 0: the station file alone */
  memset(&request, 0, sizeof request);
  request.context = context;
  request.command = ORNDAL_CMD_INIT;
  request.vpiNumber = 1;
  request.params = &init;
  if (VpiMain(&request) != ORNDAL_OK) errx(1, "Init failed: no ornDAL01.int here?");
  if (received == 0) errx(1, "the sink received none of the driver's messages");
  printf("%d messages through the sink\n", received);
  free(context);
  return 0;
}
