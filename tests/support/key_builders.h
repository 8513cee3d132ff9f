// Key descriptors for the engine's index calls, built part by part as the create call takes
// them (REC_KEY_DESCRIPTOR_BYTES each, laid back to back).
#pragma once

#include <cstdint>
#include <vector>

// One key part of a descriptor.
struct part_spec {
  char type;
  uint16_t width;  // used for 's'
  uint16_t offset;
};

struct descriptors {
  std::vector<uint8_t> bytes;

  // Appends a key of parts with capacity request (0: the engine's choice), positioned or not.
  descriptors& key(std::vector<part_spec> parts, uint32_t request = 0, char positioned = 'y');
  uint8_t* at(int k);
  int count() const;
};

// The descriptor of one positioned key of one part.
std::vector<uint8_t> one_part_key(char type, uint16_t width, uint16_t offset,
                                  uint32_t request = 0);
