// Opening an object file read-only, and registering its parent object files (cli_reading.h).
#include "cli_reading.h"

#include "cli_codes.h"
#include "cli_session.h"
#include "objdb/objdb.h"
#include "objdb/objdb_calls.h"

int cli_open_for_reading(const cli_args* a, const char* objfile) {
  if (cli_library_start(a) != 0) return CLI_EXIT_FAILED;
  int rc = cli_require_objfile(a->command->name, objfile);
  if (rc == 0 && !objdb_open_file_read_only(objfile))
    rc = cli_report_last(a->command->name, "cannot open the object file");
  if (rc != 0) cli_library_end();
  return rc;
}

int cli_register_parents(const char* command, const char* objfile, const char* const* parents,
                         int parent_count, const char* parent_list) {
  // Read-only here, so that the lookup does not open them for writing.
  for (int i = 0; i < parent_count && i < CLI_PARENTS_OPENED; ++i) objdb_open_file_read_only(parents[i]);
  if (!objdb_set_parents(objfile, parent_list))
    return cli_report_last(command, "cannot register the parents");
  return 0;
}
