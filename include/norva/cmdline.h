/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Boot command-line and option-string helpers: integer lists and ranges,
 * sizes with binary suffixes, comma-separated option words and the quoted
 * name=value words of the command line. None of them fails: callers check
 * the returned position or count.
 */
#ifndef _NORVA_CMDLINE_H
#define _NORVA_CMDLINE_H

#include <norva/compiler.h>
#include <norva/types.h>

__BEGIN_DECLS

/*
 * Parses one integer at *str: 0 when there is none, 1 when it ends the
 * list, 2 when a ',' follows (*str moves past it), 3 when a '-' follows
 * (a range; *str is left at the '-').
 */
int get_option(char **str, int *pint);
/*
 * Fills ints[1..nints-1] from a comma-separated list where lo-hi expands
 * to lo..hi; ints[0] receives the number stored. Returns where it stopped.
 */
char *get_options(const char *str, int nints, int *ints);
/* A size with an optional K/M/G/T/P/E suffix (either case, consumed). */
unsigned long long memparse(const char *ptr, char **retptr);
/* True when option is a whole item of the comma-separated list str. */
bool parse_option_str(const char *str, const char *option);
/*
 * Splits the next (possibly quoted) word off args, in place: *param gets
 * the word, *val the text after its first '=' (NULL without one). Returns
 * the start of the following word.
 */
char *next_arg(char *args, char **param, char **val);

__END_DECLS

#endif /* _NORVA_CMDLINE_H */
