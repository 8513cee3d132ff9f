// Opening engine files: the two routines by which data files and index files are created and
// opened, so that both kinds follow the same share and locking rules.
//
// With the session's locking off, a new file and a file opened for writing (current_write_mode
// 1) deny every other open while they are open; a file opened read-only denies other writers.
// With locking on, files are opened without share denial and region locking keeps processes
// apart. Both return a handle of the low-level file layer, or a negative number on failure.
#pragma once

// Creates the file at path for reading and writing (0666 less the umask); fails
// when a file already exists there.
int rec_create_engine_file(const char* path, int session);
// Opens the existing file at path: read-write (created when missing) with current_write_mode 1,
// read-only otherwise.
int rec_open_engine_file(const char* path, int session);
