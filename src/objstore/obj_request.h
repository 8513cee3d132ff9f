// The request block: the one structure through which every exported call is served. An export
// writes its arguments into fields of the block, sets the operation code and the object file,
// and calls the dispatcher; out-values travel back in the same fields. Between calls every field
// keeps what the last call left, and some exports rely on that.
#pragma once

#include <cstdint>
#include <cstdio>

#include "objstore/objfile_desc.h"

constexpr int OBJ_TEXT_BYTES = 6144;     // attribute names, values, list buffers
constexpr int OBJ_PATH_BYTES = 512;      // paths
constexpr int OBJ_LINE_BYTES = 256;      // one line of object text
constexpr int OBJ_NAME_BYTES = 128;      // object names
constexpr int OBJ_OBJECT_REC_BYTES = 6278;     // object work area: 134-byte head + type text
constexpr int OBJ_ATTRIBUTE_REC_BYTES = 6166;  // attribute work area: 22-byte head + text

// Value kinds; every letter other than text and list marks a number.
constexpr char OBJ_KIND_TEXT = 'c';
constexpr char OBJ_KIND_LIST = 'x';
constexpr char OBJ_KIND_NUMBER = 'f';

// inherit_mode values of op 8.
constexpr int32_t OBJ_INHERIT = 1;
constexpr int32_t OBJ_NO_INHERIT = 2;

struct obj_request {
  double number_value;         // numeric value in (ops 6, 26) and out (op 8)
  int32_t line_number;         // text import: lines read so far
  char* name_list;             // op 13: object names to test, taken off as it goes
  char* list_out;              // ops 9, 12-14: the caller's result buffer
  char** conditions;           // ops 13, 14: "attr:value" texts, ended by an empty text
  objfile_desc* objfile;       // the object file the operation works on
  uint8_t* object_rec;         // work area of one object record
  uint8_t* attribute_rec;      // work area of one attribute record
  int32_t value_work_handle;
  int32_t name_work_handle;
  int32_t object_rec_handle;
  int32_t attribute_rec_handle;
  char* value_work;            // import and conversion: the value being collected
  char* name_work;             // import: attribute name being collected; export: output piece
  FILE* text_file;             // the text being read or written
  FILE* error_file;            // the import's error report
  int32_t result;              // result code of the last operation
  int32_t engine_result;       // last record-engine result, cleared by every dispatch
  int32_t op;                  // operation code 1-28
  int32_t in_list_value;       // text import: 1 while a comma-continued list is collected
  int32_t read_error;          // text import: the code that stopped the reading
  int32_t inherit_mode;        // op 8: OBJ_INHERIT follows the type chain
  int32_t session;             // the engine session opened at library start
  char attribute_name[OBJ_TEXT_BYTES];
  char value[OBJ_TEXT_BYTES];
  char source_path[OBJ_PATH_BYTES];
  char work_path[OBJ_PATH_BYTES];
  char error_path[OBJ_PATH_BYTES];
  char line[OBJ_LINE_BYTES];
  char object_name[OBJ_NAME_BYTES];
  char value_type;
  // Size in bytes of the buffer at list_out, set by the exports that allocate it, so that a
  // result list is never written past it.
  int32_t list_out_size;
};
