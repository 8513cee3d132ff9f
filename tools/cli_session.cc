// Library start and end, object-file presence, growing list buffers and scratch files.
#include "cli_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "objdb/objdb_codes.h"
#include "cli_codes.h"
#include "objdb/objdb.h"
#include "objdb/objdb_calls.h"
#include "objdb/objdb_close.h"
#include "objdb/objdb_names.h"
#include "objdb/util32.h"

namespace {

constexpr int LIST_FIRST_BYTES = 64 * 1024;
constexpr int LIST_LAST_BYTES = 256 * 1024 * 1024;  // the support library's largest block

bool file_exists(const char* path) {
  // stat follows symbolic links, so a link to a regular file counts; a directory or a path that
  // cannot be looked at does not.
  struct stat info;
  return ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

int cli_library_start(const cli_args* args) {
  int ok = args->locking ? objdb_start_shared() : objdb_start();
  // A start that returns success but leaves another result than OBJDB_OK counts as failed too. The
  // library is ended here, so a caller that gets CLI_EXIT_FAILED just returns.
  if (!ok || objdb_result() != OBJDB_OK) {
    cli_report_last(args->command->name, "cannot start the library");
    objdb_end();
    return CLI_EXIT_FAILED;
  }
  return 0;
}

void cli_library_end(void) { objdb_end(); }

int cli_objfile_missing(const char* objfile) {
  if (std::strlen(objfile) > CLI_OBJFILE_NAME_MAX) return OBJDB_TOO_LONG;
  // The 8 bytes beyond the longest name hold the ".d01" suffix and the terminator; the length
  // check above keeps longer names out.
  char path[CLI_OBJFILE_NAME_MAX + 8];
  for (int part = 1; part <= OBJDB_FILE_COUNT; ++part) {
    objdb_file_name(path, sizeof path, objfile, OBJDB_FILE_PART, part);
    // The codes of the five files follow each other: a missing part 3 gives OBJDB_FILE_D01 + 2.
    if (!file_exists(path)) return OBJDB_FILE_D01 + part - 1;
  }
  return 0;
}

int cli_objfile_any_exists(const char* objfile) {
  if (std::strlen(objfile) > CLI_OBJFILE_NAME_MAX) return 0;
  char path[CLI_OBJFILE_NAME_MAX + 8];
  for (int part = 1; part <= OBJDB_FILE_COUNT; ++part) {
    objdb_file_name(path, sizeof path, objfile, OBJDB_FILE_PART, part);
    if (file_exists(path)) return 1;
  }
  return 0;
}

int cli_require_objfile(const char* command, const char* objfile) {
  int code = cli_objfile_missing(objfile);
  if (code == 0) return 0;
  char what[CLI_OBJFILE_NAME_MAX + 64];
  // A name that is too long arrives here as well, with OBJDB_TOO_LONG, so the message cuts it to
  // what the buffer holds.
  std::snprintf(what, sizeof what, "no object file '%.*s'", CLI_OBJFILE_NAME_MAX, objfile);
  return cli_report_code(command, what, code, 0);
}

int cli_close_objfile(const char* command, const char* objfile) {
  if (objdb_close_auto(objfile)) return 0;
  char what[CLI_OBJFILE_NAME_MAX + 64];
  std::snprintf(what, sizeof what, "closing '%.*s' failed", CLI_OBJFILE_NAME_MAX, objfile);
  return cli_report_last(command, what);
}

int cli_grow_list(cli_list_call call, void* context, char** out) {
  *out = nullptr;
  for (int size = LIST_FIRST_BYTES;; size *= 2) {
    char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
    if (buffer == nullptr) return 0;
    // A call that succeeds without writing anything then yields an empty list, not stray memory.
    buffer[0] = '\0';
    if (call(context, buffer, size)) {
      *out = buffer;
      return 1;
    }
    std::free(buffer);
    // Another failure than a full buffer would not go away with more room. Sizes double from 64
    // KiB, and the try with 128 MiB is the last.
    if (objdb_result() != OBJDB_TOO_LONG || size >= LIST_LAST_BYTES / 2) return 0;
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
  // A path cut short would lose part of the XXXXXX that mkdtemp needs and fills in, in place, with
  // the directory's real name.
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
      // unlink does not remove directories, so a scratch directory with a subdirectory stays: the
      // rmdir at the end then fails silently.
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
  // Starting as if a newline had been written, a file that is empty or holds nothing but newlines
  // gets no extra newline at the end.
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
    // After a failed write the loop still reads standard input to its end, so the program piping
    // into it is not cut off; the failure shows in the return value.
    if (std::fwrite(chunk, 1, n, out) != n) ok = false;
  }
  if (std::ferror(stdin)) ok = false;
  // Buffered bytes may be written as late as here, so a full disk can first show in fclose.
  if (std::fclose(out) != 0) ok = false;
  return ok ? 0 : -1;
}

const char* cli_objfile_argument(const char* arg) {
  size_t length = std::strlen(arg);
  // At least one character must stand before the four of the suffix: ".d01" alone is left as it
  // is.
  if (length < 5 || length >= CLI_PATH_BYTES) return arg;
  const char* suffix = arg + length - 4;
  if (suffix[0] != '.' || suffix[1] != 'd' || suffix[2] != '0' || suffix[3] < '1' ||
      suffix[3] > '5')
    return arg;
  char own[CLI_PATH_BYTES + 8];
  // For "inv.d01" this is "inv.d01.d01". If that file exists, arg is itself the name of an object
  // file and keeps its suffix.
  objdb_file_name(own, sizeof own, arg, OBJDB_FILE_PART, 1);
  if (!file_exists(arg) || file_exists(own)) return arg;
  const_cast<char*>(arg)[length - 4] = '\0';  // an argv string, the tool's own to change
  return arg;
}

namespace {

// 1 when another open of one of the five files of objfile holds a lock that a lock of type
// (F_WRLCK: any lock; F_RDLCK: a write lock) would meet.
int held_against(const char* objfile, short type) {
  for (int part = 1; part <= OBJDB_FILE_COUNT; ++part) {
    char path[CLI_PATH_BYTES];
    objdb_file_name(path, sizeof path, objfile, OBJDB_FILE_PART, part);
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    // A part that cannot be opened counts as not held, and so does a probe that fails below.
    if (fd < 0) continue;
    // The zeroed l_pid is required by the open file description lock commands. Start 0 with length
    // 0 covers the whole file, however long it grows.
    struct flock probe = {};
    probe.l_type = type;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;
    int rc = ::fcntl(fd, F_OFD_GETLK, &probe);
    ::close(fd);
    // F_OFD_GETLK sets no lock: it overwrites probe with a lock that stands in the way, or sets
    // l_type to F_UNLCK when there is none.
    if (rc == 0 && probe.l_type != F_UNLCK) return 1;
  }
  return 0;
}

}  // namespace

int cli_objfile_held(const char* objfile) { return held_against(objfile, F_WRLCK); }

int cli_objfile_written(const char* objfile) { return held_against(objfile, F_RDLCK); }

int cli_refuse_held(const char* command, const char* objfile) {
  if (!cli_objfile_held(objfile)) return 0;
  char what[CLI_OBJFILE_NAME_MAX + 64];
  std::snprintf(what, sizeof what, "'%.*s' is in use by another process", CLI_OBJFILE_NAME_MAX,
                objfile);
  return cli_report_code(command, what, OBJDB_FILE_D05, 0);
}

namespace {

// objfile's name with .<tag>-<process id> added, into out; -1 when it does not fit.
int tagged_objfile(const char* objfile, const char* tag, char* out, size_t size) {
  int n = std::snprintf(out, size, "%s.%s-%ld", objfile, tag, static_cast<long>(::getpid()));
  // The result must be a valid object-file name itself, hence the second limit besides the
  // buffer's size. With process id 4242, "inv" and tag "new" give "inv.new-4242".
  if (n < 0 || static_cast<size_t>(n) >= size || n > CLI_OBJFILE_NAME_MAX) return -1;
  return 0;
}

}  // namespace

int cli_work_objfile(const char* objfile, char* out, size_t size) {
  return tagged_objfile(objfile, "new", out, size);
}

int cli_kept_objfile(const char* objfile, char* out, size_t size) {
  return tagged_objfile(objfile, "old", out, size);
}

namespace {

// A second name for the file at path: a hard link, or where the file system has none, a copy.
// 0, or -1 with errno set.
int keep_file(const char* path, const char* kept) {
  // The link keeps the old data reachable when a later rename replaces path's own directory entry.
  if (::link(path, kept) == 0) return 0;
  // These errors say that a link cannot be made here, so a copy may still work. Others, such as a
  // kept name that already exists, are real failures.
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV && errno != EMLINK) return -1;
  if (compiler_copy_file(path, kept) == UTIL32_COPY_DONE) return 0;
  // The caller reports the cause from errno, so a failed copy must not leave it at 0.
  if (errno == 0) errno = EIO;
  return -1;
}

// Puts back parts 1 to count - 1 of objfile, renamed over by put_in_place: the kept file where
// objfile had the part, else the new part removed. 0, or -1 when one could not be put back.
int put_back(const char* objfile, const char* kept_base, const bool* had, int count) {
  int rc = 0;
  // count is the part whose rename failed, so it is still in place: a failure at part 4 puts back
  // 3, 2 and 1. One that fails does not stop the rest.
  for (int part = count - 1; part >= 1; --part) {
    char kept[CLI_PATH_BYTES];
    char to[CLI_PATH_BYTES];
    objdb_file_name(kept, sizeof kept, kept_base, OBJDB_FILE_PART, part);
    objdb_file_name(to, sizeof to, objfile, OBJDB_FILE_PART, part);
    if (had[part] ? ::rename(kept, to) != 0 : ::unlink(to) != 0) rc = -1;
  }
  return rc;
}

}  // namespace

int cli_put_in_place(const char* work, const char* objfile) {
  char kept_base[CLI_PATH_BYTES];
  if (cli_kept_objfile(objfile, kept_base, sizeof kept_base) != 0) {
    errno = ENAMETOOLONG;
    return -1;
  }
  // Leftovers under the kept name, say from an earlier process with the same id, would make link
  // fail.
  cli_remove_work(kept_base);
  // Indexed by part number from 1; put_back reads it to choose between renaming a kept file back
  // and removing a new one.
  bool had[OBJDB_FILE_COUNT + 1] = {};
  for (int part = 1; part <= OBJDB_FILE_COUNT; ++part) {
    char path[CLI_PATH_BYTES];
    char kept[CLI_PATH_BYTES];
    objdb_file_name(path, sizeof path, objfile, OBJDB_FILE_PART, part);
    objdb_file_name(kept, sizeof kept, kept_base, OBJDB_FILE_PART, part);
    struct stat info;
    // Only a part that is not there may go unkept: one that cannot be looked at might be there.
    if (::lstat(path, &info) != 0 && errno == ENOENT) continue;
    // None of objfile's files has been replaced yet, so removing the kept names is enough to undo.
    if (keep_file(path, kept) != 0) {
      cli_remove_work(kept_base);
      return -1;
    }
    had[part] = true;
  }
  // Renaming starts after each existing part has been kept, since put_back relies on that. Work
  // names lie in objfile's directory, so these renames stay within one file system.
  for (int part = 1; part <= OBJDB_FILE_COUNT; ++part) {
    char from[CLI_PATH_BYTES];
    char to[CLI_PATH_BYTES];
    objdb_file_name(from, sizeof from, work, OBJDB_FILE_PART, part);
    objdb_file_name(to, sizeof to, objfile, OBJDB_FILE_PART, part);
    if (::rename(from, to) == 0) continue;
    int saved = errno;
    // The kept files are not removed on this path: they may be the last copy of the old data.
    if (put_back(objfile, kept_base, had, part) != 0) {
      errno = saved;
      return -2;
    }
    cli_remove_work(kept_base);
    errno = saved;
    return -1;
  }
  cli_remove_work(kept_base);
  // The five parts have moved by now; this takes what else the library left beside them.
  cli_remove_work(work);
  return 0;
}

int cli_report_not_in_place(const char* command, const char* what, const char* objfile,
                            int placed) {
  // Read first, before another call can change errno. Call this right after cli_put_in_place and
  // in the same process, because the kept name below is formed again from the process id.
  const char* cause = std::strerror(errno);
  if (placed != -2)
    return cli_report(command, "cannot put %s in place of '%.500s': %s; it is as it was", what,
                      objfile, cause);
  char kept[CLI_PATH_BYTES];
  if (cli_kept_objfile(objfile, kept, sizeof kept) != 0) kept[0] = '\0';
  return cli_report(command,
                    "cannot put %s in place of '%.500s': %s, nor put its earlier files back: "
                    "the files not put back are kept as '%.500s.d01'-'.d05'",
                    what, objfile, cause, kept);
}

// Matches by name prefix, so pass a work or kept name: a plain "inv" would also take
// "inv.old-42.d01" and the object file itself.
void cli_remove_work(const char* work) {
  char dir[CLI_PATH_BYTES];
  std::snprintf(dir, sizeof dir, "%s", work);
  char* slash = std::strrchr(dir, '/');
  const char* name = work;
  if (slash != nullptr) {
    name = work + (slash - dir) + 1;
    // For a file in the root directory the slash is the directory and must stay; otherwise
    // "/data/inv.new-7" splits into "/data" and "inv.new-7".
    if (slash == dir) {
      slash[1] = '\0';
    } else {
      *slash = '\0';
    }
  } else {
    std::snprintf(dir, sizeof dir, ".");
  }
  size_t name_length = std::strlen(name);
  // A clean-up after a failure: the caller's errno stays what the failure set.
  const int saved = errno;
  DIR* d = ::opendir(dir);
  if (d == nullptr) {
    errno = saved;
    return;
  }
  while (dirent* entry = ::readdir(d)) {
    // The dot after the name keeps other processes' files out: "inv.new-42" matches
    // "inv.new-42.d01" but not "inv.new-421.d01".
    if (std::strncmp(entry->d_name, name, name_length) != 0 || entry->d_name[name_length] != '.')
      continue;
    char path[CLI_PATH_BYTES * 2];
    std::snprintf(path, sizeof path, "%s/%s", dir, entry->d_name);
    ::unlink(path);
  }
  ::closedir(d);
  errno = saved;
}
