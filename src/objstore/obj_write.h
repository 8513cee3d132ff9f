// Record-writing steps shared by the object and attribute operations and the text reader:
// writing the object record in object_rec, writing an attribute record built from its parts,
// deleting the record the ".d03" or ".d04" key is positioned on, and rewriting an object with
// a changed type text. Every engine result goes to the request's `engine_result`; records are
// always written with duplicate keys allowed (the operations keep object names unique).
#pragma once

#include <cstdint>

#include "objstore/obj_request.h"

// How obj_rewrite_object changes the type text.
enum obj_rewrite_mode {
  OBJ_REWRITE_APPEND = 0,   // the text becomes a further element (or elements) of the list
  OBJ_REWRITE_REPLACE = 1,  // the text becomes the whole type text
  OBJ_REWRITE_CLEAR = 2,    // the type text becomes empty
};

// True when every element of the list string text is short enough to be an object name (at
// most 127 bytes).
bool obj_type_text_fits(const char* text);

// Writes the object record held in object_rec (length 135 + its type text): the engine's
// result, 0 or negative.
int obj_write_object(obj_request* request);

// Writes a new attribute record for the object held in object_rec: name, kind, attr_no and for
// kinds c and x the value text, for every other kind the number. 0; OBJ_R_TOO_LONG when name and
// value text together exceed 6143 bytes (nothing written); OBJ_R_ATTRIBUTE_WRITE when the
// engine refuses the write.
int obj_write_attribute(obj_request* request, const char* name, const char* value, char kind,
                        double number, uint16_t attr_no);

// Marks deleted the attribute record the ".d04" key is positioned on (by the last attribute
// lookup or write): 0, or OBJ_R_ATTRIBUTE_WRITE.
int obj_delete_current_attribute(obj_request* request);

// After a new record of the attribute in attribute_rec was written (obj_write_attribute), marks
// deleted its older live record: the first live record of the same object and attribute name
// after the new one in ".d04" order. Marks the object file rewritten. 0, or
// OBJ_R_ATTRIBUTE_WRITE.
int obj_delete_replaced_attribute(obj_request* request);

// Marks deleted the object record the ".d03" key is positioned on (by the last object lookup or
// write): 0, or OBJ_R_OBJECT_WRITE.
int obj_delete_current_object(obj_request* request);

// Changes the type text of the object held in object_rec, whose record the ".d03" key is
// positioned on, and writes the record anew under the same id, so its attributes stay with it.
// 0; 14 when an element of text is longer than 127 bytes or the new type text would exceed
// 6143 bytes (nothing changed); 4 when writing the new record or deleting the old one fails. The
// new record is written before the old one is marked deleted, so that a process ending between
// the two leaves the object in the file (twice; the next open keeps the newer record); a failed
// write leaves the stored object as it was. Append and replace mark the object file rewritten
// (change_state 2); clear leaves change_state as it is.
int obj_rewrite_object(obj_request* request, obj_rewrite_mode mode, const char* text);
