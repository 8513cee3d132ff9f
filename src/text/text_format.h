// The object text format shared by the import and the export: the keywords of the reader, the
// pieces of the export's layout, the suffixes of the files an import keeps beside its text and
// beside its object file, and the bounds of one line.
//
// A text is a sequence of lines; "object: name" starts an object, "type: name" adds to its type
// text, "name: value" writes an attribute, and a value ending with a comma opens a list whose
// further elements follow one a line. Comments run from a slash-asterisk to the next
// asterisk-slash. The export writes exactly the layout below, which the import reads back.
#pragma once

#include "objstore/obj_request.h"

// ---- Reading --------------------------------------------------------------------------------
constexpr char TEXT_KEY_OBJECT[] = "object";  // keyword of an object line (any letter case)
constexpr char TEXT_KEY_TYPE[] = "type";      // keyword of a type line (any letter case)
constexpr char TEXT_END_CHAR = 26;            // ends the work file; nothing after it is read
constexpr char TEXT_FORM_FEED = 12;           // ends the content of a line
// A comment still open at the end of the text: after the work file's character 26 the comment
// blanking writes this mark, the number of the line where the comment opened, a newline and
// the first TEXT_LINE_SHOWN characters of that line, so that the reader can stop with
// OBJ_R_TEXT_COMMENT_OPEN there.
constexpr char TEXT_OPEN_COMMENT_MARK[] = "\x1a/*open comment at line ";
// A line is read whole. Its name and value together must fit the text of an attribute record
// (6143 bytes); the line itself, blanks at both ends not counted, may hold besides the " : " the
// export writes between them and the comma of a list line: 6147 characters. Longer lines are
// refused. The request's `line` keeps the first 255 characters of the current line, for the
// error report and the host.
constexpr int TEXT_FIELDS_MAX = OBJ_TEXT_BYTES - 1;  // name and value together: 6143
constexpr int TEXT_LINE_MAX = TEXT_FIELDS_MAX + 4;   // line content after trimming: 6147
constexpr int TEXT_LINE_BYTES = TEXT_LINE_MAX + 1;   // the reader's line buffer
constexpr int TEXT_LINE_SHOWN = OBJ_LINE_BYTES - 1;  // characters kept in `line`: 255

// ---- Files an import keeps beside its text ----------------------------------------------------
// The text's path cut at its last "." (when that lies in the file name) is the base of both.
constexpr char TEXT_WORK_SUFFIX[] = ".p0";     // the text with its comments blanked
constexpr char TEXT_REPORT_SUFFIX[] = ".obe";  // the error report of a failed import

// ---- The export's layout ----------------------------------------------------------------------
constexpr char TEXT_OBJECT_HEAD[] = "\n\nObject: ";          // then the object name
constexpr char TEXT_TYPE_HEAD[] = "\n        Type : ";       // newline, 8 blanks, "Type : "
constexpr char TEXT_ATTRIBUTE_INDENT[] = "\n        ";       // newline, 8 blanks, then the name
constexpr char TEXT_ATTRIBUTE_COLON[] = " : ";               // between name and value
constexpr char TEXT_ELEMENT_SEPARATOR[] = ",\n                       ";  // comma, newline, 23 blanks
// A number is written with six decimals when that text reads back to the same double, else in
// the shortest form that does (an exponent form such as 1e-07 where it is shorter).
constexpr char TEXT_NUMBER_FORMAT[] = "%f";
constexpr int TEXT_NUMBER_DECIMALS = 6;  // of TEXT_NUMBER_FORMAT
constexpr int TEXT_NUMBER_BYTES = 400;  // "%f" of the largest double: 309 digits and 7 more

static_assert(sizeof TEXT_TYPE_HEAD - 1 == 1 + 8 + 7);
static_assert(sizeof TEXT_ATTRIBUTE_INDENT - 1 == 1 + 8);
static_assert(sizeof TEXT_ELEMENT_SEPARATOR - 1 == 2 + 23);
