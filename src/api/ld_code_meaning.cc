// The meaning in words of the object layer's result codes and of the record-engine codes a user
// meets (objdb_codes.h). The public names of the codes are checked against the library's own
// constants here, so that the two cannot drift apart.
#include "engine/data/rec_codes.h"
#include "engine/index/rec_index_codes.h"
#include "objdb/objdb_codes.h"
#include "objstore/obj_codes.h"

// Two lookups turn a numeric result into an English phrase, one for the object layer's codes and
// one for the record engine's. Each scans its own constant table from the top and returns the
// phrase of the first row whose code is equal. Neither reads the request block or changes
// anything, so both work before library start and in any order. The tables are keyed by the
// internal constants while callers hold the public ones, and the asserts make that work: a pair
// that differs stops the build. For a code without a row, one lookup gives a general phrase and
// the other null.
static_assert(OBJDB_OK == OBJ_OK);
// An assert compares two numbers and nothing more: it does not notice a code that has no row in
// the table below. A new code therefore needs a line here and a row in meanings, or its lookup
// ends in the fallback phrase.
static_assert(OBJDB_NO_OBJECT == OBJ_R_NO_OBJECT);
static_assert(OBJDB_NO_ATTRIBUTE == OBJ_R_NO_ATTRIBUTE);
static_assert(OBJDB_OBJECT_WRITE == OBJ_R_OBJECT_WRITE);
static_assert(OBJDB_ATTRIBUTE_WRITE == OBJ_R_ATTRIBUTE_WRITE);
static_assert(OBJDB_ATTRIBUTE_EXISTS == OBJ_R_ATTRIBUTE_EXISTS);
static_assert(OBJDB_OBJECT_CREATE == OBJ_R_OBJECT_CREATE);
static_assert(OBJDB_OBJECT_EXISTS == OBJ_R_OBJECT_EXISTS);
static_assert(OBJDB_BAD_OP == OBJ_R_BAD_OP);
static_assert(OBJDB_ENGINE_START == OBJ_R_ENGINE_START);
static_assert(OBJDB_NOT_STARTED == OBJ_R_NOT_STARTED);
// This code also reports a work block that could not be had: run_list and _qe_ld_38 set it when
// qe_falloc returns null.
static_assert(OBJDB_TOO_LONG == OBJ_R_TOO_LONG);
static_assert(OBJDB_HEADER_WRITE == OBJ_R_HEADER_WRITE);
static_assert(OBJDB_CLOSE_D01 == OBJ_R_CLOSE_D01);
static_assert(OBJDB_CLOSE_D02 == OBJ_R_CLOSE_D02);
static_assert(OBJDB_CLOSE_D05 == OBJ_R_CLOSE_D05);
// The five file codes must stay consecutive and in part order, because parts_exist computes the
// code as OBJ_R_FILE_D01 + part - 1: a missing part 3 gives OBJ_R_FILE_D01 + 2, which has to be
// OBJ_R_FILE_D03. These asserts tie each public name to its internal one but do not check that
// spacing.
static_assert(OBJDB_FILE_D01 == OBJ_R_FILE_D01);
static_assert(OBJDB_FILE_D02 == OBJ_R_FILE_D02);
static_assert(OBJDB_FILE_D03 == OBJ_R_FILE_D03);
static_assert(OBJDB_FILE_D04 == OBJ_R_FILE_D04);
static_assert(OBJDB_FILE_D05 == OBJ_R_FILE_D05);
static_assert(OBJDB_TEXT_OPEN == OBJ_R_TEXT_OPEN);
static_assert(OBJDB_TEXT_LIST_OPEN == OBJ_R_TEXT_LIST_OPEN);
static_assert(OBJDB_TEXT_NO_COLON == OBJ_R_TEXT_NO_COLON);
static_assert(OBJDB_TEXT_CLOSE == OBJ_R_TEXT_CLOSE);
static_assert(OBJDB_TEXT_NO_NAME == OBJ_R_TEXT_NO_NAME);
static_assert(OBJDB_TEXT_NAME_IN_LIST == OBJ_R_TEXT_NAME_IN_LIST);
static_assert(OBJDB_REPORT_CREATE == OBJ_R_REPORT_CREATE);
static_assert(OBJDB_OUTPUT_CREATE == OBJ_R_OUTPUT_CREATE);
static_assert(OBJDB_WALK == OBJ_R_WALK);
static_assert(OBJDB_READ_ONLY == OBJ_R_READ_ONLY);
static_assert(OBJDB_COPY_CREATE == OBJ_R_COPY_CREATE);
static_assert(OBJDB_COPY_INDEX_OPEN == OBJ_R_COPY_INDEX_OPEN);
static_assert(OBJDB_COPY_SOURCE_OPEN == OBJ_R_COPY_SOURCE_OPEN);
static_assert(OBJDB_CONVERT_OBJECTS == OBJ_R_CONVERT_OBJECTS);
static_assert(OBJDB_CONVERT_ATTRIBUTES == OBJ_R_CONVERT_ATTRIBUTES);
static_assert(OBJDB_REBUILD_OPEN == OBJ_R_REBUILD_OPEN);
static_assert(OBJDB_REBUILD_CLOSE == OBJ_R_REBUILD_CLOSE);
static_assert(OBJDB_REBUILD_INDEX == OBJ_R_REBUILD_INDEX);
static_assert(OBJDB_REBUILD_D01 == OBJ_R_REBUILD_D01);
static_assert(OBJDB_REBUILD_D02 == OBJ_R_REBUILD_D02);
// The check export asserts OBJDB_CHECK_BUSY against the same internal constant, so three names
// share this number and have to change together.
static_assert(OBJDB_BUSY == OBJ_R_BUSY);
static_assert(OBJDB_TEXT_COMMENT_OPEN == OBJ_R_TEXT_COMMENT_OPEN);
static_assert(OBJDB_TEXT_NO_OBJECT_NAME == OBJ_R_TEXT_NO_OBJECT_NAME);

