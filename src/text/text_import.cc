// Ops 15 and 16: the steps around the reader. Opening the text (base path, comment blanking
// into the work file, the report, the work file for reading), the object file's create or open,
// the reading with its two 6144-byte work areas, and the closes; op 16 besides keeps a snapshot
// of the five files of the object file and puts it back on every failure.
#include "text/text_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "engine/data/rec_write_behind.h"
#include "objdb/rec_index.h"
#include "objstore/obj_codes.h"
#include "objstore/obj_ids.h"
#include "objstore/obj_rebuild.h"
#include "objstore/objfile_desc.h"
#include "objstore/objfile_replace.h"
#include "objstore/objfile_set.h"
#include "text/text_comments.h"
#include "text/text_format.h"
#include "text/text_reader.h"
#include "util32.h"

namespace {

// path = base + suffix: false when it does not fit a path field.
bool join(char* path, const char* base, const char* suffix) {
  const int n = std::snprintf(path, OBJ_PATH_BYTES, "%s%s", base, suffix);
  return n >= 0 && n < OBJ_PATH_BYTES;
}

// True when a and b name one file: the same text, or the same file on disk (a link to it).
bool same_file(const char* a, const char* b) {
  if (std::strcmp(a, b) == 0) return true;
  struct stat one, two;
  if (::stat(a, &one) != 0 || ::stat(b, &two) != 0) return false;
  return one.st_dev == two.st_dev && one.st_ino == two.st_ino;
}

// A side file of the text (base + suffix) into path; when that would be the text itself (a text
// named like its side file, "notes.p0"), the whole text path + suffix instead ("notes.p0.p0"),
// which cannot be the text. false when it does not fit a path field.
bool side_path(char* path, const char* base, const char* text_path, const char* suffix) {
  if (!join(path, base, suffix)) return false;
  if (!same_file(path, text_path)) return true;
  return join(path, text_path, suffix) && !same_file(path, text_path);
}

// source_path, work_path and error_path from the text's path: 0, or OBJ_R_TOO_LONG.
int form_paths(obj_request* request, const char* text_path) {
  char base[OBJ_PATH_BYTES];
  if (std::strlen(text_path) >= sizeof base) return OBJ_R_TOO_LONG;
  std::memcpy(base, text_path, std::strlen(text_path) + 1);
  char* dot = std::strrchr(base, '.');
  const char* slash = std::strrchr(base, '/');
  if (dot != nullptr && (slash == nullptr || dot > slash)) *dot = '\0';
  if (!side_path(request->work_path, base, text_path, TEXT_WORK_SUFFIX) ||
      !side_path(request->error_path, base, text_path, TEXT_REPORT_SUFFIX))
    return OBJ_R_TOO_LONG;
  std::memcpy(request->source_path, text_path, std::strlen(text_path) + 1);
  return OBJ_OK;
}

// Creates the side file at path anew for writing: what is there (a leftover of an earlier
// import, or a symbolic link planted in its place) is removed first, and the create is
// exclusive, so nothing is ever written through a link or into a file opened by name before.
// The stream, or null.
FILE* create_side_file(const char* path) {
  ::unlink(path);
  int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) ::close(fd);
  return file;
}

void close_file(FILE** file) {
  if (*file != nullptr) std::fclose(*file);
  *file = nullptr;
}

// The reader state of a new import.
void reset_reader(obj_request* request) {
  request->in_list_value = 0;
  request->read_error = 0;
  request->line_number = 0;
  request->line[0] = '\0';
}

// Forms the paths, blanks the comments of the text into the work file, creates the report and
// opens the work file for reading: 0 with error_file and text_file open, or OBJ_R_TOO_LONG,
// OBJ_R_TEXT_OPEN, OBJ_R_REPORT_CREATE with neither open (and no work file left).
int open_text(obj_request* request, const char* text_path) {
  int rc = form_paths(request, text_path);
  if (rc != OBJ_OK) return rc;
  FILE* source = std::fopen(request->source_path, "rb");
  if (source == nullptr) return OBJ_R_TEXT_OPEN;
  FILE* work = create_side_file(request->work_path);
  bool work_written = work != nullptr && obj_blank_comments(source, work) == 0;
  if (work != nullptr && std::fclose(work) != 0) work_written = false;
  std::fclose(source);
  request->error_file = create_side_file(request->error_path);
  if (request->error_file == nullptr) {
    std::remove(request->work_path);
    return OBJ_R_REPORT_CREATE;
  }
  request->text_file = work_written ? std::fopen(request->work_path, "rb") : nullptr;
  if (request->text_file == nullptr) {
    close_file(&request->error_file);
    std::remove(request->work_path);
    return OBJ_R_TEXT_OPEN;
  }
  return OBJ_OK;
}

