// The host's support library: the log function that drivers call, and the
// sink through which a host receives what they log.
#ifndef ORNDAL_TALMEX_H
#define ORNDAL_TALMEX_H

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

// Formats the message printf-style and hands level and text to the sink.
// Returns the length of the text handed over.
TALMEX_API int err(int level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Receives every message; `text` is valid only during the call.
typedef void (*TalmexSink)(int level, const char* text, void* user);

// Replaces the sink; a null sink restores the default, which writes one line
// per message to standard error. Safe to call while other threads log.
TALMEX_API void TalmexSetSink(TalmexSink sink, void* user);

#ifdef __cplusplus
}
#endif

#endif
