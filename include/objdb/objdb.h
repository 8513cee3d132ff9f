/* objdb: the exported functions of libobjdb.so.
 *
 * A host starts the library, names object files by their base path in every call, and reads the
 * outcome of the last call through the result getters. The `_qe_ld_` calls return 1 for success
 * and 0 for failure; `_qe_ld_55` then gives the result code and `_qe_ld_39` its text. */
#ifndef OBJDB_OBJDB_H
#define OBJDB_OBJDB_H

#include <stdint.h>

#include "objdb/objdb_export.h"

/* ---- Library start and end, object files ---------------------------------------------------- */

/* Starts the library; `_qe_ld_52` with region locking for object files shared between
 * processes. A start while the library runs ends it first (closing every object file). Returns 1,
 * or 0 when memory is short; a failed engine start shows in `_qe_ld_55` (12). */
/* Also objdb_start (objdb_calls.h). */
OBJDB_API int _qe_ld_3(void);
/* Also objdb_start_shared (objdb_calls.h). */
OBJDB_API int _qe_ld_52(void);

/* Ends the library: closes every object file (compacting changed ones), ends the engine. 1. */
/* Also objdb_end (objdb_calls.h). */
OBJDB_API int _qe_ld_4(void);

/* Object files are named by their base path (at most 507 characters; longer gives 0 with
 * result 14). Up to seven are open at once; a call on an object file that is not open opens it
 * for writing, closing the one opened longest ago when seven are open. */
/* Also objdb_create_file (objdb_calls.h). */
OBJDB_API int _qe_ld_22(const char* objfile); /* create (replacing any old one) */
/* Also objdb_open_file (objdb_calls.h). */
OBJDB_API int _qe_ld_32(const char* objfile); /* open for writing */
/* Also objdb_open_file_read_only (objdb_calls.h). */
OBJDB_API int _qe_ld_31(const char* objfile); /* open read-only */
/* Also objdb_close_file_compacting (objdb_calls.h). */
OBJDB_API int _qe_ld_34(const char* objfile); /* close, compacting changed files in write mode */
/* Also objdb_close_file (objdb_calls.h). */
OBJDB_API int _qe_ld_33(const char* objfile); /* close */
/* Also objdb_file_is_open (objdb_calls.h). */
OBJDB_API int _qe_ld_57(const char* objfile); /* 1 when open, else 0 */

/* ---- Objects and attributes ----------------------------------------------------------------
 * The first argument names the object file. A null text argument leaves its request field as the
 * previous call left it. Object names hold at most 127 bytes, attribute names and values at most
 * 6143; a longer argument gives 0 with result 14 and changes nothing. Values are texts, lists
 * (list strings: elements separated by newlines) or numbers. */
/* Also objdb_create_object (objdb_calls.h). */
OBJDB_API int _qe_ld_20(const char* objfile, const char* object, const char* type_text);
/* Also objdb_delete_object (objdb_calls.h). */
OBJDB_API int _qe_ld_25(const char* objfile, const char* object);
/* Also objdb_add_attribute (objdb_calls.h). */
OBJDB_API int _qe_ld_21(const char* objfile, const char* object, const char* attribute);
/* Also objdb_delete_attribute (objdb_calls.h). */
OBJDB_API int _qe_ld_24(const char* objfile, const char* object, const char* attribute);
/* Empties the value of attribute (or the type text, for "type"); text is not used. */
/* Also objdb_empty_value (objdb_calls.h). */
OBJDB_API int _qe_ld_23(const char* objfile, const char* object, const char* attribute,
                        const char* text);
/* Number values: _qe_ld_12 adds (sets), _qe_ld_16 sets, replacing any value. */
/* Also objdb_add_number (objdb_calls.h). */
OBJDB_API int _qe_ld_12(const char* objfile, const char* object, const char* attribute,
                        double number);
/* Also objdb_set_number (objdb_calls.h). */
OBJDB_API int _qe_ld_16(const char* objfile, const char* object, const char* attribute,
                        double number);
