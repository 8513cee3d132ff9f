/* objdb: readable names for the numbered exports of libobjdb.so.
 * Each function here is a thin inline wrapper over one numbered export of objdb.h with the same
 * arguments and the same result, so that a host reads as what it does: objdb_create_file in
 * place of _qe_ld_22. Both names stay valid; objdb.h documents each call in full. The `objdb_`
 * calls of the core family return 1 for success and 0 for failure, and objdb_result() then gives
 * the result code and objdb_result_text() its text. The `objdb_simple_` calls return 0 for
 * success or the result code itself. Including this header also brings the library's exports
 * that have readable names of their own: the result codes and their meaning (objdb_codes.h), the
 * integrity check (objdb_check.h), the progress function (objdb_progress.h) and the close with
 * compaction when it pays (objdb_close.h). */
#ifndef OBJDB_OBJDB_CALLS_H
#define OBJDB_OBJDB_CALLS_H

#include "objdb/objdb.h"
#include "objdb/objdb_check.h"
#include "objdb/objdb_close.h"
#include "objdb/objdb_codes.h"
#include "objdb/objdb_progress.h"

/* ---- Library start and end ------------------------------------------------------------------- */

/* Starts the library (without region locking). 1, or 0 when memory is short. */
static inline int objdb_start(void) { return _qe_ld_3(); }
/* Starts the library with region locking, for object files shared between processes. 1 or 0. */
static inline int objdb_start_shared(void) { return _qe_ld_52(); }
/* Ends the library: closes every object file (compacting changed ones) and ends the engine. 1. */
static inline int objdb_end(void) { return _qe_ld_4(); }

/* ---- Object files ---------------------------------------------------------------------------- */

/* Creates the object file (its five files), replacing any old one. 1 or 0. */
static inline int objdb_create_file(const char* objfile) { return _qe_ld_22(objfile); }
/* Opens the object file for writing. 1 or 0. */
static inline int objdb_open_file(const char* objfile) { return _qe_ld_32(objfile); }
/* Opens the object file read-only; writes then fail with result 36. 1 or 0. */
static inline int objdb_open_file_read_only(const char* objfile) { return _qe_ld_31(objfile); }
/* Closes the object file, compacting its changed data files when open for writing. 1 or 0. */
static inline int objdb_close_file_compacting(const char* objfile) { return _qe_ld_34(objfile); }
/* Closes the object file. 1 or 0. */
static inline int objdb_close_file(const char* objfile) { return _qe_ld_33(objfile); }
/* 1 when the object file is open, else 0. */
static inline int objdb_file_is_open(const char* objfile) { return _qe_ld_57(objfile); }

/* ---- Objects and attributes ------------------------------------------------------------------ */

/* Creates object with type_text (a list string of type object names). 1 or 0 (10: it exists). */
static inline int objdb_create_object(const char* objfile, const char* object,
                                       const char* type_text) {
  return _qe_ld_20(objfile, object, type_text);
}
/* Deletes object and its attributes. 1 or 0 (1: no such object). */
static inline int objdb_delete_object(const char* objfile, const char* object) {
  return _qe_ld_25(objfile, object);
}
/* Adds attribute to object with the empty text. 1 or 0 (8: it exists). */
static inline int objdb_add_attribute(const char* objfile, const char* object,
                                       const char* attribute) {
  return _qe_ld_21(objfile, object, attribute);
}
/* Deletes attribute of object. 1 or 0 (3: no such attribute). */
static inline int objdb_delete_attribute(const char* objfile, const char* object,
                                          const char* attribute) {
  return _qe_ld_24(objfile, object, attribute);
}
/* Empties the value of attribute (the type text, for "type"); text is not used. 1 or 0. */
static inline int objdb_empty_value(const char* objfile, const char* object, const char* attribute,
                                     const char* text) {
  return _qe_ld_23(objfile, object, attribute, text);
}
/* Adds attribute with a number value. 1 or 0. */
static inline int objdb_add_number(const char* objfile, const char* object, const char* attribute,
                                    double number) {
  return _qe_ld_12(objfile, object, attribute, number);
}
/* Sets attribute to a number, replacing any value. 1 or 0. */
static inline int objdb_set_number(const char* objfile, const char* object, const char* attribute,
                                    double number) {
  return _qe_ld_16(objfile, object, attribute, number);
}
/* Adds attribute with a text value (a text of more than one element, not starting with a newline,
 * is stored as a list); replaces a list value. 1 or 0. */
