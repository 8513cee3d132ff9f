// Conversion of object files of the earlier version (".d05" version 13909) on open, and the two
// record-copy helpers that the conversion shares with reorganisation.
//
// The earlier version wrote its data and index files without the engine's byte scrambling and
// stored every name and text with its two halves reversed. The conversion keeps copies of the
// five files (".b01" to ".b05"), writes both data files anew from the copies with the texts
// turned back and scrambling on, and builds both index files anew; the open then sets the
// version to 7839. While a conversion is under way a marker file (base path + ".bcv") stands
// beside the copies; copies found with it are never overwritten, since after a cut-short
// conversion they are the only intact data and a later open converts again from them. Copies
// found without it are leftovers of a finished conversion and are made anew.
#pragma once

#include <cstdint>

#include "objstore/obj_request.h"

// Which data file a copy or an index build works on (the values of OBJ_REBUILD_*).
constexpr int OBJ_COPY_OBJECTS = 1;     // object records: object_rec, the ".d03" key
constexpr int OBJ_COPY_ATTRIBUTES = 2;  // attribute records: attribute_rec, the ".d04" key

// The transform of the earlier version on the length bytes of text, in place: for a length L of
// 2 or more and n = L / 2, positions 0 to n and positions n + 1 to L - 1 are each put in reverse
// order ("abcdef" <-> "dcbafe", "abcde" <-> "cbaed"); shorter texts stay as they are. Applying it
// twice gives the text back.
void obj_reverse_halves(char* text, int32_t length);

// Turns each newline-separated element of the zero-terminated text by itself, in place, keeping
// the separators and the order of the elements (a text without newline is turned whole).
void obj_reverse_elements(char* text);

// Copies the live records of the data file source_data, in the key order of its index file
// source_index, into the new data file new_data (created, scrambled): which names object or
// attribute records. With transform non-zero (conversion) the source is read unscrambled and
// names and texts are turned back; with it 0 (reorganisation) the source is read scrambled and
// the records go over as read. A record that cannot be used (too long for its work area, or its
// lengths running past it) stops the copy. 0, or OBJ_R_OBJECT_CREATE (writing a record failed),
// OBJ_R_WALK (walking the source failed, or an unusable record), OBJ_R_COPY_CREATE (creating
// new_data failed), OBJ_R_COPY_INDEX_OPEN (opening source_index failed), OBJ_R_COPY_SOURCE_OPEN
// (opening source_data failed), OBJ_R_TOO_LONG (a path too long).
int obj_copy_records(obj_request* request, const char* source_data, const char* source_index,
                     const char* new_data, int which, int transform);

// Builds the index file index_path anew over the records of the data file data_path (closed
// before and after) with the key of which; a data file without records gets an empty index
// file, as a new object file has. 0, or OBJ_R_REBUILD_OPEN (opening the data file failed, or no
// record buffer), OBJ_R_REBUILD_CLOSE (closing it failed), OBJ_R_REBUILD_INDEX (building the
// index file failed).
int obj_index_file(obj_request* request, const char* data_path, const char* index_path,
                   int which);

// Converts the object file name (its engine files not open) from the earlier version: copies,
// then the object half (".d01" from ".b01"/".b03", index ".d03"), then the attribute half
// (".d02", ".d04"), which runs also when the object half failed. ".d05" is not changed. 0, or
// the object half's code (OBJ_R_CONVERT_OBJECTS or an OBJ_R_REBUILD_OPEN/CLOSE/INDEX code), else
// the attribute half's (OBJ_R_CONVERT_ATTRIBUTES or an OBJ_R_REBUILD_* code); the half's
// OBJ_R_CONVERT_* code also when its copies (".d05" counting with the object half) could not be
// made, in which case nothing was changed; OBJ_R_CONVERT_OBJECTS when copies found beside the
// object file belong to another ".d05" (they are not overwritten); OBJ_R_TOO_LONG when a path
// is too long. After a failure the four engine
// files are put back from the copies (as far as the copies can be made), so the object file is
// the one of the earlier version again and a later open converts it anew.
int obj_convert(obj_request* request, const char* name);

// The step of the open before any engine file is opened: when the ".d05" at header_path holds
// the earlier version, converts the object file name and then sets the version to
// OBJFILE_VERSION in ".d05". 0 (also when there was nothing to convert, or the header cannot be
// read: the open then fails on it itself), the conversion's code, OBJ_R_FILE_D05 (".d05" cannot
// be opened for the version rewrite or read again), OBJ_R_HEADER_WRITE (writing the version
// failed), OBJ_R_CLOSE_D05 (closing ".d05" failed).
int obj_convert_earlier(obj_request* request, const char* name, const char* header_path);
