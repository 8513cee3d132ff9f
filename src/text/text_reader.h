// The object text reader: reads the work file of an import (the text with its comments blanked)
// line by line and turns each line into the object, attribute or type write it stands for, on
// the object file of the request. The first line that cannot be read or written stops it.
//
// State lives in the request block: `line` (the current line as trimmed, its first 255
// characters; the reader reads each line whole into a buffer of its own), `line_number` (lines
// read so far, empty ones included), `in_list_value`, `value_work` and `name_work` (the list
// being collected and the name it belongs to, both 6144-byte blocks the caller allocates),
// `read_error`, and `text_file` (the open work file).
#pragma once

#include <cstdint>

#include "objstore/obj_request.h"
#include "text/text_attribute_names.h"

// What the reader keeps for the current object besides the request block.
struct text_reader_state {
  int32_t attr_counter;  // attributes written for the current object; 0 at every object line
  int32_t has_object;    // 1 once an object line has created the current object
  int32_t ended;         // 1 once the end of the file or the character 26 was met
  // The names of the attributes written for the current object, in an import into a new
  // object file; null when whether a name exists is asked of the file.
  text_attribute_names* names;
  // In an import into a new object file whose records are held (defer_objects: locking and the
  // flush option off) the current object's record is written once, when the next object line
  // comes, at each write-out of the held records and at the end, instead of at its object line
  // and again at every type line (which would leave a deleted copy each time). unwritten is 1 while its record in object_rec has not been written;
  // unwritten_attr_count is the attribute count it is written with: that of its last type line
  // (0 without one), as the record written at that line would hold.
  int32_t defer_objects;
  int32_t unwritten;
  uint16_t unwritten_attr_count;
  // 1 while the ".d04" key is closed during an import into a new object file
  // (obj_drop_owner_key in text_import.h).
  int32_t owner_key_dropped;
};

// Reads every line of text_file and interprets it, until the end of the text or the first
// non-zero result, which is stored in read_error; then ends the reading with obj_finish_import
// (the report written and closed, or closed and deleted) and returns its code. Each line is
// read whole into a TEXT_LINE_BYTES buffer taken with qe_falloc for the reading (26, with the
// report closed unwritten, when it cannot be had). A line whose content is longer than
// TEXT_LINE_MAX (6147) characters, or whose name and value together are longer than the 6143
// bytes of an attribute's text, is refused with 29 and nothing of it is written; `line` holds
// at most the first 255 characters of any line. A comment that the text leaves open (noted by
// the comment blanking after the end of the work text) stops the reading with
// OBJ_R_TEXT_COMMENT_OPEN, with
// `line_number` and `line` those of the line where the comment opened. With new_file set (an
// import into a new object file) the names of the current object's attributes are kept in
// memory (text_attribute_names.h) instead of being looked up in the file before each write.
int obj_read_text(obj_request* request, bool new_file);

// Interprets line (the current line, trimmed, not empty; changed in place) for the reader
// state: 0, or OBJ_R_TEXT_NO_COLON no colon outside a list or name and value longer than 6143
// bytes together, OBJ_R_TEXT_NO_NAME no key outside a list (also an attribute or type line
// before the first object line), OBJ_R_TEXT_NAME_IN_LIST a key inside a list,
// OBJ_R_TEXT_NO_OBJECT_NAME an object line without a name, OBJ_R_ATTRIBUTE_EXISTS the attribute
// exists, OBJ_R_OBJECT_EXISTS the object exists, OBJ_R_OBJECT_CREATE / OBJ_R_ATTRIBUTE_WRITE /
// OBJ_R_OBJECT_WRITE an object, attribute or type write failed, OBJ_R_TOO_LONG a name or
// collected value that does not fit its field.
int obj_parse_line(obj_request* request, text_reader_state* state, char* line);
