// The tool's side of the library: starting and ending it around one subcommand, checking that
// an object file is there before a call, the growing buffers that list calls need, and scratch
// files for text that comes from standard input or goes to standard output.
#pragma once

#include <cstddef>

#include "cli_args.h"

constexpr int CLI_VALUE_BYTES = 6144;      // a value or attribute name, with its terminator
constexpr int CLI_OBJFILE_NAME_MAX = 507;  // longest object-file name (base path)
constexpr int CLI_PATH_BYTES = 4096;
constexpr int CLI_PARENTS_OPENED = 6;  // parents opened read-only ahead (7 open at most)

// Starts the library (with region locking after the global --locking). 0, or CLI_EXIT_FAILED
// after a message.
int cli_library_start(const cli_args* args);
// Ends the library, closing every object file.
void cli_library_end(void);

// Checks that the five files of objfile exist: 0, or the result code the library gives for the
// first missing one (21 for ".d01" ... 25 for ".d05"). Too long a name gives 14.
int cli_objfile_missing(const char* objfile);
// 1 when any of the five files of objfile exists.
int cli_objfile_any_exists(const char* objfile);
// cli_objfile_missing, reported as "no object file OBJFILE" when not 0. 0 or CLI_EXIT_FAILED.
int cli_require_objfile(const char* command, const char* objfile);

// Closes objfile after a change: without compaction, unless the deleted records of a data file
// pass the library's share (objdb_close_auto); reports a failing close. 0 or CLI_EXIT_FAILED.
int cli_close_objfile(const char* command, const char* objfile);

// An argument naming an object file may name one of its five files ("inv.d01" for "inv"): when
// arg is such a file and no object file of that name exists, the suffix is cut off arg in
// place. Gives arg.
const char* cli_objfile_argument(const char* arg);

// 1 when another process holds one of the five files of objfile open (a lock on it), else 0.
int cli_objfile_held(const char* objfile);
// 1 when another process holds one of the five files of objfile open for writing, else 0.
int cli_objfile_written(const char* objfile);
// Reports "OBJFILE is in use by another process" when it is held; 0 or CLI_EXIT_FAILED.
int cli_refuse_held(const char* command, const char* objfile);

// The work name under which an object file is built before it goes in place (objfile's path
// with ".new-PID" appended) into out of size bytes. 0, or -1 when it does not fit.
int cli_work_objfile(const char* objfile, char* out, size_t size);
// The name under which the files of objfile are kept while another object file is put in its
// place (objfile's path with ".old-PID" appended) into out of size bytes. 0, or -1 when it does
// not fit.
int cli_kept_objfile(const char* objfile, char* out, size_t size);
// Puts the object file built under work in place of objfile as a whole: each file objfile has
// is first kept under the kept name (a second link, or a copy where the file system has no
// links), then work's five files are renamed over objfile's, ".d05" last. When one of those
// steps fails, the files renamed so far are put back from the kept ones (and the parts objfile
// did not have removed), so that objfile is all old or all new. At the end the kept files and
// every leftover file of work are removed. 0; -1 with errno set when a step failed and objfile
// is as it was; -2 with errno set when putting back failed as well: objfile may then be mixed,
// and its earlier files are left under the kept name (cli_kept_objfile).
int cli_put_in_place(const char* work, const char* objfile);
// Reports a cli_put_in_place of what (e.g. "the backup") in place of objfile that gave placed
// (-1 or -2), naming the kept files when objfile may be mixed. CLI_EXIT_FAILED.
int cli_report_not_in_place(const char* command, const char* what, const char* objfile,
                            int placed);
// Removes every file of the object file work: its five files and every file the library keeps
// beside them (names that start with work's file name and a dot). errno is left as it was.
void cli_remove_work(const char* work);

// A list call into a buffer of size bytes (the exports' out and size), run again with a buffer
// twice as large while it fails because the list does not fit. On success *out is a malloc'd
// list string that the caller frees; on failure *out is nullptr and the library's result stands.
typedef int (*cli_list_call)(void* context, char* out, int size);
int cli_grow_list(cli_list_call call, void* context, char** out);

// Prints a list string one element a line to standard output.
void cli_print_list(const char* list);

// A private scratch directory under TMPDIR (or /tmp): its path into dir. 0, or -1.
int cli_scratch_dir(char* dir, size_t size);
// Removes the files a scratch directory holds and the directory itself.
void cli_scratch_remove(const char* dir);

// Copies the file at path to stream (a FILE*); with skip_leading_newlines the newlines at its
// start are left out and a final newline is added when the text lacks one. 0, or -1.
int cli_print_file(const char* path, void* stream, int skip_leading_newlines);
// Copies standard input into the file at path. 0, or -1.
int cli_save_stdin(const char* path);