/* Text values: a text of more than one element (not starting with a newline) is stored as a
 * list. _qe_ld_13 replaces a list value and sets a text; _qe_ld_17 always replaces. */
/* Also objdb_add_text (objdb_calls.h). */
OBJDB_API int _qe_ld_13(const char* objfile, const char* object, const char* attribute,
                        const char* text);
/* Also objdb_set_text (objdb_calls.h). */
OBJDB_API int _qe_ld_17(const char* objfile, const char* object, const char* attribute,
                        const char* text);
/* List values: _qe_ld_14 appends to an existing list value, _qe_ld_18 replaces it. */
/* Also objdb_append_list (objdb_calls.h). */
OBJDB_API int _qe_ld_14(const char* objfile, const char* object, const char* attribute,
                        const char* list);
/* Also objdb_set_list (objdb_calls.h). */
OBJDB_API int _qe_ld_18(const char* objfile, const char* object, const char* attribute,
                        const char* list);
/* A value of the kind named by the first letter of kind ("c" text, "x" list, any other a number
 * taken from *number): _qe_ld_15 adds, _qe_ld_19 sets. */
/* Also objdb_add_value (objdb_calls.h). */
OBJDB_API int _qe_ld_15(const char* objfile, const char* object, const char* attribute,
                        const char* text, const double* number, const char* kind);
/* Also objdb_set_value (objdb_calls.h). */
OBJDB_API int _qe_ld_19(const char* objfile, const char* object, const char* attribute,
                        const char* text, const double* number, const char* kind);
/* Writes the value that the preceding read left in the library into attribute. */
/* Also objdb_store_fetched_value (objdb_calls.h). */
OBJDB_API int _qe_ld_43(const char* objfile, const char* object, const char* attribute);

/* ---- Enumeration ------------------------------------------------------------------------------
 * Out buffers hold at least 6144 bytes unless a size is given. */
/* Also objdb_first_attribute (objdb_calls.h). */
OBJDB_API int _qe_ld_28(const char* objfile, const char* object, char* out); /* first attribute */
/* Also objdb_next_attribute (objdb_calls.h). */
OBJDB_API int _qe_ld_29(const char* objfile, const char* object, char* out); /* next attribute */
/* Also objdb_first_attribute_kept (objdb_calls.h). */
OBJDB_API int _qe_ld_46(const char* objfile, const char* object); /* first, kept in the library */
/* Also objdb_next_attribute_kept (objdb_calls.h). */
OBJDB_API int _qe_ld_47(const char* objfile, const char* object); /* next, kept in the library */
/* Also objdb_type_closure (objdb_calls.h). */
OBJDB_API int _qe_ld_7(const char* objfile, const char* object, char* out); /* type closure */
/* Result lists into out of size bytes (out is the empty text on failure). conditions is an array
 * of "attribute:value" texts ending with an empty text. */
/* Also objdb_object_names (objdb_calls.h). */
OBJDB_API int _qe_ld_5(const char* objfile, char* out, int size); /* all object names */
/* Also objdb_find (objdb_calls.h). */
OBJDB_API int _qe_ld_1(const char* objfile, char** conditions, char* out, int size);
/* Also objdb_find_among (objdb_calls.h). */
OBJDB_API int _qe_ld_2(const char* objfile, const char* names, int names_size, char** conditions,
                       char* out, int out_size);

/* ---- Result codes and their text ------------------------------------------------------------ */

/* The result code of the last operation: 0 success, a positive code of the object layer
 * otherwise. Before library start or after library end: 13 (not started). */
/* Also objdb_result (objdb_calls.h). */
OBJDB_API int _qe_ld_55(void);

/* The last record-engine result of the last operation: 0, or a negative engine code. */
/* Also objdb_engine_result (objdb_calls.h). */
OBJDB_API int _qe_ld_54(void);

/* Writes "ZEL - error <code>." for the result of the last operation into out (at least 64
 * bytes) and returns out. */
/* Also objdb_result_text (objdb_calls.h). */
OBJDB_API char* _qe_ld_39(char* out);

