// The messages of the list loaders. A loader or unloader that fails shows the user one finished
// message through the support library's m_printf, naming the failing step by a short step code
// (the LO codes below). In the messages an object is called a Tag and an attribute a Name.
// A message is built in a text of LO_MESSAGE_BYTES bytes and never written past it: when the
// texts passed in would make it longer, the longest of them are shortened, each ending with
// "...", so that the step code, the error number and the labels always show.
#pragma once

#include <cstddef>

constexpr size_t LO_MESSAGE_BYTES = 512;  // the message text, terminator included

// Step codes, one per failing step of the loaders and unloaders.
constexpr char LO_FIRST_NAME_FAILED[] = "LO1";       // first attribute name: other than 1, 3
constexpr char LO_FIRST_NAME_NOT_ADDED[] = "LO2";    // the first name cannot join the list
constexpr char LO_NEXT_NAME_NOT_ADDED[] = "LO3";     // a later name cannot join the list
constexpr char LO_NEXT_NAME_FAILED[] = "LO4";        // next attribute name: other than 3
constexpr char LO_SORTED_FIRST_NAME_FAILED[] = "LO101";     // as LO1, sorted loader
constexpr char LO_SORTED_FIRST_NAME_NOT_ADDED[] = "LO102";  // as LO2, sorted loader
constexpr char LO_SORTED_NEXT_NAME_NOT_ADDED[] = "LO103";   // as LO3, sorted loader
constexpr char LO_SORTED_NEXT_NAME_FAILED[] = "LO104";      // as LO4, sorted loader
constexpr char LO_NAMES_NOT_LOADED[] = "LO11011";    // names and values: the names failed
constexpr char LO_VALUE_READ_FAILED[] = "LO11";      // names and values: a value read failed
constexpr char LO_VALUE_NOT_ADDED[] = "LO13";        // names and values: a value cannot be added
constexpr char LO_OBJECT_NOT_CREATED[] = "LO5";      // names unload: the object cannot be created
constexpr char LO_ATTRIBUTE_NOT_ADDED[] = "LO6";     // names unload: an attribute cannot be added
constexpr char LO_ALL_OBJECT_NOT_CREATED[] = "LO15"; // names and values unload: as LO5
constexpr char LO_VALUE_NOT_STORED[] = "LO16";       // names and values unload: a value failed

// Shows the message of a failure on an object file (a null text stands for the empty text):
//   Error '<code>' occurred in processing file '<path>'.\n Tag='<tag>', Name='<name>',
//   Error='<error>'.\nAdditional Information='<information>'
void lo_report_obj_error(const char* code, const char* path, const char* tag, const char* name,
                         const char* information, int error);

// Shows the message of a failure on a list:
//   Error '<code>' occurred in processing a list.\n Item='<item>'\nAdditional
//   Information='<information>'
void lo_report_list_error(const char* code, const char* item, const char* information);