// Reads the text with value_work and name_work allocated for the reading and released after
// it: the reader's code, or OBJ_R_TEXT_OPEN when a work area cannot be allocated (the report is
// closed).
int read_with_work_areas(obj_request* request, bool new_file) {
  request->value_work =
      static_cast<char*>(qe_falloc(OBJ_TEXT_BYTES, &request->value_work_handle));
  request->name_work = static_cast<char*>(qe_falloc(OBJ_TEXT_BYTES, &request->name_work_handle));
  int rc = OBJ_R_TEXT_OPEN;
  if (request->value_work != nullptr && request->name_work != nullptr) {
    request->value_work[0] = '\0';
    request->name_work[0] = '\0';
    rc = obj_read_text(request, new_file);
  } else {
    close_file(&request->error_file);
  }
  if (request->value_work != nullptr) qe_ffree(request->value_work_handle);
  if (request->name_work != nullptr) qe_ffree(request->name_work_handle);
  request->value_work = nullptr;
  request->name_work = nullptr;
  request->value_work_handle = 0;
  request->name_work_handle = 0;
  return rc;
}

// The records of a new object file's two data files are held in memory and written in large
// writes while the text is read: the files are not in place until the import succeeds (a
// failure removes them, a kill leaves them to the repair at the next open).
// The counters of ".d05" are held with them and written at each write-out.
void hold_record_writes(obj_request* request) {
  rec_hold_record_writes(request->objfile->obj_file_no, true, request->session);
  rec_hold_record_writes(request->objfile->attr_file_no, true, request->session);
  request->objfile->counters_held = 1;
}

// The code a failed record write of the data files gives: objects first, then attributes.
int held_write_code(int objects, int attributes) {
  if (objects != 0) return OBJ_R_OBJECT_CREATE;
  if (attributes != 0) return OBJ_R_ATTRIBUTE_WRITE;
  return OBJ_OK;
}

// Writes what both data files hold and ends the holds: 0, or the code a failed record write
// of the file gives (OBJ_R_OBJECT_CREATE for ".d01", OBJ_R_ATTRIBUTE_WRITE for ".d02").
// The held counters are written last, after the records that use their ids.
int release_record_writes(obj_request* request) {
  const int objects = rec_hold_record_writes(request->objfile->obj_file_no, false, request->session);
  const int attributes =
      rec_hold_record_writes(request->objfile->attr_file_no, false, request->session);
  const int counters = obj_save_held_counters(request->objfile);
  request->objfile->counters_held = 0;
  const int rc = held_write_code(objects, attributes);
  return rc != OBJ_OK ? rc : counters;
}

}  // namespace

int obj_write_held_records(obj_request* request) {
  const int objects = rec_write_held_records(request->objfile->obj_file_no, request->session);
  const int attributes = rec_write_held_records(request->objfile->attr_file_no, request->session);
  const int rc = held_write_code(objects, attributes);
  return rc != OBJ_OK ? rc : obj_save_held_counters(request->objfile);
}

bool obj_import_holds_records(obj_request* request) {
  const objfile_desc* f = request->objfile;
  return rec_record_writes_holdable(f->obj_file_no, request->session) == 1 &&
         rec_record_writes_holdable(f->attr_file_no, request->session) == 1;
}

int obj_drop_owner_key(obj_request* request) {
  objfile_desc* f = request->objfile;
  if (f->change_state != OBJFILE_REWRITTEN || !obj_import_holds_records(request)) return 0;
  return rec_close_index_file(f->attr_file_no, f->attr_index_no, request->session) == 0 ? 1 : 0;
}

