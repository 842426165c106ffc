// The sink of the host's support library: how a host receives what drivers
// log. Apart from orndal/talmex.h, which also declares err, so that a host
// that includes the C library's <err.h> can still set a sink: the two err
// declarations conflict ("conflicting types for 'err'").
#ifndef ORNDAL_TALMEX_SINK_H
#define ORNDAL_TALMEX_SINK_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && defined(TALMEX_BUILDING)
#define TALMEX_API __declspec(dllexport)
#elif defined(_WIN32)
#define TALMEX_API __declspec(dllimport)
#else
#define TALMEX_API __attribute__((visibility("default")))
#endif

// Longest message text handed to a sink; longer texts are cut there.
#define TALMEX_MESSAGE_MAX 1024

// Receives every message; `text` is valid only during the call.
typedef void (*TalmexSink)(int level, const char* text, void* user);

// Replaces the sink; a null sink restores the default, which writes one line
// per message to standard error. Safe to call while other threads log.
TALMEX_API void TalmexSetSink(TalmexSink sink, void* user);

#ifdef __cplusplus
}
#endif

#endif
