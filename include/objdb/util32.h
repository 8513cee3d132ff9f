/* util32: objdb's support library (libutil32.so).
 *
 * Small general services used by objdb and by its hosts: memory blocks known by 32-bit handles,
 * messages to the user, file existence and whole-file copy, locale-free number reading and
 * writing, blank trimming and lower-casing of texts, and loading a function from another shared
 * library. Every function has C linkage. The library keeps a few process-wide tables (blocks,
 * loaded libraries, the message sink) and, like objdb, serves one thread at a time. */
#ifndef UTIL32_H
#define UTIL32_H

#include <stdint.h>

#include "objdb/objdb_export.h"

/* An export of libutil32.so. */
#define UTIL32_API OBJDB_EXTERN_C OBJDB_VISIBLE

/* ---- Result codes ---------------------------------------------------------------------------
 * Functions that report success or failure return one of these, unless their comment says they
 * return a truth value (non-zero / zero). */
#define UTIL32_OK 0               /* done */
#define UTIL32_E_NOT_A_NUMBER 1   /* convert_todouble: the text is not a decimal number */
#define UTIL32_E_NULL_ARGUMENT 2  /* a required pointer argument is null */
#define UTIL32_E_UNKNOWN_HANDLE 3 /* a block or library handle is 0, unknown or already freed */
#define UTIL32_E_TOO_LONG 4       /* the result does not fit the buffer size given */

/* Results of compiler_copy_file (a truth value). */
#define UTIL32_COPY_DONE 1   /* the whole file was copied */
#define UTIL32_COPY_FAILED 0 /* nothing was copied; the target is as it was */

/* ---- Memory blocks --------------------------------------------------------------------------
 * A block is a zero-filled, writable area with a stable address, known by a positive 32-bit
 * handle. Each allocation gets a handle that no other live block has; a handle that was freed is
 * refused by qe_ffree (it is not handed out again until its table slot has been reused about
 * 260,000 times). At most UTIL32_MAX_BLOCKS blocks are live at once. */
#define UTIL32_MAX_BLOCKS 8192
#define UTIL32_MAX_BLOCK_SIZE (256 * 1024 * 1024) /* largest size qe_falloc accepts, in bytes */

/* Returns a block of at least size bytes and stores its handle in *handle. A size of zero or
 * less, a size above UTIL32_MAX_BLOCK_SIZE, a null handle pointer, a full table or a failed
 * allocation give a null pointer and handle 0 (when handle is not null). */
UTIL32_API void* qe_falloc(int32_t size, int32_t* handle);

/* Releases the block of handle: UTIL32_OK, or UTIL32_E_UNKNOWN_HANDLE for 0, an unknown handle
 * or one already freed (nothing happens then). */
UTIL32_API int qe_ffree(int32_t handle);

/* For tests. Number of live blocks (to check that every path released what it took). */
UTIL32_API int32_t qe_fblocks_in_use(void);

/* For tests: after count further successful allocations, every qe_falloc fails (null, handle 0)
 * until this is called again; a negative count turns the failing off. Returns UTIL32_OK. */
UTIL32_API int qe_falloc_fail_after(int32_t count);

/* ---- Messages to the user -------------------------------------------------------------------
 * m_printf formats its message (printf directives) and hands the finished text to the current
 * destination, in this order of choice:
 *   1. a sink set with m_set_message_sink: called with exactly the formatted text;
 *   2. else, when the environment variable OBJDB_MESSAGES names a file: the text and a newline
 *      are appended to that file (read at every message; a file that cannot be opened falls
 *      back to 3);
 *   3. else standard error: the text and a newline.
 * A message of any length is delivered whole. */
typedef void (*util32_message_sink)(const char* text, void* context);

/* Shows one message. UTIL32_OK, or UTIL32_E_NULL_ARGUMENT for a null format. */
UTIL32_API int m_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

/* Sends later messages to sink(text, context); a null sink restores the default destination
 * (OBJDB_MESSAGES or standard error). Returns UTIL32_OK. */
UTIL32_API int m_set_message_sink(util32_message_sink sink, void* context);

/* ---- Files ---------------------------------------------------------------------------------- */

/* Non-zero when path names an existing file that is not a directory; 0 otherwise (also for a
 * null or empty path). */
UTIL32_API int ffile_exists(const char* path);

