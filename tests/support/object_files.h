// An object file as the tests look at it from outside: its five part files, base + ".d01" to
// ".d05" (".bk1" to ".bk5" for its backup).
#pragma once

#include <string>

// The bytes of the five part files base + ext + "1" ... "5", each followed by '|', so that one
// comparison covers all five (a missing part counts as empty).
std::string object_file_bytes(const std::string& base, const char* ext = ".d0");

// Removes the five part files of base that exist.
void remove_object_file(const std::string& base);
