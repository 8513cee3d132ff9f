// The lookup memo: where the lookups of an object by name and of an attribute by name last found
// their records, so that a point read or set of a known object reads its records directly
// instead of descending the ".d03" and ".d04" keys and walking the object's attribute records.
//
// Two bounded tables, one for object names (name -> record address in ".d01") and one for
// attributes ((owner id, name without letter case) -> address of the newest live record in
// ".d02"). An entry only names a place to look: every hit is read and checked (a sound, live
// record of that very name and owner) before it is used, and a miss or a failed check falls back
// to the key lookup, so an entry that went stale costs a lookup, never a wrong answer.
//
// What a check cannot see is a newer record of the same name elsewhere. So each table is kept
// only while its data file is exactly as this layer last saw it: same session, engine file,
// handle and header image (record count, deleted count, end offset), and no operation other than
// the ones that keep the memo current (reading, setting and adding values, creating objects) ran
// since (obj_memo_forget_all). Those operations note the record they wrote and take the header
// image as it is after their write. Anything else - another operation, an import or compaction,
// a failed write, opening or closing an object file - empties the table (in constant time).
//
// With locking on other processes change the files: the memo is not used at all.
//
// Memory: OBJDB_LOOKUP_MEMO_KB (read when the memo is first used after library start) KiB for
// both tables together, a quarter for object names and the rest for attributes; 65536 KiB when
// unset, 0 turns the memo off. Entries are 8 bytes (a 32-bit tag and the address), seven to a
// 64-byte bucket. A table starts with about a hundred buckets and doubles (its entries moving to
// their buckets among twice as many) when a new entry finds its bucket full or the table three
// quarters full, until it has its share; only then does the oldest entry of a full bucket give
// way. Its share is reserved zeroed and only the buckets in use are touched, so the memory a
// process holds grows with the entries noted, up to the setting.
#pragma once

#include <cstddef>
#include <cstdint>

#include "objstore/obj_request.h"

constexpr const char* OBJ_LOOKUP_MEMO_VARIABLE = "OBJDB_LOOKUP_MEMO_KB";
constexpr int32_t OBJ_LOOKUP_MEMO_DEFAULT_KB = 65536;
constexpr int32_t OBJ_LOOKUP_MEMO_MAX_KB = 1024 * 1024;

// The size setting in KiB: OBJDB_LOOKUP_MEMO_KB when it is a number 0 to OBJ_LOOKUP_MEMO_MAX_KB,
// else the default.
int32_t obj_memo_setting_kb();

// The two tables.
enum obj_memo_kind { OBJ_MEMO_OBJECTS = 0, OBJ_MEMO_ATTRIBUTES = 1 };

// The key of an object name (the zero-padded name field) or of an attribute (owner id and name,
// letter case ignored).
uint64_t obj_memo_object_key(const char* name_key, size_t name_bytes);
uint64_t obj_memo_attribute_key(int32_t owner, const char* name, size_t name_len);

// The address noted for key, or -1 (also when the table is not current: it is emptied then).
int32_t obj_memo_find(obj_request* request, obj_memo_kind kind, uint64_t key);
// Notes that key's record is at address, when the table is current.
void obj_memo_note(obj_request* request, obj_memo_kind kind, uint64_t key, int32_t address);

// Around a write of this layer to the table's data file: before it, whether the table is current
// (a token for the end); after the write succeeded, the table takes the data file's header as it
// is now and notes key at address. A write that failed simply does not call the end: the changed
// header then empties the table at its next use.
bool obj_memo_begin_write(obj_request* request, obj_memo_kind kind);
void obj_memo_end_write(obj_request* request, obj_memo_kind kind, bool was_current, uint64_t key,
                        int32_t address);

// Empties both tables for every object file (an operation that does not keep them current ran,
// or an object file was opened or closed).
void obj_memo_forget_all();

// Gives the memory back (library end); the next use takes it again at the setting.
void obj_memo_free();
