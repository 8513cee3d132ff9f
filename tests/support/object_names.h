// The names of an object file's objects as the library lists them, taken apart into strings.
// Header only: the support library does not link the objdb library, the programs that call this
// do.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "objdb/objdb_calls.h"

// The names of the live objects of base in the order the library lists them, through a list of
// room bytes; none when the listing fails.
inline std::vector<std::string> object_names(const std::string& base, size_t room) {
  std::vector<char> listed(room);
  std::vector<std::string> names;
  if (objdb_object_names(base.c_str(), listed.data(), static_cast<int>(listed.size())) != 1)
    return names;
  for (const char* p = listed.data(); *p != '\0';) {
    const char* end = std::strchr(p, '\n');
    if (end == nullptr) end = p + std::strlen(p);
    names.emplace_back(p, end);
    p = *end == '\n' ? end + 1 : end;
  }
  return names;
}
