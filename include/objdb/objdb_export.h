/* Export markers of objdb's public headers.
 *
 * Every function a host or a test may call through the shared libraries is declared with one of
 * these: C linkage (unmangled names, callable from C) and default visibility, since the libraries
 * are built with hidden visibility and export only what their headers mark. */
#ifndef OBJDB_EXPORT_H
#define OBJDB_EXPORT_H

#ifdef __cplusplus
#define OBJDB_EXTERN_C extern "C"
#else
#define OBJDB_EXTERN_C
#endif

#define OBJDB_VISIBLE __attribute__((visibility("default")))

/* An export of libobjdb.so. */
#define OBJDB_API OBJDB_EXTERN_C OBJDB_VISIBLE

#endif
