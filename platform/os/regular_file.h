// Opening the station file. Only a regular file counts: a folder, a FIFO or a
// device of that name is taken as no file at all, and the open never waits
// (a FIFO with no writer would hold Init up for good).
#pragma once

#include <cstdio>

namespace orndal {

// Opens `name` for reading in binary mode when it names a regular file;
// null otherwise (missing, unreadable, or not a regular file).
std::FILE* OpenRegularFile(const char* name);

}  // namespace orndal
