// The host's support library: the log function that drivers call, and (from
// orndal/talmex_sink.h) the sink through which a host receives what they log.
//
// err here is not the C library's err(3): the two declarations conflict, so a
// file that includes <err.h> includes orndal/talmex_sink.h instead of this
// header. A host linked with libtalmex gets this err for its own calls of
// err(3) as well (the link binds them to libtalmex, which comes before the C
// library): they log and return, where <err.h> declares that err never
// returns, and the host crashes. Such a host calls errx(3), or warn(3) and
// exit(3), instead of err(3).
#ifndef ORNDAL_TALMEX_H
#define ORNDAL_TALMEX_H

#include "orndal/talmex_sink.h"

#ifdef __cplusplus
extern "C" {
#endif

// Formats the message printf-style and hands level and text to the sink.
// Returns the length of the text handed over.
TALMEX_API int err(int level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

#ifdef __cplusplus
}
#endif

#endif
