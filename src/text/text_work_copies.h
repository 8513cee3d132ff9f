// The work copies of an import into an existing object file: before the import the five files
// ".d01" ... ".d05" are copied to the object file's base path + ".__tmp1" ... ".__tmp5", beside
// the object file, so that a failed import can put the object file back byte for byte and two
// imports into different object files never share a copy.
#pragma once

// Copies the five files of the object file name (its base path) to their copies: 0, or 21-25
// for the first file whose copy could not be made (the copies made before it are deleted again,
// nothing else is changed or removed), 14 when a path is too long.
int obj_save_copies(const char* name);

// Copies each copy back over its file, ".d01" to ".d05", and deletes it. A copy that cannot be
// copied back is kept, so that the object file can still be mended by hand.
void obj_restore_copies(const char* name);

// Deletes the five copies.
void obj_drop_copies(const char* name);
