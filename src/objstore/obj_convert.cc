// Conversion of object files of the earlier version: the text transform, the copy of the live
// records of a data file in key order, the index build of a data file, the conversion of the
// four engine files from their copies and the version rewrite in ".d05" that ends it. A failed
// conversion copies the four engine files back from their copies.
//
// Texts are turned in place inside the record's work area: the transform keeps every length, so
// a record keeps its layout and its length, and no buffer is needed beside the work areas.
// Records read from a source file are outside input: they are read with the capacity of their
// work area into a cleared work area and checked before any field is used. The files of the
// conversion are opened for writing whatever the mode of the open that started it.
#include "objstore/obj_convert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/data/rec_codes.h"
#include "engine/data/rec_engine_files.h"
#include "engine/index/rec_index_codes.h"
#include "objdb/rec_data.h"
#include "objdb/rec_index.h"
#include "objstore/obj_codes.h"
#include "objstore/obj_record_format.h"
#include "objstore/objfile_header_format.h"
#include "objstore/objfile_keys.h"
#include "objstore/objfile_names.h"
#include "objstore/objfile_set.h"
#include "qelista.h"
#include "util32.h"

namespace {

constexpr char NEWLINE = '\n';

// One positioned key per index file.
constexpr char POSITIONED_FLAGS[] = "y";

// The paths of one object file: its five files and their conversion copies, index 1-5.
struct convert_paths {
  char data[OBJFILE_PART_COUNT + 1][OBJFILE_PATH_BYTES];
  char copy[OBJFILE_PART_COUNT + 1][OBJFILE_PATH_BYTES];
  // Present while a conversion is under way: its copies are then the object file's only
  // intact data, kept for the next open to convert from. Copies without it are leftovers of
  // a finished conversion (or of other work) and are made anew.
  char marker[OBJFILE_PATH_BYTES];
};

// 0, or OBJ_R_TOO_LONG when the name is too long for a path.
int form_paths(const char* name, convert_paths* paths) {
  for (int part = 1; part <= OBJFILE_PART_COUNT; ++part) {
    if (objfile_part_path(name, part, paths->data[part]) != 0 ||
        objfile_name(paths->copy[part], OBJFILE_PATH_BYTES, name, OBJFILE_NAME_SOURCE_COPY,
                     part) != 0)
      return OBJ_R_TOO_LONG;
  }
  return objfile_name(paths->marker, OBJFILE_PATH_BYTES, name, OBJFILE_NAME_CONVERT_MARK, 0);
}

// The work area and its size for the records of which.
uint8_t* work_area(obj_request* request, int which, int32_t* capacity) {
  if (which == OBJ_COPY_OBJECTS) {
    *capacity = OBJ_OBJECT_REC_BYTES;
    return request->object_rec;
  }
  *capacity = OBJ_ATTRIBUTE_REC_BYTES;
  return request->attribute_rec;
}

void key_of(int which, unsigned char key[REC_KEY_DESCRIPTOR_BYTES]) {
  if (which == OBJ_COPY_OBJECTS) {
    objfile_name_key(key);
  } else {
    objfile_owner_key(key);
  }
}

// Closes an engine file: 0, or the close's failure code. A close that failed before it let go of
// the file (its header could not be written) is tried once more, so that a failed step leaves
// no file slot of the session taken.
int close_file(int file, int session) { return objfile_close_engine_file(file, session); }

// Makes the object record in rec ready to be written: checks it, turns name and type text back
// when transform is set, and gives its length. False for a record that cannot be used.
bool prepare_object(uint8_t* rec, int transform, int32_t* length) {
  if (!obj_record_is_sound(rec)) return false;
  if (transform) {
    char* name = obj_record_name(rec);
    obj_reverse_halves(name, static_cast<int32_t>(std::strlen(name)));
    obj_reverse_elements(obj_record_type(rec));
  }
  *length = obj_record_length(rec);
  return true;
}

// The same for the attribute record in rec: the name is turned whole, a text value whole and a
// list value element by element; a number keeps only its name in the text.
bool prepare_attribute(uint8_t* rec, int transform, int32_t* length) {
  if (!attr_record_is_sound(rec)) return false;
  const int32_t name_len = attr_record_name_len(rec);
  const int32_t value_len = attr_record_text_value_len(rec);
  char* name = reinterpret_cast<char*>(rec + ATTR_RECORD_TEXT);
  char* value = name + name_len;
  if (transform) {
    obj_reverse_halves(name, name_len);
    if (attr_record_kind(rec) == OBJ_KIND_LIST) {
      value[value_len] = '\0';  // within the work area: name and value hold at most 6143 bytes
      obj_reverse_elements(value);
    } else {
      obj_reverse_halves(value, value_len);
    }
  }
  value[value_len] = '\0';
  *length = attr_record_length(rec);
  return true;
}

// Walks the source in key order and writes its live records into out. 0, OBJ_R_OBJECT_CREATE
// or OBJ_R_WALK.
int copy_walk(obj_request* request, int in, int index, int out, int which, int transform) {
  const int session = request->session;
  int32_t capacity = 0;
  uint8_t* rec = work_area(request, which, &capacity);
  int deleted = 0;
  std::memset(rec, 0, static_cast<size_t>(capacity));
  int rc = rec_read_first_key_n(in, index, 0, rec, capacity, &deleted, session);
  request->engine_result = rc;
  if (rc == REC_E_KEY_NO_RECORDS) return OBJ_OK;  // an empty file: nothing to copy
  while (rc == 0) {
    if (!deleted) {
      int32_t length = 0;
      const bool usable = which == OBJ_COPY_OBJECTS ? prepare_object(rec, transform, &length)
                                                    : prepare_attribute(rec, transform, &length);
      if (!usable) return OBJ_R_WALK;
      const int written = rec_write_record(out, rec, length, 'y', session);
      request->engine_result = written;
      if (written != 0) return OBJ_R_OBJECT_CREATE;
    }
    std::memset(rec, 0, static_cast<size_t>(capacity));
    rc = rec_read_next_key_n(in, index, 0, rec, capacity, &deleted, session);
    request->engine_result = rc;
  }
  return rc == REC_E_NO_NEXT_KEY ? OBJ_OK : OBJ_R_WALK;
}

int copy_records(obj_request* request, const char* source_data, const char* source_index,
                 const char* new_data, int which, int transform) {
  const int session = request->session;
  const int out = rec_create_data_file(new_data, -1, 0, nullptr, session);
  request->engine_result = out;
  if (out < 0) return OBJ_R_COPY_CREATE;
  rec_set_scrambling(out, 1);

  const int in = rec_open_data_file(source_data, session);
  request->engine_result = in;
  if (in < 0) {
    close_file(out, session);
    return OBJ_R_COPY_SOURCE_OPEN;
  }
  // The earlier version never scrambled; a current-version file always is.
  rec_set_scrambling(in, transform ? 0 : 1);

  char flags[sizeof POSITIONED_FLAGS];
  std::memcpy(flags, POSITIONED_FLAGS, sizeof flags);
  const int index = rec_open_index_file(in, source_index, flags, session);
  if (index < 0) {
    request->engine_result = index;
    close_file(in, session);
    close_file(out, session);
    return OBJ_R_COPY_INDEX_OPEN;
  }

  int result = copy_walk(request, in, index, out, which, transform);
  // The new file's header (its record count and end) is written at its close: a failed close
  // leaves a file that does not hold what was copied.
  const int closed = close_file(out, session);
  if (closed != 0 && result == OBJ_OK) {
    request->engine_result = closed;
    result = OBJ_R_OBJECT_CREATE;
  }
  close_file(in, session);
  return result;
}

int index_file(obj_request* request, const char* data_path, const char* index_path, int which) {
  const int session = request->session;
  const int file = rec_open_data_file(data_path, session);
  request->engine_result = file;
  if (file < 0) return OBJ_R_REBUILD_OPEN;
  rec_set_scrambling(file, 1);
  std::remove(index_path);

  int32_t capacity = 0;
  uint8_t* rec = work_area(request, which, &capacity);
  unsigned char key[REC_KEY_DESCRIPTOR_BYTES];
  key_of(which, key);
  // A build needs a record to start from; a file without records gets an empty index file.
  int deleted = 0;
  const int first = rec_read_first_n(file, rec, capacity, &deleted, session);
  const int built = first == REC_E_NO_RECORDS
                        ? rec_create_index_file(file, index_path, 1, key, session)
                        : rec_build_index_file_n(file, index_path, 1, key, rec, capacity,
                                                 session);
  request->engine_result = built;
  const int result = built < 0 ? OBJ_R_REBUILD_INDEX : OBJ_OK;
  const int closed = close_file(file, session);
  if (closed != 0) {
    request->engine_result = closed;
    return OBJ_R_REBUILD_CLOSE;
  }
  return result;
}

// The copies the conversion works from. While a conversion's marker is on disk, an earlier
// attempt was cut short and its copies are kept as they are (only missing ones are made);
// otherwise all five are made anew from the object file, ".b05" last, and the marker is
// written once they all exist. 0, or OBJ_R_CONVERT_OBJECTS / OBJ_R_CONVERT_ATTRIBUTES for the
// half whose copy failed (".d05" and the marker count with the object half).
int make_copies(const convert_paths& paths) {
  const bool resuming = ffile_exists(paths.marker);
  for (int part = 1; part <= OBJFILE_PART_COUNT; ++part) {
    if (resuming && ffile_exists(paths.copy[part])) continue;
    if (compiler_copy_file(paths.data[part], paths.copy[part]) != UTIL32_COPY_DONE)
      return part == 2 || part == 4 ? OBJ_R_CONVERT_ATTRIBUTES : OBJ_R_CONVERT_OBJECTS;
  }
  if (resuming) return OBJ_OK;
  FILE* marker = std::fopen(paths.marker, "wb");
  if (marker == nullptr || std::fclose(marker) != 0) return OBJ_R_CONVERT_OBJECTS;
  return OBJ_OK;
}

// One half of the conversion: the data file part anew from its copy, then its index file part
// + 2. 0, failed (the copy failed), or OBJ_R_REBUILD_OPEN, OBJ_R_REBUILD_CLOSE or
// OBJ_R_REBUILD_INDEX.
int convert_half(obj_request* request, const convert_paths& paths, int part, int which,
                 int failed) {
  std::remove(paths.data[part]);
  if (obj_copy_records(request, paths.copy[part], paths.copy[part + 2], paths.data[part], which,
                       1) != OBJ_OK)
    return failed;
  return obj_index_file(request, paths.data[part], paths.data[part + 2], which);
}

}  // namespace

