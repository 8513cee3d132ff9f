// The subcommands of the objdb tool, one description each (cli_args.h), grouped by concern into
// the files cli_commands_files.cc (whole object files: create, import, export, show, backup,
// copy, rm, reorg, restore), cli_commands_objects.cc (new, set, del, get),
// cli_commands_lists.cc (ls, find, types), cli_commands_graph.cc (graph) and cli_check.cc
// (check).
#pragma once

#include "cli_args.h"

extern const cli_command cli_command_create;
extern const cli_command cli_command_import;
extern const cli_command cli_command_export;
extern const cli_command cli_command_show;
extern const cli_command cli_command_backup;
extern const cli_command cli_command_copy;
extern const cli_command cli_command_rm;
extern const cli_command cli_command_reorg;
extern const cli_command cli_command_new;
extern const cli_command cli_command_set;
extern const cli_command cli_command_del;
extern const cli_command cli_command_get;
extern const cli_command cli_command_ls;
extern const cli_command cli_command_find;
extern const cli_command cli_command_types;
extern const cli_command cli_command_check;
extern const cli_command cli_command_restore;
extern const cli_command cli_command_graph;

// Joins texts with newlines into a list string in out of size bytes. 0, or -1 when it does not
// fit.
int cli_join_list(const char* const* texts, int count, char* out, size_t size);
