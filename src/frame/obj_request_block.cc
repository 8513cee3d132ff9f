// Ownership of the single request block. The block comes zero-filled from the heap so that
// every field starts as after library start.
#include "frame/obj_request_block.h"

#include <cstdlib>

namespace {
obj_request* request_block = nullptr;
}

obj_request* obj_request_block() { return request_block; }

int obj_request_block_create() {
  if (request_block != nullptr) return 0;
  request_block = static_cast<obj_request*>(std::calloc(1, sizeof(obj_request)));
  return request_block != nullptr ? 1 : 0;
}

void obj_request_block_release() {
  std::free(request_block);
  request_block = nullptr;
}