/* Writes "ZEL - error <code>." for any code into out (at least 64 bytes) and returns out. */
OBJDB_API char* obj_err_get_error_text(int code, char* out);

/* The library's version text, such as "0.1.0": the version of the library running. The macros
 * give the version of the header a host compiled against; the build takes its version from them. */
#define OBJDB_VERSION_MAJOR 0
#define OBJDB_VERSION_MINOR 1
#define OBJDB_VERSION_PATCH 0
OBJDB_API const char* objdb_version(void);

/* ---- Object text import and export --------------------------------------------------------
 * Each closes every open object file first and returns 1 when its operation ends with result 0,
 * else 0. A text file that does not exist makes the imports return 0 with the result unchanged;
 * a missing ".d0i" of objfile (i = 1-5) gives 0 with result 20 + i where it must exist. */
/* Also objdb_import_new (objdb_calls.h). */
OBJDB_API int _qe_ld_50(const char* objfile, const char* text_file); /* into a new object file */
/* Also objdb_import (objdb_calls.h). */
OBJDB_API int _qe_ld_53(const char* objfile, const char* text_file); /* into an existing one */
/* Exports the objects named in the list string names (empty: all objects; null: the names the
 * library holds from the last call) to text_file. */
/* Also objdb_export (objdb_calls.h). */
OBJDB_API int _qe_ld_51(const char* objfile, const char* text_file, const char* names);

/* ---- Lookups through parent object files ----------------------------------------------------
 * An object file can name parent object files. A search first tries the object file named;
 * when that fails it tries each registered parent in the order registered, and the first try
 * that succeeds ends it. The parents of a parent are never tried. A parent that is not open is
 * opened for writing. After a failed search `_qe_ld_55` gives the code of the last try. */

/* Registers parents (a list string of object-file names, at most 2559 bytes, each name at most
 * 511) for objfile, in place of any earlier entry. 0 when parents is null or empty, when it
 * does not fit (result 14) or when the registry refuses it; else 1. */
/* Also objdb_set_parents (objdb_calls.h). */
OBJDB_API int _qe_ld_40(const char* objfile, const char* parents);
/* Removes the parents of objfile: 1 when there was an entry, else 0. */
/* Also objdb_remove_parents (objdb_calls.h). */
OBJDB_API int _qe_ld_41(const char* objfile);
/* The parents registered for objfile (owned by the library), or null. */
/* Also objdb_parents (objdb_calls.h). */
OBJDB_API const char* _qe_ld_49(const char* objfile);

/* 1 when object exists in objfile or in one of its parents. */
/* Also objdb_object_exists (objdb_calls.h). */
OBJDB_API int _qe_ld_27(const char* objfile, const char* object);
/* The attribute names of object, from objfile or the first parent where it has attributes, into
 * out of size bytes (the empty text on failure). */
/* Also objdb_attribute_names (objdb_calls.h). */
OBJDB_API int _qe_ld_6(const char* objfile, const char* object, char* out, int size);

/* Reads the value of attribute into the library, where `_qe_ld_43` takes it: 1 when objfile,
 * or else the first parent that has it, holds a number or a text that is not empty. An
 * attribute of objfile holding the empty text gives 0 without trying the parents. Type chains
 * are followed as the last mode word (`_qe_ld_48`) said. */
/* Also objdb_fetch_value (objdb_calls.h). */
OBJDB_API int _qe_ld_42(const char* objfile, const char* object, const char* attribute);

/* The mode word of the value searches: "inherit", in any letter case, makes a read follow the
 * object's type chain (and returns 0); any other word turns that off (and returns 1). */
/* Also objdb_set_search_mode (objdb_calls.h). */
OBJDB_API int _qe_ld_48(const char* mode);

/* Wanted kinds of the value reads below. */
#define OBJDB_WANT_NUMBER 0         /* a number */
#define OBJDB_WANT_TEXT 1           /* a text or list that is not empty */
#define OBJDB_WANT_TEXT_OR_NUMBER 2 /* a number, or a text or list that is not empty */
#define OBJDB_WANT_ANY 3            /* any value (any other wanted value counts as this too) */

