// Whole object files as JSON (export --json, import --json, show --json), and the export's
// report of values that the object text cannot hold. All of it reads and writes through the
// library's exports, object by object (cli_contents.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli_args.h"

// Writes the objects named (all when names is empty) of objfile as an interchange document to
// path ("-": standard output). The library is started and ended here. 0 or CLI_EXIT_FAILED.
int cli_export_json(const cli_args* a, const char* objfile, const char* path,
                    const std::vector<std::string>& names);

// Imports the interchange document at path (a private copy) into objfile: a new object file
// (replacing one only when replace), or with existing added to the objects objfile holds. The
// result is built under a work name and put in place only when every object was written, so a
// failure leaves objfile as it was. 0 or CLI_EXIT_FAILED.
int cli_import_json(const cli_args* a, const char* objfile, const char* path, int existing);

// After a text export of objfile (the objects named, or all): names on standard error every
// object and attribute whose value the object text cannot hold (it would come back otherwise
// from an import). The library must run; objfile is opened read-only. Gives the number named.
int cli_report_text_losses(const char* command, const char* objfile,
                           const std::vector<std::string>& names);

// Calls each for the objects named of objfile (all when names is empty, in the library's order),
// read whole one at a time into one cli_object that the next object overwrites; objfile is
// opened read-only. Memory holds one object and the names. 0, or CLI_EXIT_FAILED after a message
// (the objects before the one that could not be read have been passed to each).
int cli_each_object(const char* command, const char* objfile,
                    const std::vector<std::string>& names,
                    const std::function<void(const struct cli_object&)>& each);

// The objects named of objfile (all when names is empty), read whole; objfile is opened
// read-only. 0, or CLI_EXIT_FAILED after a message.
int cli_read_objects(const char* command, const char* objfile,
                     const std::vector<std::string>& names, std::vector<struct cli_object>* out);
