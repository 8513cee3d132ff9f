/* The C host of calls_c_host.c, called from the C++ tests. */
#ifndef OBJDB_TESTS_HOSTS_CALLS_C_HOST_H
#define OBJDB_TESTS_HOSTS_CALLS_C_HOST_H

#ifdef __cplusplus
extern "C" {
#endif

/* Runs the host's steps on a new object file at objfile: 0, or the number of the failing step. */
int hosts_c_round_trip(const char* objfile);

#ifdef __cplusplus
}
#endif

#endif
