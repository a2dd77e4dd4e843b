/* SPDX-License-Identifier: GPL-2.0 */
/* Splitting a command line into words and handing each to its handler. */
#ifndef _NORVA_MODULEPARAM_H
#define _NORVA_MODULEPARAM_H

#include <norva/compiler.h>
#include <norva/types.h>

struct kernel_param;

__BEGIN_DECLS

/* True when the names are equal, "-" and "_" comparing equal. */
bool parameq(const char *a, const char *b);
/* The same over the first n characters. */
bool parameqn(const char *a, const char *b, size_t n);

/*
 * Splits args in place into words (name or name=value; double quotes group;
 * "--" ends the parse) and calls unknown(param, val, doing, arg) for each.
 * Returns NULL at the end of the string, the text after "--", or an error
 * pointer when a handler failed. A parameter table is not supported yet:
 * num must be 0.
 */
char *parse_args(const char *doing, char *args, const struct kernel_param *params, unsigned num,
		 s16 min_level, s16 max_level, void *arg,
		 int (*unknown)(char *param, char *val, const char *doing, void *arg));

__END_DECLS

#endif