static inline int objdb_add_text(const char* objfile, const char* object, const char* attribute,
                                  const char* text) {
  return _qe_ld_13(objfile, object, attribute, text);
}
/* Sets attribute to a text (a list when it has more than one element and does not start with a
 * newline), replacing any value. 1 or 0. */
static inline int objdb_set_text(const char* objfile, const char* object, const char* attribute,
                                  const char* text) {
  return _qe_ld_17(objfile, object, attribute, text);
}
/* Appends the elements of list to the list value of attribute. 1 or 0. */
static inline int objdb_append_list(const char* objfile, const char* object, const char* attribute,
                                     const char* list) {
  return _qe_ld_14(objfile, object, attribute, list);
}
/* Sets attribute to the list string list, replacing any value. 1 or 0. */
static inline int objdb_set_list(const char* objfile, const char* object, const char* attribute,
                                  const char* list) {
  return _qe_ld_18(objfile, object, attribute, list);
}
/* Adds attribute with a value of the kind named by the first letter of kind: "c" text, "x" list,
 * any other a number taken from *number. 1 or 0. */
static inline int objdb_add_value(const char* objfile, const char* object, const char* attribute,
                                   const char* text, const double* number, const char* kind) {
  return _qe_ld_15(objfile, object, attribute, text, number, kind);
}
/* Sets attribute to a value of the kind named by kind, as objdb_add_value, replacing any value. 1
 * or 0. */
static inline int objdb_set_value(const char* objfile, const char* object, const char* attribute,
                                   const char* text, const double* number, const char* kind) {
  return _qe_ld_19(objfile, object, attribute, text, number, kind);
}
/* Writes the value that the preceding objdb_fetch_value left in the library into attribute. 1 or
 * 0. */
static inline int objdb_store_fetched_value(const char* objfile, const char* object,
                                             const char* attribute) {
  return _qe_ld_43(objfile, object, attribute);
}

/* ---- Enumeration ----------------------------------------------------------------------------- */

/* The name of the first attribute of object in objfile into out (6144 bytes). 1, or 0 when there
 * is none. */
static inline int objdb_first_attribute(const char* objfile, const char* object, char* out) {
  return _qe_ld_28(objfile, object, out);
}
/* The name of the attribute after the last one named by objdb_first_attribute or
 * objdb_next_attribute into out (6144 bytes). 1, or 0 after the last. */
static inline int objdb_next_attribute(const char* objfile, const char* object, char* out) {
  return _qe_ld_29(objfile, object, out);
}
/* Steps to the first attribute of object, keeping its name in the library. 1 or 0. */
static inline int objdb_first_attribute_kept(const char* objfile, const char* object) {
  return _qe_ld_46(objfile, object);
}
/* Steps to the next attribute of object, keeping its name in the library. 1 or 0. */
static inline int objdb_next_attribute_kept(const char* objfile, const char* object) {
  return _qe_ld_47(objfile, object);
}
/* The type closure of object (its type objects, theirs, and so on) as a list string into out (6144
 * bytes). 1 or 0. */
static inline int objdb_type_closure(const char* objfile, const char* object, char* out) {
  return _qe_ld_7(objfile, object, out);
}
/* All object names of objfile as a list string into out of size bytes. 1, or 0 with out empty (14:
 * it does not fit). */
static inline int objdb_object_names(const char* objfile, char* out, int size) {
  return _qe_ld_5(objfile, out, size);
}
/* The names of the objects meeting every condition (an array of "attribute:value" texts ending
 * with an empty text; null: none) into out of size bytes. 1 or 0 (14: it does not fit). */
static inline int objdb_find(const char* objfile, char** conditions, char* out, int size) {
  return _qe_ld_1(objfile, conditions, out, size);
}
/* The objects of the list string names (names_size bytes of working room) that meet the
 * conditions, into out of out_size bytes. 1 or 0. */
static inline int objdb_find_among(const char* objfile, const char* names, int names_size,
                                    char** conditions, char* out, int out_size) {
  return _qe_ld_2(objfile, names, names_size, conditions, out, out_size);
}

/* ---- Result codes and their text ------------------------------------------------------------- */

