// The library-wide write mode: a copy of the write mode of the object file being served. The
// dispatcher refreshes it on every request; the object-file open and close and the record
// engine's file opens read it.
#include <cstdint>

extern "C" {
int32_t current_write_mode = 0;
}
