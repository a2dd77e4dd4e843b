/* SPDX-License-Identifier: GPL-2.0 */
/* Splitting a command string into an argument vector at white space. */
#ifndef _NORVA_ARGV_SPLIT_H
#define _NORVA_ARGV_SPLIT_H

#include <norva/compiler.h>
#include <norva/types.h>

__BEGIN_DECLS
/*
 * A NULL-terminated vector of the white-space separated words of str (no
 * quoting), in one allocation with a private copy of str; *argcp (when
 * argcp is not NULL) receives the count. NULL when memory runs out.
 */
char **argv_split(gfp_t gfp, const char *str, int *argcp);
/* Frees a vector from argv_split and its string copy; NULL is ignored. */
void argv_free(char **argv);
__END_DECLS

#endif /* _NORVA_ARGV_SPLIT_H */