/* The result code of the last operation: 0 success, a positive code otherwise (13 before start). */
static inline int objdb_result(void) { return _qe_ld_55(); }
/* The last record-engine code of the last operation: 0, or a negative engine code. */
static inline int objdb_engine_result(void) { return _qe_ld_54(); }
/* Writes the text of the last result into out (at least 64 bytes) and returns out. */
static inline char* objdb_result_text(char* out) { return _qe_ld_39(out); }
/* The meaning in words of the last result code (objdb_code_meaning of objdb_result()). */
static inline const char* objdb_result_meaning(void) { return objdb_code_meaning(_qe_ld_55()); }

/* ---- Object text import and export ----------------------------------------------------------- */

/* Imports the object text of text_file into a new object file. 1 or 0. */
static inline int objdb_import_new(const char* objfile, const char* text_file) {
  return _qe_ld_50(objfile, text_file);
}
/* Imports the object text of text_file into an existing object file. 1 or 0. */
static inline int objdb_import(const char* objfile, const char* text_file) {
  return _qe_ld_53(objfile, text_file);
}
/* Exports the objects named in the list string names (empty: all) as object text to text_file. 1
 * or 0. */
static inline int objdb_export(const char* objfile, const char* text_file, const char* names) {
  return _qe_ld_51(objfile, text_file, names);
}

/* ---- Lookups through parent object files ----------------------------------------------------- */

/* Registers parents (a list string of object-file names) for objfile, in place of any earlier
 * entry. 1 or 0. */
static inline int objdb_set_parents(const char* objfile, const char* parents) {
  return _qe_ld_40(objfile, parents);
}
/* Removes the parents of objfile: 1 when there was an entry, else 0. */
static inline int objdb_remove_parents(const char* objfile) { return _qe_ld_41(objfile); }
/* The parents registered for objfile (owned by the library), or null. */
static inline const char* objdb_parents(const char* objfile) { return _qe_ld_49(objfile); }
/* 1 when object exists in objfile or in one of its parents, else 0. */
static inline int objdb_object_exists(const char* objfile, const char* object) {
  return _qe_ld_27(objfile, object);
}
/* The attribute names of object, from objfile or the first parent where it has attributes, into
 * out of size bytes. 1 or 0. */
static inline int objdb_attribute_names(const char* objfile, const char* object, char* out,
                                         int size) {
  return _qe_ld_6(objfile, object, out, size);
}
/* Reads the value of attribute over parents into the library, where objdb_store_fetched_value
 * takes it. 1 or 0. */
static inline int objdb_fetch_value(const char* objfile, const char* object,
                                     const char* attribute) {
  return _qe_ld_42(objfile, object, attribute);
}
/* Sets the mode word of the value searches: "inherit" follows type chains (returns 0), any other
 * word turns that off (returns 1). */
static inline int objdb_set_search_mode(const char* mode) { return _qe_ld_48(mode); }
/* One value read in objfile alone by the wanted kind (OBJDB_WANT_*): 1 when the value is of that
 * kind. */
static inline int objdb_get_in_file(const char* objfile, const char* object, const char* attribute,
                                     char* text_out, char* kind_out, double* number_out,
                                     int wanted) {
  return _qe_ld_44(objfile, object, attribute, text_out, kind_out, number_out, wanted);
}
/* The value search over parents, following type chains when mode is "inherit", by the wanted kind:
 * 1 when found. */
static inline int objdb_search_value(const char* objfile, const char* object,
                                      const char* attribute, char* text_out, char* kind_out,
                                      double* number_out, const char* mode, int wanted) {
  return _qe_ld_45(objfile, object, attribute, text_out, kind_out, number_out, mode, wanted);
}
/* objdb_search_value for any value; kind_out (2 bytes) takes the kind letter. */
static inline int objdb_get_any(const char* objfile, const char* object, const char* attribute,
                                 char* text_out, char* kind_out, double* number_out,
                                 const char* mode) {
  return _qe_ld_8(objfile, object, attribute, text_out, kind_out, number_out, mode);
}
/* objdb_search_value for a number into *number_out. */
static inline int objdb_get_number(const char* objfile, const char* object, const char* attribute,
                                    double* number_out, const char* mode) {
  return _qe_ld_9(objfile, object, attribute, number_out, mode);
}
/* objdb_search_value for a text or list that is not empty, into text_out (6144 bytes). */
static inline int objdb_get_text(const char* objfile, const char* object, const char* attribute,
                                  char* text_out, const char* mode) {
  return _qe_ld_10(objfile, object, attribute, text_out, mode);
}
/* objdb_search_value for a number, or a text or list that is not empty. */
static inline int objdb_get_text_or_number(const char* objfile, const char* object,
                                            const char* attribute, char* text_out,
                                            double* number_out, const char* mode) {
  return _qe_ld_11(objfile, object, attribute, text_out, number_out, mode);
}

