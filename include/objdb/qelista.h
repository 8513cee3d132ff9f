/* qelista: objdb's list library (libqelista.so).
 *
 * Three shapes of list, shared by objdb and its hosts:
 *   - list strings: zero-terminated texts whose elements are separated by newlines, edited in
 *     place in the caller's buffers;
 *   - list2 lists: ordered lists of texts known by a handle; two of them (keys, values) used
 *     together form a slot list, a table from key text to value text;
 *   - slot trees: (key, value) text pairs known by a handle, walked with a callback.
 * Every function has C linkage; the library serves one thread at a time. Bad arguments (null
 * texts, handles that are 0, unknown or deleted) give a failure result, never a crash. */
#ifndef QELISTA_H
#define QELISTA_H

#include <stdint.h>

#include "objdb/objdb_export.h"

/* An export of libqelista.so. */
#define QELISTA_API OBJDB_EXTERN_C OBJDB_VISIBLE

/* ---- Result codes ---------------------------------------------------------------------------
 * Operations answer with a truth value; counts answer with a count or QELISTA_BAD_HANDLE. */
#define QELISTA_DONE 1        /* the operation was done (or: the test holds) */
#define QELISTA_FAILED 0      /* bad argument or handle, no room, not found (or: does not hold) */
#define QELISTA_BAD_HANDLE -1 /* list2_length of a handle that names no list */

/* Size of the value and list buffers objdb passes to the list-string functions. */
#define QELISTA_VALUE_SIZE 6144

/* ---- List strings ---------------------------------------------------------------------------
 * Elements are separated by newline characters (10). The empty text is the empty list. Elements
 * may be empty: a leading newline stands for an empty first element, and a final newline ends
 * the last element instead of starting an empty one, so "a\nb\n" holds "a" and "b", "\n" holds
 * one empty element, "a\n\n" holds "a" and an empty element.
 *
 * Buffer sizes: the functions without a size edit the caller's buffers assuming they are large
 * enough: an element buffer must hold strlen(list) + 1 bytes, and a list buffer its text after
 * the change (at most strlen(list) + strlen(element) + 3 bytes). Where that cannot be promised,
 * use the _n variants, which take the buffer's size in bytes and refuse (QELISTA_FAILED, nothing
 * changed) what does not fit. */

/* Moves the first element of list into element (removing it and its newline from list).
 * QELISTA_DONE, or QELISTA_FAILED with element empty when the list is empty (or null). */
QELISTA_API int list_pop_first(char* list, char* element);
QELISTA_API int list_pop_first_n(char* list, char* element, int32_t element_size);

/* Moves the last element of list into element. As list_pop_first. */
QELISTA_API int list_pop_last(char* list, char* element);
QELISTA_API int list_pop_last_n(char* list, char* element, int32_t element_size);

/* Appends element as the last element of list (an element holding newlines appends several). */
QELISTA_API int list_append(char* list, const char* element);
QELISTA_API int list_append_n(char* list, const char* element, int32_t list_size);

/* Appends, in order, each element of more that list does not hold yet (exact comparison; a
 * duplicate within more is added once). With the size: all or nothing. */
QELISTA_API int list_append_without_duplicates(char* list, const char* more);
QELISTA_API int list_append_without_duplicates_n(char* list, const char* more, int32_t list_size);

/* Returns the length of text before the first separator character (10 for newline, 58 for a
 * colon, any byte 1-255) and sets *next just past that separator; without a separator returns
 * strlen(text) and sets *next to null. A null text gives 0 and null. */
QELISTA_API int list_get_first_element_length(const char* text, char** next, int separator);

/* Number of elements of a list string (0 for an empty or null text). */
QELISTA_API int list_count_elements(const char* text);

/* Non-zero when text holds more than one element (a list value), 0 otherwise. */
QELISTA_API int list_is(const char* text);

/* Containment test: non-zero when every element of second is an element of first (exact
 * comparison, repeats ignored); so list_is_sublist(stored, wanted) asks whether the stored list
 * contains all of the wanted elements. An empty second is contained in any list. A null text
 * counts as the empty list. */
QELISTA_API int list_is_sublist(const char* first, const char* second);

/* ---- list2 lists ----------------------------------------------------------------------------
 * A list2 handle is a small positive integer (1 to QELISTA_MAX_LISTS). Handles are handed out
 * round the table, so a deleted handle stays refused until the whole table has been used once
 * more. The third argument of the adding functions is reserved: pass 0. */