int obj_build_owner_key(obj_request* request) {
  objfile_desc* f = request->objfile;
  char path[OBJFILE_PATH_BYTES];
  if (objfile_part_path(f->name, 4, path) != 0) return OBJ_R_TOO_LONG;
  int32_t handle = 0;
  void* buffer = qe_falloc(OBJ_REBUILD_BUFFER_BYTES, &handle);
  if (buffer == nullptr) return OBJ_R_ATTRIBUTE_WRITE;
  ::unlink(path);  // the index file left when the key was dropped
  const int rc =
      obj_build_index(request, f->attr_file_no, path, OBJ_REBUILD_ATTRIBUTES, buffer);
  qe_ffree(handle);
  if (rc != 0) return OBJ_R_ATTRIBUTE_WRITE;
  f->attr_index_no = request->engine_result;
  return OBJ_OK;
}

namespace {

// Closes the work file after a good reading: 0, or OBJ_R_TEXT_CLOSE.
int close_work_file(obj_request* request) {
  const int rc = std::fclose(request->text_file);
  request->text_file = nullptr;
  return rc == 0 ? OBJ_OK : OBJ_R_TEXT_CLOSE;
}

}  // namespace

int obj_op_import_new(obj_request* request) {
  char text_path[OBJFILE_PATH_BYTES];
  std::memcpy(text_path, request->objfile->text_path, sizeof text_path);
  text_path[sizeof text_path - 1] = '\0';
  reset_reader(request);
  int rc = open_text(request, text_path);
  if (rc != OBJ_OK) return rc;
  rc = objfile_set_create(request);
  if (rc != OBJ_OK) {
    close_file(&request->text_file);
    close_file(&request->error_file);
    std::remove(request->work_path);
    return rc;
  }
  hold_record_writes(request);
  rc = read_with_work_areas(request, true);
  const int released = release_record_writes(request);
  if (rc == OBJ_OK) rc = released;
  if (rc != OBJ_OK) {
    close_file(&request->text_file);
    objfile_set_close_rebuild(request);
    std::remove(request->work_path);
    return rc;
  }
  rc = objfile_set_close_rebuild(request);
  if (rc != OBJ_OK) {
    close_file(&request->text_file);
    return rc;
  }
  rc = close_work_file(request);
  if (rc != OBJ_OK) return rc;
  std::remove(request->work_path);
  return OBJ_OK;
}

int obj_op_import_existing(obj_request* request) {
  char name[OBJFILE_NAME_BYTES];
  char text_path[OBJFILE_PATH_BYTES];
  std::memcpy(name, request->objfile->name, sizeof name);
  std::memcpy(text_path, request->objfile->text_path, sizeof text_path);
  name[sizeof name - 1] = '\0';
  text_path[sizeof text_path - 1] = '\0';
  reset_reader(request);

  // Copies taken while another process writes the object file could be restored over its work.
  char header_path[OBJFILE_PATH_BYTES];
  if (objfile_part_path(name, 5, header_path) != 0) return OBJ_R_TOO_LONG;
  if (objfile_writer_elsewhere(header_path)) return OBJ_R_FILE_D05;
  // The snapshot is taken while the object file is open for writing, under its writer lock, and
  // after the open has finished whatever an earlier process left half done.
  int rc = objfile_set_open(request);
  if (rc != OBJ_OK) return rc;
  rc = objfile_snapshot_take(name);
  if (rc != OBJ_OK) {
    objfile_set_close(request);
    return rc;
  }
  rc = open_text(request, text_path);
  if (rc != OBJ_OK) {
    objfile_set_close_rebuild(request);
    objfile_snapshot_restore(name);
    return rc;
  }
  rc = read_with_work_areas(request, false);
  if (rc != OBJ_OK) {
    close_file(&request->text_file);
    objfile_set_close_rebuild(request);
    objfile_snapshot_restore(name);
    std::remove(request->work_path);
    return rc;
  }
  rc = objfile_set_close_rebuild(request);
  if (rc != OBJ_OK) {
    close_file(&request->text_file);
    objfile_snapshot_restore(name);
    return rc;
  }
  rc = close_work_file(request);
  if (rc != OBJ_OK) {
    objfile_snapshot_restore(name);
    return rc;
  }
  std::remove(request->work_path);
  objfile_snapshot_drop(name);
  return OBJ_OK;
}