void obj_reverse_halves(char* text, int32_t length) {
  if (text == nullptr || length < 2) return;
  const int32_t n = length / 2;
  std::reverse(text, text + n + 1);
  std::reverse(text + n + 1, text + length);
}

void obj_reverse_elements(char* text) {
  if (text == nullptr) return;
  char* element = text;
  while (element != nullptr) {
    char* next = nullptr;
    const int length = list_get_first_element_length(element, &next, NEWLINE);
    obj_reverse_halves(element, length);
    element = next;
  }
}

int obj_copy_records(obj_request* request, const char* source_data, const char* source_index,
                     const char* new_data, int which, int transform) {
  rec_write_opens_scope writing(1);
  return copy_records(request, source_data, source_index, new_data, which, transform);
}

int obj_index_file(obj_request* request, const char* data_path, const char* index_path,
                   int which) {
  rec_write_opens_scope writing(1);
  return index_file(request, data_path, index_path, which);
}

int obj_convert(obj_request* request, const char* name) {
  convert_paths paths;
  int result = form_paths(name, &paths);
  if (result != OBJ_OK) return result;
  // Nothing is deleted before every copy is on disk.
  result = make_copies(paths);
  if (result != OBJ_OK) return result;
  const int objects = convert_half(request, paths, 1, OBJ_COPY_OBJECTS, OBJ_R_CONVERT_OBJECTS);
  const int attributes =
      convert_half(request, paths, 2, OBJ_COPY_ATTRIBUTES, OBJ_R_CONVERT_ATTRIBUTES);
  result = objects != OBJ_OK ? objects : attributes;
  // A failed conversion puts the engine files back as they were, so that the object file is
  // whole (of the earlier version still) and a later open can convert it again. Only when
  // that worked is the marker dropped; otherwise the copies stay the data to convert from.
  if (result != OBJ_OK) {
    bool restored = true;
    for (int part = 1; part <= 4; ++part) {
      if (compiler_copy_file(paths.copy[part], paths.data[part]) != UTIL32_COPY_DONE)
        restored = false;
    }
    if (restored) std::remove(paths.marker);
  }
  return result;
}

