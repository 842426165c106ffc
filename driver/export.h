// How the driver's one entry point is exported from the library.
#pragma once

#if defined(_WIN32)
#define ORNDAL_EXPORT __declspec(dllexport)
#else
#define ORNDAL_EXPORT __attribute__((visibility("default")))
#endif