/* One value read in objfile alone, with the operation and mode the library holds: 1 when the
 * value is of the wanted kind. text_out (6144 bytes) and *number_out are cleared first and take
 * the value by the wanted kind; kind_out (2 bytes) takes the kind letter ("c" text, "x" list,
 * other letters a number) for OBJDB_WANT_ANY only. Any out may be null. */
/* Also objdb_get_in_file (objdb_calls.h). */
OBJDB_API int _qe_ld_44(const char* objfile, const char* object, const char* attribute,
                        char* text_out, char* kind_out, double* number_out, int wanted);
/* The value search over parents, following type chains when mode is "inherit": with type
 * chains, each parent is asked for the object and then for every object that the type closures
 * read in the object files tried before it name. After a failed search text_out is empty and
 * *number_out 0. */
/* Also objdb_search_value (objdb_calls.h). */
OBJDB_API int _qe_ld_45(const char* objfile, const char* object, const char* attribute,
                        char* text_out, char* kind_out, double* number_out, const char* mode,
                        int wanted);
/* _qe_ld_45 for any value, a number, a text, and a text or number. */
/* Also objdb_get_any (objdb_calls.h). */
OBJDB_API int _qe_ld_8(const char* objfile, const char* object, const char* attribute,
                       char* text_out, char* kind_out, double* number_out, const char* mode);
/* Also objdb_get_number (objdb_calls.h). */
OBJDB_API int _qe_ld_9(const char* objfile, const char* object, const char* attribute,
                       double* number_out, const char* mode);
/* Also objdb_get_text (objdb_calls.h). */
OBJDB_API int _qe_ld_10(const char* objfile, const char* object, const char* attribute,
                        char* text_out, const char* mode);
/* Also objdb_get_text_or_number (objdb_calls.h). */
OBJDB_API int _qe_ld_11(const char* objfile, const char* object, const char* attribute,
                        char* text_out, double* number_out, const char* mode);

/* ---- List loaders ------------------------------------------------------------------------
 * Move the attributes of one object between an object file and the list library's structures
 * (qelista.h): names into a list2 list, names and values into two parallel list2 lists, or pairs
 * into a slot tree; and back, replacing the object. Every list and tree made here belongs to the
 * caller. A failing loader or unloader shows a message through the support library's m_printf
 * and returns 0; work already done stays done. lo_tree_load and lo_tree_unload show no message,
 * nor do lo_load_list2 and lo_load_list2_sorted for an object that is nowhere. */

/* The attribute names of object as a new list2 list, from objfile or the first parent holding
 * the object; an object without attributes gives an empty list. 0 on failure. */
OBJDB_API int32_t lo_load_list2(const char* objfile, const char* object);
/* The same with the names in ascending order. */
OBJDB_API int32_t lo_load_list2_sorted(const char* objfile, const char* object);
/* Names into a new list at *names and their values as texts (numbers written as text) into a
 * new parallel list at *values; sorted non-zero orders the names. Both handles are stored
 * before anything can fail: the caller deletes them. 1 or 0. */
OBJDB_API int lo_load_list2_all_aux(const char* objfile, const char* object, int32_t* names,
                                    int32_t* values, int sorted);
OBJDB_API int lo_load_list2_all(const char* objfile, const char* object, int32_t* names,
                                int32_t* values);
OBJDB_API int lo_load_list2_all_sorted(const char* objfile, const char* object, int32_t* names,
                                       int32_t* values);
/* Removes from the two lists every pair whose value is the empty-value marker. */
OBJDB_API void lo_load_list2_trim(int32_t* names, int32_t* values);

/* Replace object by one whose attributes are the listed names, with empty texts (lo_unload_list2),
 * or with the listed values (lo_unload_list2_all): a value that reads as a number is stored as a
 * number, any other as a text (a list when it has more than one element). A handle that names
 * no list, or a values list shorter than the names, gives 0 and leaves the object as it was. */
