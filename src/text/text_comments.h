// Comment blanking: the first pass of an import copies the object text into its work file with
// every comment turned into blanks, so that the reader never sees a comment and every line keeps
// its number. A comment that the text never closes is not taken silently: the blanking notes
// where it opened after the end of the work text, and the reader stops there.
#pragma once

#include <cstdint>
#include <cstdio>

// Copies source to work, one character at a time: every character of a comment, its slash-
// asterisk and asterisk-slash included, becomes a blank, except newlines and carriage returns,
// which are kept. Comments are not nested; an asterisk-slash outside a comment is plain text.
// The work text ends with the character 26; a slash at the very end of the source is dropped.
// When the source ends inside a comment, TEXT_OPEN_COMMENT_MARK, the number of the line where
// that comment opened, a newline and the line's first TEXT_LINE_SHOWN characters follow the
// character 26. 0, or -1 when writing the work file failed.
int obj_blank_comments(FILE* source, FILE* work);

// Reads what follows the character 26 that ended the reading of work: 1 when it is the note of
// a comment left open, with the line's number in *line_number and its text (at most
// TEXT_LINE_SHOWN characters, blanks at both ends trimmed) in line (line_bytes bytes); else 0.
int obj_open_comment_note(FILE* work, int32_t* line_number, char* line, int line_bytes);
