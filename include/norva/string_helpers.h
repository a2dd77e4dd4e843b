/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Text conversions for human-facing output: sizes with units, backslash
 * escaping and unescaping, and quoting of untrusted strings for logs. Every
 * writer is bounded by the caller's buffer.
 */
#ifndef _NORVA_STRING_HELPERS_H
#define _NORVA_STRING_HELPERS_H

#include <norva/compiler.h>
#include <norva/types.h>

enum string_size_units {
	STRING_UNITS_10 = 0, /* 1000: B, kB, MB, ... */
	STRING_UNITS_2 = 1,  /* 1024: B, KiB, MiB, ... */
};

/* Classes of string_unescape. */
#define UNESCAPE_SPACE 0x01   /* \n \r \t \v \f */
#define UNESCAPE_OCTAL 0x02   /* \NNN */
#define UNESCAPE_HEX 0x04     /* \xHH */
#define UNESCAPE_SPECIAL 0x08 /* \" \\ \a \e */
#define UNESCAPE_ANY (UNESCAPE_SPACE | UNESCAPE_OCTAL | UNESCAPE_HEX | UNESCAPE_SPECIAL)

/* Classes of string_escape_mem, tried in this order (octal and hex last). */
#define ESCAPE_SPACE 0x01
#define ESCAPE_SPECIAL 0x02
#define ESCAPE_NULL 0x04
#define ESCAPE_OCTAL 0x08
#define ESCAPE_ANY (ESCAPE_SPACE | ESCAPE_OCTAL | ESCAPE_SPECIAL | ESCAPE_NULL)
#define ESCAPE_NP 0x10 /* modifier: printable bytes pass through */
#define ESCAPE_ANY_NP (ESCAPE_ANY | ESCAPE_NP)
#define ESCAPE_HEX 0x20

struct file;
struct task_struct;

__BEGIN_DECLS

/* "%u%s %s" of size * blk_size with three significant digits into buf. */
void string_get_size(u64 size, u64 blk_size, enum string_size_units units, char *buf, int len);
/*
 * Unescapes src into dst (of size bytes including the NUL; 0: unlimited;
 * dst may be src). Returns the bytes written before the NUL it always adds.
 */
int string_unescape(char *src, char *dst, size_t size, unsigned int flags);
/*
 * Escapes isz bytes of src into dst, storing only what fits in osz, with no
 * NUL. Returns the length the escaped text needs. A non-empty only limits
 * escaping to its characters.
 */
int string_escape_mem(const char *src, size_t isz, char *dst, size_t osz, unsigned int flags,
		      const char *only);
/*
 * A kmalloc'ed copy of src with control bytes, backslash and double quote
 * written as \xHH; NULL for a NULL src or when memory runs out.
 */
char *kstrdup_quotable(const char *src, gfp_t gfp);
/* The task's command line, arguments separated by blanks, quoted as above. */
char *kstrdup_quotable_cmdline(struct task_struct *task, gfp_t gfp);
/* The file's path quoted as above; "<unknown>", "<no_memory>" or "<too_long>" instead. */
char *kstrdup_quotable_file(struct file *file, gfp_t gfp);

__END_DECLS

#endif /* _NORVA_STRING_HELPERS_H */
