/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Option-string matching against a table of patterns with typed holes
 * ("uid=%u", "mode=%o", "name=%s", "%%" a literal '%'), the converters for
 * the matched pieces, and the '*'/'?' wildcard matcher.
 */
#ifndef _NORVA_PARSER_H
#define _NORVA_PARSER_H

#include <norva/compiler.h>
#include <norva/types.h>

/* The most holes of one pattern that are filled. */
enum { MAX_OPT_ARGS = 3 };

/* One table row; a table ends with a row whose pattern is NULL. */
struct match_token {
	int token;
	const char *pattern;
};

typedef struct match_token match_table_t[];

/* A piece of the matched string: from its start to one past its end. */
typedef struct {
	char *from;
	char *to;
} substring_t;

__BEGIN_DECLS

/* The token of the first row matching all of s (args filled for it). */
int match_token(char *s, const match_table_t table, substring_t args[]);
/* 0, -EINVAL (no digits) or -ENOMEM; characters after the number are ignored. */
[[nodiscard]] int match_int(substring_t *s, int *result);
[[nodiscard]] int match_octal(substring_t *s, int *result);
[[nodiscard]] int match_hex(substring_t *s, int *result);
/* The whole piece as one number (base detected): 0, -EINVAL, -ERANGE, -ENOMEM. */
[[nodiscard]] int match_u64(substring_t *s, u64 *result);
/* '*' matches any run (also empty), '?' any one character. */
bool match_wildcard(const char *pattern, const char *str);
/* Copies the piece as strlcpy does; returns the piece's length. */
size_t match_strlcpy(char *dest, const substring_t *src, size_t size);
/* A kmalloc'ed NUL-terminated copy of the piece, or NULL. */
char *match_strdup(const substring_t *s);

__END_DECLS

#endif /* _NORVA_PARSER_H */