int obj_convert_earlier(obj_request* request, const char* name, const char* header_path) {
  FILE* file = std::fopen(header_path, "rb");
  if (file == nullptr) return OBJ_OK;
  objfile_header header = {0, 0, 0};
  const int read = objfile_read_header(file, &header);
  std::fclose(file);
  if (read != 0 || header.version != OBJFILE_VERSION_EARLIER) return OBJ_OK;

  const int converted = obj_convert(request, name);
  if (converted != OBJ_OK) return converted;

  // The version changes, every other header byte stays as it was.
  file = std::fopen(header_path, "rb+");
  if (file == nullptr) return OBJ_R_FILE_D05;
  uint8_t bytes[OBJFILE_HEADER_BYTES];
  if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) {
    std::fclose(file);
    return OBJ_R_FILE_D05;
  }
  rec_put_i32(bytes + OBJFILE_HDR_VERSION, OBJFILE_VERSION);
  const bool written = std::fseek(file, 0, SEEK_SET) == 0 &&
                       std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes &&
                       std::fflush(file) == 0;
  if (std::fclose(file) != 0) return OBJ_R_CLOSE_D05;
  if (!written) return OBJ_R_HEADER_WRITE;
  // The object file is of the current version now: its copies are a finished conversion's.
  convert_paths paths;
  if (form_paths(name, &paths) == OBJ_OK) std::remove(paths.marker);
  return OBJ_OK;
}
