// The two steps that every unloader is made of: the object is deleted and created again empty,
// then each attribute is stored into it. Unloaders check their list or tree before the first
// step, so that a handle naming nothing never costs the object its attributes.
#pragma once

// Deletes object from objfile (it need not exist) and creates it again with an empty type text:
// true when it was created. Its result code stays in the request block.
bool lo_recreate_object(const char* objfile, const char* object);

// Stores value as attribute name of object: a missing or empty value as the empty text, a value
// that reads as a number as that number, any other value as a text (a list when it has more than
// one element). True when it was stored; the result code stays in the request block.
bool lo_store_value(const char* objfile, const char* object, const char* name, const char* value);