OBJDB_API int lo_unload_list2(const char* objfile, const char* object, int32_t names);
OBJDB_API int lo_unload_list2_all(const char* objfile, const char* object, int32_t names,
                                  int32_t values);

/* The attributes of object in objfile as a new slot tree, name to value text; a number is stored
 * as the empty text. An object found only in a parent gives an empty tree. 0 on failure. */
OBJDB_API int32_t lo_tree_load(const char* objfile, const char* object);
/* Replaces object by the pairs of tree (numbers as numbers, other values as texts). 1, or 0
 * when the tree is no tree or the object cannot be created. */
OBJDB_API int lo_tree_unload(const char* objfile, const char* object, int32_t tree);

/* Looks key up in the slot list (keys, values); the value's first element read as a number goes
 * to *number, its last element after the first to text (at least 300 bytes; empty for a value
 * of one element). 1 when the first element is a number; 0 when it is not, and 0 with both outs
 * untouched when the key is missing or its value is longer than 299 bytes. */
OBJDB_API int list2_get_slot_value_n(int32_t keys, int32_t values, const char* key,
                                     double* number, char* text);

/* ---- Object-file maintenance, object copy, attribute-named functions ------------------------
 * Backup, copy, delete and reorganisation work on the five files of an object file (".d01" to
 * ".d05"). An object file they concern that is open is closed first: a source (or the object
 * file backed up or reorganised) with compaction of changed data files, as `_qe_ld_34` closes
 * it, a copy's target and a deleted object file without. When closing a source fails, nothing
 * is copied and the call fails with the close's code in `_qe_ld_55`. A name longer than 507
 * characters gives the failure with result 14. Before library start no file is touched. */

/* Copies the five files to ".bk1" to ".bk5" beside them as one set: each is copied whole under a
 * work name and flushed, then the five are renamed into place. 1 when all five are in place, 0
 * otherwise (20 + i: part i missing; 48: another process writes the object file; 51: a file could
 * not be written), the previous backup then left whole. */
/* Also objdb_backup_file (objdb_calls.h). */
OBJDB_API int _qe_ld_35(const char* objfile);
/* Copies the five files of from_objfile over those of to_objfile as one set, as `_qe_ld_35`
 * does: 1 when all five are in place, else 0 with the target as it was (20 + i, 48 when another
 * process writes the source or the target, 51). */
/* Also objdb_copy_file (objdb_calls.h). */
OBJDB_API int _qe_ld_36(const char* from_objfile, const char* to_objfile);
/* Deletes the five files; every file is tried. The outcome of the last (".d05"): 0 removed,
 * non-zero not. An object file another process writes is not touched (non-zero, result 48). */
/* Also objdb_delete_file (objdb_calls.h). */
OBJDB_API int _qe_ld_26(const char* objfile);
/* Backs the object file up (as `_qe_ld_35`; a failed backup ends the call before anything
 * changes), then reorganises it: the data files keep only live records and the index files are
 * built anew; ".d05" is not changed. The result is checked as `objdb_check_file` checks: 1 when
 * the reorganisation ends with result 0 and the check finds nothing, else 0 (a missing ".d0i"
 * gives result 20 + i; 48 busy; 52 the check still finds disagreements, each shown as a user
 * message). */
/* Also objdb_reorganise_file (objdb_calls.h). */
OBJDB_API int _qe_ld_37(const char* objfile);

/* Copies object, found in source_objfile or one of its parents, into target_objfile as
 * new_object (created with an empty type text unless it exists): every attribute value that the
 * object has there, read over that object file's parents without type chains. The type text is
 * not copied. 1 when every attribute was copied or skipped (no value anywhere); 0 for a missing
 * object or an object without attributes (silently) and for a failure, which shows "An error
 * occurred in processing an object file LOBJ44-<code>" (reading the names), "...LOBJ46-<code>"
 * (writing a value) or "...LOBJ466-<code>" (reading a value) through the support library's
 * m_printf. Values copied before a failure stay. Null names are the empty text. */