namespace {

// A row does not say which family its code belongs to; only the table it stands in does. A code
// must therefore go to the lookup of the layer that returned it.
struct code_meaning {
  int code;
  // Points to a string literal, which lives as long as the program, so the lookups can hand it out
  // without a copy. It must not be null in a row, since null is the engine lookup's answer for a
  // code not found.
  const char* meaning;
};

// Rows may stand in any order and their codes may have gaps, because the lookup compares each code
// instead of indexing by it. With two rows for one code the later would never be reached.
const code_meaning meanings[] = {
    {OBJ_OK, "success"},
    {OBJ_R_NO_OBJECT, "no such object (or no object found)"},
    {OBJ_R_NO_ATTRIBUTE, "no such attribute, or nothing to report"},
    {OBJ_R_OBJECT_WRITE, "deleting or rewriting an object record failed"},
    {OBJ_R_ATTRIBUTE_WRITE, "writing or deleting an attribute record failed"},
    {OBJ_R_ATTRIBUTE_EXISTS, "the attribute exists already"},
    {OBJ_R_OBJECT_CREATE, "writing an object record (or a copied record) failed"},
    {OBJ_R_OBJECT_EXISTS, "the object exists already"},
    {OBJ_R_BAD_OP, "operation code unknown to this build"},
    {OBJ_R_ENGINE_START, "starting the record engine or switching locking on failed"},
    {OBJ_R_NOT_STARTED, "the library is not started"},
    {OBJ_R_TOO_LONG, "an argument or result does not fit its fixed-size field"},
    {OBJ_R_HEADER_WRITE, "writing or positioning in the .d05 header failed"},
    {OBJ_R_CLOSE_D01, "closing .d01 failed"},
    {OBJ_R_CLOSE_D02, "closing .d02 failed"},
    {OBJ_R_CLOSE_D05, "closing .d05 failed"},
    {OBJ_R_FILE_D01, ".d01 is missing, or creating or opening it failed"},
    {OBJ_R_FILE_D02, ".d02 is missing, or creating or opening it failed"},
    {OBJ_R_FILE_D03, ".d03 is missing, or creating or opening it failed"},
    {OBJ_R_FILE_D04, ".d04 is missing, or creating or opening it failed"},
    {OBJ_R_FILE_D05,
     ".d05 is missing, unreadable, of another version, or in use by another writer"},
    {OBJ_R_TEXT_OPEN, "opening the text file or its work copy failed"},
    {OBJ_R_TEXT_LIST_OPEN, "the text ended while a list value was still open"},
    {OBJ_R_TEXT_NO_COLON, "a line without a colon outside a list value"},
    {OBJ_R_TEXT_CLOSE, "closing the text file failed"},
    {OBJ_R_TEXT_NO_NAME, "a line without an attribute name outside a list value"},
    {OBJ_R_TEXT_NAME_IN_LIST, "a line with an attribute name while a list value is open"},
    {OBJ_R_REPORT_CREATE, "creating the error report file failed"},
    {OBJ_R_OUTPUT_CREATE, "creating the output text file failed"},
    {OBJ_R_WALK, "the record engine failed while walking records"},
    {OBJ_R_READ_ONLY, "the operation needs an object file open for writing"},
    {OBJ_R_COPY_CREATE, "copying a data file: creating the new data file failed"},
    {OBJ_R_COPY_INDEX_OPEN, "copying a data file: opening the source's index file failed"},
    {OBJ_R_COPY_SOURCE_OPEN, "copying a data file: opening the source data file failed"},
    {OBJ_R_CONVERT_OBJECTS, "converting or reorganising the object records failed"},
    {OBJ_R_CONVERT_ATTRIBUTES, "converting or reorganising the attribute records failed"},
    {OBJ_R_REBUILD_OPEN, "rebuilding or indexing a data file: opening it failed"},
    {OBJ_R_REBUILD_CLOSE, "rebuilding or indexing a data file: closing it failed"},
    {OBJ_R_REBUILD_INDEX, "rebuilding or indexing a data file: building the index failed"},
    {OBJ_R_REBUILD_D01, "close with rebuild: rebuilding .d01 and .d03 failed"},
    {OBJ_R_REBUILD_D02, "close with rebuild: rebuilding .d02 and .d04 failed"},
    {OBJ_R_BUSY, "another process holds the object file for writing"},
    {OBJ_R_TEXT_COMMENT_OPEN, "a comment was still open at the end of the text"},
    {OBJ_R_TEXT_NO_OBJECT_NAME, "an object line without an object name"},
};

// The record engine's codes that a user meets on damaged, foreign or busy files. (The engine's
// tables name far more, mostly for misuse of its calls, which the library does not commit.)
const code_meaning engine_meanings[] = {
    {REC_E_DATA_FILE_MISSING, "the data file does not exist"},
    {REC_E_INDEX_MISSING, "the index file does not exist"},
    {REC_E_BAD_MAGIC, "the file is no file of the record engine"},
    {REC_E_MAJOR_VERSION, "the file is of another format version"},
    {REC_E_MINOR_VERSION, "the file is of another format version"},
    {REC_E_BAD_HEADER, "the data file's header is damaged"},
    {REC_E_PREFIX_READ, "the file is shorter than its prefix"},
    {REC_E_HEADER_READ, "the data file is shorter than its header"},
    {REC_E_RECORD_HEADER_READ, "a record header is cut short"},
    {REC_E_BAD_RECORD_ADDRESS, "a record address lies outside the records"},
    {REC_E_RECORD_LENGTH_MISMATCH, "a record header gives a wrong length"},
    {REC_E_RECORD_TOO_LONG, "a record is longer than any record the library writes"},
    {REC_E_OPEN_FAILED, "the data file cannot be opened"},
    {REC_E_INDEX_OPEN, "the index file cannot be opened"},
    {REC_E_LOCK_DENIED, "another process holds the region"},
    {REC_E_OPEN_LOCK, "another process has the file open"},
    {REC_E_NO_FREE_SESSION, "all engine sessions are in use"},
    {REC_E_KEY_NOT_FOUND, "no key entry has these values"},
    {REC_E_BAD_KEY_COUNT, "the index file is damaged (key count)"},
    {REC_E_BAD_KEY_HEADER, "the index file is damaged (key header)"},
    {REC_E_BAD_ROOT, "the index file is damaged (root node)"},
    {REC_E_BAD_NODE, "the index file is damaged (a key node)"},
    {REC_E_BAD_ADDRESS, "the index file is damaged (a node address)"},
    {REC_E_TREE_TOO_DEEP, "the index file is damaged (tree too deep)"},
    {REC_E_EMPTY_LEAF, "the index file is damaged (an empty leaf)"},
    {REC_E_NODE_READ, "a key node is cut short"},
};

}  // namespace

// Never returns null, so the result can go straight into a formatted message. For OBJDB_BUSY the
// loop passes the rows before it, meets OBJ_R_BUSY, which the assert holds equal, and returns that
// row's phrase. The caller must neither change nor free the text.
const char* objdb_code_meaning(int code) {
  for (const code_meaning& m : meanings) {
    if (m.code == code) return m.meaning;
  }
  // Reached only when no row matched, negative numbers without a row included. The phrase does not
  // contain the number, so a caller that wants it shown has to add it.
  return "unknown result code";
}

// Unlike objdb_code_meaning this can return null, so the result must be tested before it is
// printed or measured. A phrase does not identify its code: REC_E_MAJOR_VERSION and
// REC_E_MINOR_VERSION share one text, so a report that must tell them apart needs the number as
// well.
const char* objdb_engine_code_meaning(int code) {
  for (const code_meaning& m : engine_meanings) {
    if (m.code == code) return m.meaning;
  }
  // Null keeps "no phrase for this code" distinct from a real meaning. The engine table is a
  // selection, so a valid engine code can end here too, and null does not mean that the code is
  // invalid.
  return nullptr;
}
