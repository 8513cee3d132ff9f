// Ownership of engine memory taken with std::malloc or std::calloc: the pointer frees it with
// std::free on every path out of its scope, so that no early return has to.
#pragma once

#include <cstdlib>
#include <memory>

struct rec_free_deleter {
  void operator()(void* p) const { std::free(p); }
};

template <typename T>
using rec_malloc_ptr = std::unique_ptr<T, rec_free_deleter>;

// bytes from std::malloc, owned; empty when none can be had.
template <typename T>
rec_malloc_ptr<T> rec_malloc_owned(size_t bytes) {
  return rec_malloc_ptr<T>(static_cast<T*>(std::malloc(bytes)));
}