/* Also objdb_copy_object (objdb_calls.h). */
OBJDB_API int _qe_ld_38(const char* source_objfile, const char* object,
                        const char* target_objfile, const char* new_object);

/* The record handed to a function that `_qe_ld_30` calls: three zero-terminated texts, each
 * field zero beyond its text. */
#define LD_CALL_OBJFILE_BYTES 512
#define LD_CALL_OBJECT_BYTES 128
#define LD_CALL_ATTRIBUTE_BYTES 128
typedef struct ld_call_record {
  char objfile[LD_CALL_OBJFILE_BYTES];     /* offset 0 */
  char object[LD_CALL_OBJECT_BYTES];       /* offset 512 */
  char attribute[LD_CALL_ATTRIBUTE_BYTES]; /* offset 640; 768 bytes in all */
} ld_call_record;

/* Calls the function that the text value of attribute names: the value is read like
 * `_qe_ld_10` with the mode word "inherit" (over parents, along type chains), its first element
 * names a shared library (a path, or a name the platform's dynamic loader finds) and its second
 * the function, of the form int function(void* record), which gets a pointer to an
 * ld_call_record of objfile, object and attribute. The library is loaded for the call and
 * released after it. Returns the function's result; 0 when the value cannot be read (also with
 * result 14 for a value over 1023 characters, a library or function name over 511 or an argument
 * that does not fit its field); -1 when the library or the function cannot be found (a value of
 * one element names no function). The function runs inside the host: an object file that names
 * libraries is code the host trusts. */
/* Also objdb_call_function (objdb_calls.h). */
OBJDB_API int _qe_ld_30(const char* objfile, const char* object, const char* attribute);

/* ---- The convenience family `_qe_af3_` --------------------------------------------------------
 * A second, simpler way into the library. Most calls run one `_qe_ld_` call and return 0 when it
 * succeeded, else the result code it left (the code `_qe_ld_55` gives; 13 before start). The
 * typed reads answer with the kind of the value instead, and the list-string utilities edit the
 * caller's texts in place. Each utility and procedure works in fixed texts of its own; an input
 * over its limit (given below in characters) is refused with nothing changed. */

/* Codes of the family's own. */
#define OBJDB_AF3_TEXT 101               /* typed read: the value is a text */
#define OBJDB_AF3_NUMBER 102             /* typed read: the value is a number */
#define OBJDB_AF3_LIST 104               /* typed read: the value is a list */
#define OBJDB_AF3_BLANK 107              /* _qe_af3_21: nothing but white space was left */
#define OBJDB_AF3_EMPTY 112              /* _qe_af3_24, _qe_af3_25: no element to take */
#define OBJDB_AF3_NO_ATTRIBUTE_NAME (-1) /* _qe_af3_18, _qe_af3_30: empty attribute name */

/* Import into a new object file and export of all objects. A text file that cannot be read gives
 * 26 even where the import itself leaves the result code as it was. */
/* Also objdb_simple_import_new (objdb_calls.h). */
OBJDB_API int _qe_af3_1(const char* text_file, const char* objfile);
/* Also objdb_simple_export_all (objdb_calls.h). */
OBJDB_API int _qe_af3_20(const char* text_file, const char* objfile);

/* Object files: create, open for writing, open read-only, close compacting changed files, close. */
/* Also objdb_simple_create_file (objdb_calls.h). */
OBJDB_API int _qe_af3_11(const char* objfile);
/* Also objdb_simple_open_file (objdb_calls.h). */
OBJDB_API int _qe_af3_2(const char* objfile);
/* Also objdb_simple_open_file_read_only (objdb_calls.h). */
OBJDB_API int _qe_af3_3(const char* objfile);
/* Also objdb_simple_close_file_compacting (objdb_calls.h). */
OBJDB_API int _qe_af3_4(const char* objfile);
/* Also objdb_simple_close_file (objdb_calls.h). */
OBJDB_API int _qe_af3_5(const char* objfile);