/* ---- Object-file maintenance, object copy, attribute-named functions ------------------------- */

/* Copies the five files of objfile to ".bk1" to ".bk5". 1 when the last copy succeeded, else 0. */
static inline int objdb_backup_file(const char* objfile) { return _qe_ld_35(objfile); }
/* Copies the five files of from_objfile over those of to_objfile. 1 when the last copy succeeded,
 * else 0. */
static inline int objdb_copy_file(const char* from_objfile, const char* to_objfile) {
  return _qe_ld_36(from_objfile, to_objfile);
}
/* Deletes the five files of objfile. 0 when the last was removed, non-zero otherwise. */
static inline int objdb_delete_file(const char* objfile) { return _qe_ld_26(objfile); }
/* Backs objfile up, then keeps only live records and builds its index files anew. 1 or 0. */
static inline int objdb_reorganise_file(const char* objfile) { return _qe_ld_37(objfile); }
/* Copies object, found in source_objfile or a parent, into target_objfile as new_object. 1 or 0. */
static inline int objdb_copy_object(const char* source_objfile, const char* object,
                                     const char* target_objfile, const char* new_object) {
  return _qe_ld_38(source_objfile, object, target_objfile, new_object);
}
/* Calls the function that the text value of attribute names (library and function). Its result, 0
 * or -1. */
static inline int objdb_call_function(const char* objfile, const char* object,
                                       const char* attribute) {
  return _qe_ld_30(objfile, object, attribute);
}

/* ---- The convenience family: 0 for success or the result code -------------------------------- */

/* Imports text_file into a new object file: 0 or the result code (26: text file unreadable). */
static inline int objdb_simple_import_new(const char* text_file, const char* objfile) {
  return _qe_af3_1(text_file, objfile);
}
/* Exports all objects of objfile to text_file: 0 or the result code. */
static inline int objdb_simple_export_all(const char* text_file, const char* objfile) {
  return _qe_af3_20(text_file, objfile);
}
/* objdb_create_file: 0 or the result code. */
static inline int objdb_simple_create_file(const char* objfile) { return _qe_af3_11(objfile); }
/* objdb_open_file: 0 or the result code. */
static inline int objdb_simple_open_file(const char* objfile) { return _qe_af3_2(objfile); }
/* objdb_open_file_read_only: 0 or the result code. */
static inline int objdb_simple_open_file_read_only(const char* objfile) {
  return _qe_af3_3(objfile);
}
/* objdb_close_file_compacting: 0 or the result code. */
static inline int objdb_simple_close_file_compacting(const char* objfile) {
  return _qe_af3_4(objfile);
}
/* objdb_close_file: 0 or the result code. */
static inline int objdb_simple_close_file(const char* objfile) { return _qe_af3_5(objfile); }
/* Creates object with an empty type text: 0 or the result code. */
static inline int objdb_simple_create_object(const char* objfile, const char* object) {
  return _qe_af3_12(objfile, object);
}
/* Creates object with type_text: 0 or the result code. */
static inline int objdb_simple_create_typed_object(const char* objfile, const char* object,
                                                    const char* type_text) {
  return _qe_af3_13(objfile, object, type_text);
}
/* objdb_delete_object: 0 or the result code. */
static inline int objdb_simple_delete_object(const char* objfile, const char* object) {
  return _qe_af3_16(objfile, object);
}
/* objdb_add_attribute: 0 or the result code. */
static inline int objdb_simple_add_attribute(const char* objfile, const char* object,
                                              const char* attribute) {
  return _qe_af3_14(objfile, object, attribute);
}
/* objdb_delete_attribute: 0 or the result code. */
static inline int objdb_simple_delete_attribute(const char* objfile, const char* object,
                                                 const char* attribute) {
  return _qe_af3_15(objfile, object, attribute);
}
/* The attribute names of object over parents into out (6144 bytes): 0 or the result code. */
static inline int objdb_simple_attribute_names(const char* objfile, const char* object, char* out) {
  return _qe_af3_6(objfile, object, out);
}
/* The first attribute name of object in objfile into out (6144 bytes; empty on failure): 0 or the
 * result code. */
