// Opening engine files: the two routines by which data files and index files are created and
// opened, so that both kinds follow the same share and locking rules.
//
// With the session's locking off, a new file and a file opened for writing (rec_get_write_opens
// 1) deny every other open while they are open; a file opened read-only denies other writers.
// With locking on, files are opened without share denial and region locking keeps processes
// apart. Both return a handle of the low-level file layer, or a negative number on failure.
#pragma once

// Creates the file at path for reading and writing (0666 less the umask); fails
// when a file already exists there.
int rec_create_engine_file(const char* path, int session);
// Opens the existing file at path: read-write (created when missing) with rec_get_write_opens 1,
// read-only otherwise.
int rec_open_engine_file(const char* path, int session);

// Sets the access mode of the engine's opens for the life of the scope and puts the mode it
// found back when the scope ends, on every path out of it.
class rec_write_opens_scope {
 public:
  explicit rec_write_opens_scope(int flag);
  ~rec_write_opens_scope();
  rec_write_opens_scope(const rec_write_opens_scope&) = delete;
  rec_write_opens_scope& operator=(const rec_write_opens_scope&) = delete;

 private:
  int kept_;
};