/* Objects: create without a type text, create with one, delete. */
/* Also objdb_simple_create_object (objdb_calls.h). */
OBJDB_API int _qe_af3_12(const char* objfile, const char* object);
/* Also objdb_simple_create_typed_object (objdb_calls.h). */
OBJDB_API int _qe_af3_13(const char* objfile, const char* object, const char* type_text);
/* Also objdb_simple_delete_object (objdb_calls.h). */
OBJDB_API int _qe_af3_16(const char* objfile, const char* object);

/* Attributes: add one with an empty text, delete one. */
/* Also objdb_simple_add_attribute (objdb_calls.h). */
OBJDB_API int _qe_af3_14(const char* objfile, const char* object, const char* attribute);
/* Also objdb_simple_delete_attribute (objdb_calls.h). */
OBJDB_API int _qe_af3_15(const char* objfile, const char* object, const char* attribute);

/* The attribute names of object over parents (out: 6144 bytes); its first and next attribute
 * name in objfile (out: 6144 bytes, the empty text on failure). */
/* Also objdb_simple_attribute_names (objdb_calls.h). */
OBJDB_API int _qe_af3_6(const char* objfile, const char* object, char* out);
/* Also objdb_simple_first_attribute (objdb_calls.h). */
OBJDB_API int _qe_af3_7(const char* objfile, const char* object, char* out);
/* Also objdb_simple_next_attribute (objdb_calls.h). */
OBJDB_API int _qe_af3_8(const char* objfile, const char* object, char* out);

/* Adds a value of the kind named by the first letter of kind ("c" text, "x" list, any other a
 * number), as `_qe_ld_15` does. An empty or null attribute name gives
 * OBJDB_AF3_NO_ATTRIBUTE_NAME and calls nothing. */
/* Also objdb_simple_add_value (objdb_calls.h). */
OBJDB_API int _qe_af3_18(const char* objfile, const char* object, const char* attribute,
                         const char* kind, const char* text, double number);

/* 1 when object exists in objfile or one of its parents, else 0 (a flag, not a code). */
/* Also objdb_simple_object_exists (objdb_calls.h). */
OBJDB_API int _qe_af3_32(const char* objfile, const char* object);

/* Does nothing. */
/* Also objdb_simple_nothing (objdb_calls.h). */
OBJDB_API void _qe_af3_23(void);

/* Typed reads: the value of attribute over parents (`_qe_af3_10` also along type chains) into
 * text_out (6144 bytes) and *number_out, which are cleared first. Returns OBJDB_AF3_TEXT,
 * OBJDB_AF3_LIST or OBJDB_AF3_NUMBER by the kind of the value (every kind letter other than "c"
 * and "x" is a number), or the search's result code (3: no such attribute, 1: no such object).
 * For a number and a non-zero format flag, text_out also receives the number with 16
 * significant digits: trailing zeros dropped, the point kept ("12.5", "3.", "-314150."), and the
 * exponent form with three exponent digits below 0.1 or from 1e16 on ("1.e-002", "2.5e+016");
 * "inf", "-inf" and "nan" for the values that are no numbers. Any out may be null. */
/* Also objdb_simple_get (objdb_calls.h). */
OBJDB_API int _qe_af3_9(const char* objfile, const char* object, const char* attribute,
                        char* text_out, double* number_out, int format);
/* Also objdb_simple_get_inherited (objdb_calls.h). */
OBJDB_API int _qe_af3_10(const char* objfile, const char* object, const char* attribute,
                         char* text_out, double* number_out, int format);
/* 0 when the read of `_qe_af3_9` finds no such attribute (3), else 1. */
/* Also objdb_simple_has_attribute (objdb_calls.h). */
OBJDB_API int _qe_af3_19(const char* objfile, const char* object, const char* attribute);

/* The number of attributes of object in objfile alone (0 for an object that does not exist);
 * -1 when a name is over 399 characters. */
