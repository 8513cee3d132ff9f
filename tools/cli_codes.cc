// The tool's reports of failed library calls, with the library's words for its codes.
#include "cli_codes.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cli_args.h"
#include "cli_session.h"
#include "objdb/objdb.h"
#include "objdb/objdb_calls.h"
#include "objdb/objdb_codes.h"
#include "objdb/objdb_names.h"

namespace {

// Holds the longest cause: the words around the directory that cannot be written take 53 bytes,
// its path is cut to 600, and the end byte makes 654.
constexpr int CAUSE_BYTES = 700;

// The codes that a file the system refused can be behind: header, closes, the five files, text
// and report files, copies, rebuilds, and a held object file.
bool file_code(int code) {
  // The ranges rest on the numeric order of the codes, so a code added between two bounds counts
  // as a file code too.
  return (code >= OBJDB_HEADER_WRITE && code <= OBJDB_REPORT_CREATE) ||
         code == OBJDB_OUTPUT_CREATE || (code >= OBJDB_COPY_CREATE && code <= OBJDB_REBUILD_D02) ||
         code == OBJDB_BUSY;
}

}  // namespace

// Only the pointer is kept, so the string must outlive every report.
const char* cli_cause_objfile = nullptr;

// The first cause that fits wins, and out is left unwritten when the result is 0.
int cli_file_cause(const char* objfile, char* out, size_t size) {
  char dir[4096];
  std::snprintf(dir, sizeof dir, "%s", objfile);
  char* slash = std::strrchr(dir, '/');
  // A bare name such as "x" lies in the current directory, and "data/x" gives "data".
  if (slash == nullptr) {
    std::snprintf(dir, sizeof dir, ".");
  } else if (slash == dir) {
    // For "/x" the slash itself stays, as cutting there would leave an empty path instead of "/".
    slash[1] = '\0';
  } else {
    *slash = '\0';
  }
  struct stat info;
  if (::stat(dir, &info) != 0 || !S_ISDIR(info.st_mode)) {
    std::snprintf(out, size, "the directory '%.600s' does not exist", dir);
    return 1;
  }
  if (cli_objfile_held(objfile)) {
    std::snprintf(out, size, "another process holds the object file (busy)");
    return 1;
  }
  // Making or renaming a file in a directory takes both write and search permission.
  if (::access(dir, W_OK | X_OK) != 0) {
    std::snprintf(out, size, "permission denied: the directory '%.600s' cannot be written", dir);
    return 1;
  }
  for (int part = 1; part <= OBJDB_FILE_COUNT; ++part) {
    char path[4200];
    objdb_file_name(path, sizeof path, objfile, OBJDB_FILE_PART, part);
    // A part that does not exist is passed over; only one that is there and refuses reading or
    // writing is a cause.
    if (::stat(path, &info) == 0 && ::access(path, R_OK | W_OK) != 0) {
      std::snprintf(out, size, "permission denied on '%.600s'", path);
      return 1;
    }
  }
  struct statvfs space;
  // f_bavail counts the blocks open to unprivileged users, so it can be 0 while root still has
  // some.
  if (::statvfs(dir, &space) == 0 && space.f_bavail == 0) {
    std::snprintf(out, size, "no space left on the file system of '%.600s'", dir);
    return 1;
  }
  return 0;
}

const char* cli_engine_code_meaning(int code) { return objdb_engine_code_meaning(code); }

const char* cli_engine_code_text(int code, char* out, unsigned size) {
  const char* meaning = cli_engine_code_meaning(code);
  if (meaning != nullptr) {
    std::snprintf(out, size, "engine code %d: %s", code, meaning);
  } else {
    std::snprintf(out, size, "engine code %d", code);
  }
  return out;
}

const char* cli_code_meaning(int code) { return objdb_code_meaning(code); }

int cli_report_code(const char* command, const char* what, int code, int engine_code) {
  char text[64];
  obj_err_get_error_text(code, text);
  std::fprintf(stderr, "objdb %s: %s: result %d (%s) [%s]", command, what, code,
               cli_code_meaning(code), text);
  if (engine_code != 0) {
    const char* meaning = cli_engine_code_meaning(engine_code);
    std::fprintf(stderr, ", engine code %d", engine_code);
    if (meaning != nullptr) std::fprintf(stderr, " (%s)", meaning);
  }
  // A code about the files gets what the system shows of its cause.
  char cause[CAUSE_BYTES];
  // The && order keeps the file system checks to file codes, and cause is printed only once it is
  // filled.
  if (file_code(code) && cli_cause_objfile != nullptr &&
      cli_file_cause(cli_cause_objfile, cause, sizeof cause))
    std::fprintf(stderr, "; cause: %s", cause);
  std::fprintf(stderr, "\n");
  return CLI_EXIT_FAILED;
}

// Call this before another library call can replace the codes; the subcommands do so ahead of
// cli_library_end.
int cli_report_last(const char* command, const char* what) {
  return cli_report_code(command, what, objdb_result(), objdb_engine_result());
}

int cli_report(const char* command, const char* format, ...) {
  va_list list;
  va_start(list, format);
  cli_print_message(command, format, list);
  va_end(list);
  std::fprintf(stderr, "\n");
  return CLI_EXIT_FAILED;
}

int cli_quiet = 0;

// Adds no newline, unlike cli_report, so the format must bring its own.
void cli_say(const char* format, ...) {
  if (cli_quiet) return;
  va_list list;
  va_start(list, format);
  std::vprintf(format, list);
  va_end(list);
}