static inline int objdb_simple_first_attribute(const char* objfile, const char* object, char* out) {
  return _qe_af3_7(objfile, object, out);
}
/* The next attribute name into out (6144 bytes; empty on failure): 0 or the result code. */
static inline int objdb_simple_next_attribute(const char* objfile, const char* object, char* out) {
  return _qe_af3_8(objfile, object, out);
}
/* Adds a value of the kind named by kind ("c" text, "x" list, other a number): 0, the result code,
 * or OBJDB_AF3_NO_ATTRIBUTE_NAME. */
static inline int objdb_simple_add_value(const char* objfile, const char* object,
                                          const char* attribute, const char* kind, const char* text,
                                          double number) {
  return _qe_af3_18(objfile, object, attribute, kind, text, number);
}
/* 1 when object exists in objfile or one of its parents, else 0 (a flag, not a code). */
static inline int objdb_simple_object_exists(const char* objfile, const char* object) {
  return _qe_af3_32(objfile, object);
}
/* Does nothing. */
static inline void objdb_simple_nothing(void) { _qe_af3_23(); }
/* Typed read over parents: OBJDB_AF3_TEXT, OBJDB_AF3_LIST or OBJDB_AF3_NUMBER by the kind of the
 * value, or the search's result code; format non-zero also writes a number as text. */
static inline int objdb_simple_get(const char* objfile, const char* object, const char* attribute,
                                    char* text_out, double* number_out, int format) {
  return _qe_af3_9(objfile, object, attribute, text_out, number_out, format);
}
/* objdb_simple_get along type chains too. */
static inline int objdb_simple_get_inherited(const char* objfile, const char* object,
                                              const char* attribute, char* text_out,
                                              double* number_out, int format) {
  return _qe_af3_10(objfile, object, attribute, text_out, number_out, format);
}
/* 0 when the read of objdb_simple_get finds no such attribute, else 1. */
static inline int objdb_simple_has_attribute(const char* objfile, const char* object,
                                              const char* attribute) {
  return _qe_af3_19(objfile, object, attribute);
}
/* The number of attributes of object in objfile alone; -1 for a name over 399 characters. */
static inline int objdb_simple_count_attributes(const char* objfile, const char* object) {
  return _qe_af3_31(objfile, object);
}
/* The name of the first attribute of object whose value holds element as an element, into out (400
 * bytes; empty when none): 0 or 14. */
static inline int objdb_simple_attribute_holding(const char* objfile, const char* object,
                                                  const char* element, char* out) {
  return _qe_af3_29(objfile, object, element, out);
}
/* Removes the first element equal to element from the value of attribute and stores the list in
 * objfile: the code of the store. */
static inline int objdb_simple_remove_element(const char* objfile, const char* object,
                                               const char* attribute, const char* element) {
  return _qe_af3_30(objfile, object, attribute, element);
}

/* ---- List-string utilities (a list string: elements separated by newlines) ------------------- */

/* Removes white space from both ends of text in place: 0, or OBJDB_AF3_BLANK when nothing else was
 * in it. */
static inline int objdb_text_trim(char* text) { return _qe_af3_21(text); }
/* The number of non-empty elements of list. */
static inline int objdb_list_count(const char* list) { return _qe_af3_22(list); }
/* Moves the first element of list into element (strlen(list) + 1 bytes): 0, or OBJDB_AF3_EMPTY. */
static inline int objdb_list_take_first(char* list, char* element) {
  return _qe_af3_24(list, element);
}
/* Copies the first element of list into line (strlen(list) + 1 bytes): 0, or OBJDB_AF3_EMPTY. */
static inline int objdb_list_first(const char* list, char* line) { return _qe_af3_25(list, line); }
/* Sets *token to *cursor, ends it at the first separator and moves *cursor past it. */
static inline void objdb_text_split(char** cursor, char** token, char separator) {
  _qe_af3_26(cursor, token, separator);
}
/* Removes the first element of list equal to element (list: strlen(list) + 2 bytes): 0 or 14. */
static inline int objdb_list_remove(char* list, const char* element) {
  return _qe_af3_27(list, element);
}
/* Removes every element of list beginning with prefix (list: strlen(list) + 2 bytes): 0 or 14. */
static inline int objdb_list_remove_prefixed(char* list, const char* prefix) {
  return _qe_af3_28(list, prefix);
}
/* 1 when element is an element of list, else 0. */
static inline int objdb_list_has(const char* list, const char* element) {
  return _qe_af3_33(list, element);
}

#endif