/* Also objdb_simple_count_attributes (objdb_calls.h). */
OBJDB_API int _qe_af3_31(const char* objfile, const char* object);
/* Puts into out (400 bytes) the name of the first attribute of object in objfile whose value
 * (read as `_qe_af3_9` reads it, numbers as text) holds element as an element; the empty text
 * when none does. Returns 0; 14 with out empty when element, a name, or a value looked at before
 * a match is over 399 characters (or working memory cannot be had). */
/* Also objdb_simple_attribute_holding (objdb_calls.h). */
OBJDB_API int _qe_af3_29(const char* objfile, const char* object, const char* element, char* out);
/* Removes the first element equal to element from the value of attribute (read over parents as
 * `_qe_af3_9` reads it) and stores the shortened list, as a list, in objfile itself: each element
 * before the removed one is written back followed by a newline, the rest as it was (no element
 * equal: every element followed by a newline). Returns the code of the store;
 * OBJDB_AF3_NO_ATTRIBUTE_NAME for an empty attribute name; the read's code when there is no value
 * to read (nothing is changed); 14, with nothing changed, when element is over 99 characters or
 * the value or the new list over 399. */
/* Also objdb_simple_remove_element (objdb_calls.h). */
OBJDB_API int _qe_af3_30(const char* objfile, const char* object, const char* attribute,
                         const char* element);

/* List-string utilities. A list string is a text of elements separated by newlines. */

/* Removes white space (blank, tab, newline, vertical tab, form feed, carriage return) from both
 * ends of text in place: 0, or OBJDB_AF3_BLANK with text empty when nothing else was in it (also
 * for the empty text and a null one). */
/* Also objdb_text_trim (objdb_calls.h). */
OBJDB_API int _qe_af3_21(char* text);
/* The number of non-empty elements of list (runs of characters other than newline). */
/* Also objdb_list_count (objdb_calls.h). */
OBJDB_API int _qe_af3_22(const char* list);
/* Moves the first element of list into element (which holds strlen(list) + 1 bytes). A list that
 * begins with a newline gives the empty element and loses only that newline. 0, or
 * OBJDB_AF3_EMPTY for an empty list (or a null text). */
/* Also objdb_list_take_first (objdb_calls.h). */
OBJDB_API int _qe_af3_24(char* list, char* element);
/* Copies the first element of list into line (strlen(list) + 1 bytes) and leaves list as it was:
 * 0, or OBJDB_AF3_EMPTY with line empty for an empty or null list (or a null line). */
/* Also objdb_list_first (objdb_calls.h). */
OBJDB_API int _qe_af3_25(const char* list, char* line);
/* Splits at separators: sets *token to *cursor, ends the token at the first separator and moves
 * *cursor just past it, or to the end of the text when there is none (a separator of 0 is never
 * found). After the last token *cursor points at the empty text. */
/* Also objdb_text_split (objdb_calls.h). */
OBJDB_API void _qe_af3_26(char** cursor, char** token, char separator);
/* Removes the first element of list equal to element; each element before it is written back
 * followed by a newline and the rest as it was (no element equal: every element followed by a
 * newline, so list must hold strlen(list) + 2 bytes). Returns 0; 14, with list unchanged, when
 * list or the new list is over 4095 characters or element or an element of list over 511 (and
 * for a null list or element). */
/* Also objdb_list_remove (objdb_calls.h). */
OBJDB_API int _qe_af3_27(char* list, const char* element);
/* Removes every element of list that begins with prefix (the empty prefix removes all); the kept
 * ones are written back, each followed by a newline (list: strlen(list) + 2 bytes). Returns 0;
 * 14, with list unchanged, when list or the new list is over 4095 characters, an element of list
 * over 511 or prefix over 127 (and for a null list or prefix). */
/* Also objdb_list_remove_prefixed (objdb_calls.h). */
OBJDB_API int _qe_af3_28(char* list, const char* prefix);
/* 1 when element is an element of list (exact comparison), else 0; also 0 when list or element is
 * over 399 characters. */
/* Also objdb_list_has (objdb_calls.h). */
OBJDB_API int _qe_af3_33(const char* list, const char* element);

#endif
