// The system's reason for the last failed file call: the file layer's remembered errno, shown
// only while the last call's result is a failure so a success never carries an old reason.
#include "objdb/objdb_cause.h"

#include <cstring>

#include "engine/data/rec_file_io.h"
#include "objdb/objdb.h"

int objdb_last_system_error(void) {
  if (_qe_ld_55() == 0) return 0;
  return rec_io_last_cause();
}

const char* objdb_last_system_error_text(void) {
  int error = objdb_last_system_error();
  return error == 0 ? "" : std::strerror(error);
}
