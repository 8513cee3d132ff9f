// Library start and end, object-file presence, growing list buffers and scratch files.
#include "cli_session.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../src/objstore/obj_codes.h"
#include "cli_codes.h"
#include "objdb/objdb.h"

namespace {

constexpr int LIST_FIRST_BYTES = 64 * 1024;
constexpr int LIST_LAST_BYTES = 256 * 1024 * 1024;  // the support library's largest block

bool file_exists(const char* path) {
  struct stat info;
  return ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

int cli_library_start(const cli_args* args) {
  int ok = args->locking ? _qe_ld_52() : _qe_ld_3();
  if (!ok || _qe_ld_55() != OBJ_OK) {
    cli_report_last(args->command->name, "cannot start the library");
    _qe_ld_4();
    return CLI_EXIT_FAILED;
  }
  return 0;
}

void cli_library_end(void) { _qe_ld_4(); }

int cli_objfile_missing(const char* objfile) {
  if (std::strlen(objfile) > CLI_OBJFILE_NAME_MAX) return OBJ_R_TOO_LONG;
  char path[CLI_OBJFILE_NAME_MAX + 8];
  for (int part = 1; part <= 5; ++part) {
    std::snprintf(path, sizeof path, "%s.d0%d", objfile, part);
    if (!file_exists(path)) return OBJ_R_FILE_D01 + part - 1;
  }
  return 0;
}

int cli_objfile_any_exists(const char* objfile) {
  if (std::strlen(objfile) > CLI_OBJFILE_NAME_MAX) return 0;
  char path[CLI_OBJFILE_NAME_MAX + 8];
  for (int part = 1; part <= 5; ++part) {
    std::snprintf(path, sizeof path, "%s.d0%d", objfile, part);
    if (file_exists(path)) return 1;
  }
  return 0;
}

int cli_require_objfile(const char* command, const char* objfile) {
  int code = cli_objfile_missing(objfile);
  if (code == 0) return 0;
  char what[CLI_OBJFILE_NAME_MAX + 64];
  std::snprintf(what, sizeof what, "no object file '%.*s'", CLI_OBJFILE_NAME_MAX, objfile);
  return cli_report_code(command, what, code, 0);
}

int cli_close_objfile(const char* command, const char* objfile) {
  if (_qe_ld_34(objfile)) return 0;
  char what[CLI_OBJFILE_NAME_MAX + 64];
  std::snprintf(what, sizeof what, "closing '%.*s' failed", CLI_OBJFILE_NAME_MAX, objfile);
  return cli_report_last(command, what);
}

int cli_grow_list(cli_list_call call, void* context, char** out) {
  *out = nullptr;
  for (int size = LIST_FIRST_BYTES;; size *= 2) {
    char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
    if (buffer == nullptr) return 0;
    buffer[0] = '\0';
    if (call(context, buffer, size)) {
      *out = buffer;
      return 1;
    }
    std::free(buffer);
    if (_qe_ld_55() != OBJ_R_TOO_LONG || size >= LIST_LAST_BYTES / 2) return 0;
  }
}

void cli_print_list(const char* list) {
  if (list[0] == '\0') return;
  std::fputs(list, stdout);
  if (list[std::strlen(list) - 1] != '\n') std::fputc('\n', stdout);
}

int cli_scratch_dir(char* dir, size_t size) {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp == nullptr || tmp[0] == '\0') tmp = "/tmp";
  int n = std::snprintf(dir, size, "%s/objdb-XXXXXX", tmp);
  if (n < 0 || static_cast<size_t>(n) >= size) return -1;
  return ::mkdtemp(dir) != nullptr ? 0 : -1;
}

void cli_scratch_remove(const char* dir) {
  DIR* d = ::opendir(dir);
  if (d != nullptr) {
    while (dirent* entry = ::readdir(d)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      char path[CLI_PATH_BYTES];
      int n = std::snprintf(path, sizeof path, "%s/%s", dir, entry->d_name);
      if (n > 0 && static_cast<size_t>(n) < sizeof path) ::unlink(path);
    }
    ::closedir(d);
  }
  ::rmdir(dir);
}

int cli_print_file(const char* path, void* stream, int skip_leading_newlines) {
  FILE* out = static_cast<FILE*>(stream);
  FILE* in = std::fopen(path, "rb");
  if (in == nullptr) return -1;
  int c;
  int last = '\n';
  bool leading = skip_leading_newlines != 0;
  while ((c = std::fgetc(in)) != EOF) {
    if (leading && c == '\n') continue;
    leading = false;
    std::fputc(c, out);
    last = c;
  }
  std::fclose(in);
  if (skip_leading_newlines && last != '\n') std::fputc('\n', out);
  return 0;
}

int cli_save_stdin(const char* path) {
  FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return -1;
  char chunk[8192];
  size_t n;
  bool ok = true;
  while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) {
    if (std::fwrite(chunk, 1, n, out) != n) ok = false;
  }
  if (std::ferror(stdin)) ok = false;
  if (std::fclose(out) != 0) ok = false;
  return ok ? 0 : -1;
}