#define QELISTA_MAX_LISTS 4096

/* A new empty list, or 0 when the table is full or memory runs out. */
QELISTA_API int32_t list2_create(void);

/* Deletes the list and its texts. QELISTA_DONE or QELISTA_FAILED (bad handle). */
QELISTA_API int list2_delete(int32_t handle);

/* Appends a copy of text as the last item. */
QELISTA_API int list2_append_to_end(int32_t handle, const char* text, int32_t reserved);

/* Inserts a copy of text before the first item that is greater byte by byte (strcmp order), so
 * a list filled only this way is in ascending order, equal texts in the order added. */
QELISTA_API int list2_add_sorted(int32_t handle, const char* text, int32_t reserved);

/* Reverses the order of the items. */
QELISTA_API int list2_reverse(int32_t handle);

/* Number of items, or QELISTA_BAD_HANDLE. */
QELISTA_API int32_t list2_length(int32_t handle);

/* The text of item index (from 0), owned by the list and valid until the list is changed or
 * deleted; null for a bad handle or index. *word (when word is not null) receives the item's
 * length; callers need not read it. */
QELISTA_API const char* list2_get_item(int32_t handle, int32_t index, int32_t* word);

/* A new list with copies of the items, or 0. */
QELISTA_API int32_t list2_copy(int32_t handle);

/* ---- Slot lists -----------------------------------------------------------------------------
 * Item i of keys pairs with item i of values. Keys compare exactly (case matters). The two
 * handles must be different lists of equal length. */

/* Registers value under key: a key already present gets the new value in place of the earlier
 * one (its position is kept); a new key is appended to both lists. */
QELISTA_API int list2_add_slot_value(int32_t keys, int32_t values, const char* key,
                                     const char* value, int32_t reserved);

/* The value text of key (owned by the values list), or null when key is missing or a handle is
 * bad. The result is also stored in *out when out is not null. */
QELISTA_API const char* list2_get_slot_value(int32_t keys, int32_t values, const char* key,
                                             const char** out);

/* Removes key and its value from both lists. QELISTA_DONE when removed, else QELISTA_FAILED. */
QELISTA_API int list2_delete_slot(int32_t keys, int32_t values, const char* key);

/* ---- Slot trees -----------------------------------------------------------------------------
 * A slot tree maps key texts to value texts; a key added again gets the new value. Tree handles
 * are QELISTA_TREE_HANDLE_BASE + 1 to QELISTA_TREE_HANDLE_BASE + QELISTA_MAX_TREES, handed out
 * round the table like list2 handles, so a list2 handle is never a tree handle. The walk visits
 * the pairs in ascending key order (strcmp). */
#define QELISTA_MAX_TREES 1024
#define QELISTA_TREE_HANDLE_BASE 10000

/* One (key, value) pair as a walk hands it to the callback; both texts belong to the tree. */
typedef struct CPairNode {
  const char* info;  /* the key */
  const char* value; /* the value */
#ifdef __cplusplus
  const char* Info() const { return info; }
  const char* Value() const { return value; }
#endif
} CPairNode;

/* C accessors of a pair (null for a null pair). */
QELISTA_API const char* cpairnode_info(const CPairNode* pair);
QELISTA_API const char* cpairnode_value(const CPairNode* pair);

/* Called once per pair by slottree_for_each. While a walk runs, the tree refuses
 * slottree_add_value and slottree_delete (the callback may read but not change it). */
typedef void (*slottree_callback)(const CPairNode* pair, void* context);

/* A new empty tree, or 0. */
QELISTA_API int32_t slottree_create(void);

/* Stores a copy of the pair. */
QELISTA_API int slottree_add_value(int32_t tree, const char* key, const char* value,
                                   int32_t reserved);

/* Calls callback(pair, context) once for each pair. QELISTA_DONE, or QELISTA_FAILED for a bad
 * handle or a null callback. */
QELISTA_API int slottree_for_each(int32_t tree, slottree_callback callback, void* context);

/* Number of pairs, or QELISTA_BAD_HANDLE. */
QELISTA_API int32_t slottree_length(int32_t tree);

/* Deletes the tree and its texts. */
QELISTA_API int slottree_delete(int32_t tree);

#endif
