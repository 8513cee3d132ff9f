// Opening an object file read-only for a subcommand that reads it, and registering the parent
// object files a lookup in it may go on to.
#pragma once

#include "cli_args.h"

// Starts the library and opens objfile read-only. 0, or CLI_EXIT_FAILED with the library ended.
int cli_open_for_reading(const cli_args* a, const char* objfile);

// Opens parents read-only, only as many as the table of open object files holds beside objfile
// (which must stay), then registers parent_list (the parents joined into a list) as objfile's
// parents. A parent that cannot be opened is left to the lookup, which counts it as a failed
// try. 0, or CLI_EXIT_FAILED after a message.
int cli_register_parents(const char* command, const char* objfile, const char* const* parents,
                         int parent_count, const char* parent_list);