/* Copies the whole file from (binary, any size) over the file to. The copy is written to a
 * temporary file beside to and then renamed onto it, so to is replaced whole or not at all.
 * Returns UTIL32_COPY_DONE (1) or UTIL32_COPY_FAILED (0: missing or unreadable source, target
 * directory not writable, short write, null or empty path). */
UTIL32_API int compiler_copy_file(const char* from, const char* to);

/* ---- Numbers ----------------------------------------------------------------------------------
 * Both conversions are independent of the process locale: the decimal point is always '.'. */

/* Reads text as a decimal number: blanks (space, tab), an optional sign, digits with an optional
 * point and fraction (at least one digit in all; "5.", ".5" and "-0" are numbers), an optional
 * exponent (e or E, optional sign, digits), blanks. Nothing else: "", "12.5 m", "1,5", "inf",
 * "nan", "0x10" are not numbers, nor is a value beyond the range of a 64-bit float.
 * Returns UTIL32_OK and stores the value in *value, or UTIL32_E_NOT_A_NUMBER (or
 * UTIL32_E_NULL_ARGUMENT) and leaves *value unchanged. */
UTIL32_API int convert_todouble(const char* text, double* value);

/* Size a buffer of compiler_float_to_string must have at least. */
#define UTIL32_FLOAT_TEXT_SIZE 32

/* Writes the shortest text that convert_todouble reads back as the same 64-bit float, such as
 * "12.5", "-0.001", "1e+300". The double is passed as its two 32-bit halves, low half first: a C
 * caller does
 *     uint64_t bits; memcpy(&bits, &value, 8);
 *     compiler_float_to_string((uint32_t)bits, (uint32_t)(bits >> 32), buffer);
 * buffer holds at least UTIL32_FLOAT_TEXT_SIZE bytes. Infinities and NaN are written as "inf",
 * "-inf" and "nan" (which are not numbers to convert_todouble). UTIL32_OK, or
 * UTIL32_E_NULL_ARGUMENT for a null buffer. */
UTIL32_API int compiler_float_to_string(uint32_t low, uint32_t high, char* buffer);

/* The same for a double passed whole, into a buffer of buffer_size bytes: UTIL32_E_TOO_LONG
 * (buffer empty) when the text does not fit. */
UTIL32_API int compiler_double_to_string(double value, char* buffer, int32_t buffer_size);

/* ---- Texts ---------------------------------------------------------------------------------- */

/* The empty-value marker is the empty text: non-zero when text is null or "", else 0. A text of
 * blanks is a value. */
UTIL32_API int str_no_value(const char* text);

/* Removes blanks (space and tab; not newlines, which separate list elements) from both ends of
 * text in place. UTIL32_OK, or UTIL32_E_NULL_ARGUMENT. */
UTIL32_API int text_remove_initial_and_trailing_blanks(char* text);

/* Writes a copy of text with ASCII letters A-Z lower-cased (other bytes unchanged) into buffer,
 * which must hold strlen(text) + 1 bytes; buffer may be text itself. UTIL32_OK, or
 * UTIL32_E_NULL_ARGUMENT. */
UTIL32_API int text_to_lower_new(const char* text, char* buffer);

/* The same into a buffer of buffer_size bytes: UTIL32_E_TOO_LONG (buffer empty) when the copy
 * does not fit. */
UTIL32_API int text_to_lower_copy(const char* text, char* buffer, int32_t buffer_size);

/* ---- Functions of other libraries -----------------------------------------------------------
 * A library is named by a path, or by a name the dynamic loader finds (LD_LIBRARY_PATH, the
 * system's library directories); it is loaded with its symbols resolved at once and kept private
 * to this load. At most UTIL32_MAX_LIBRARIES loads are held at once. */
#define UTIL32_MAX_LIBRARIES 64

/* The form of a function objdb calls in another library: one pointer in, an int out. */
typedef int (*util32_dll_function)(void* record);

/* Loads library and returns its function named function, storing a positive handle for the load
 * in *handle. When the library or the function is missing (or a name is null or empty, or the
 * table is full) returns null, stores handle 0 and keeps nothing loaded. */
UTIL32_API util32_dll_function QeDllGetFunction(const char* library, const char* function,
                                                int32_t* handle);

/* Releases the load of handle: UTIL32_OK, or UTIL32_E_UNKNOWN_HANDLE for 0, an unknown handle or
 * one already released. */
UTIL32_API int QeDllFree(int32_t handle);

#endif
