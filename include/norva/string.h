/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The kernel's string and memory routines. memcpy, memmove, memset, memchr,
 * strchr, strrchr and the 32/64-bit fills are the processor's own
 * (arch/arm/lib); the rest is lib/string.cpp.
 */
#ifndef _NORVA_STRING_H
#define _NORVA_STRING_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <norva/stddef.h>

/*
 * On the routines that implement memcpy and memset themselves: the compiler
 * must not turn their loops back into calls to those routines.
 */
#if defined(__clang__)
#define __no_libcall __attribute__((no_builtin))
#else
#define __no_libcall __attribute__((optimize("no-tree-loop-distribute-patterns")))
#endif

__BEGIN_DECLS

void *memcpy(void *dest, const void *src, size_t count);
void *mmiocpy(void *dest, const void *src, size_t count);
void *memmove(void *dest, const void *src, size_t count);
void *memset(void *s, int c, size_t count);
void *mmioset(void *s, int c, size_t count);
/* The fills of 32- and 64-bit patterns take a byte count. */
void *__memset32(u32 *s, u32 v, size_t bytes);
void *__memset64(u64 *s, u32 low, size_t bytes, u32 high);
void *memchr(const void *s, int c, size_t n);
char *strchr(const char *s, int c);
char *strrchr(const char *s, int c);

char *strcpy(char *dest, const char *src);
char *stpcpy(char *__restrict dest, const char *__restrict src);
char *strncpy(char *dest, const char *src, size_t count);
size_t strlcpy(char *dest, const char *src, size_t size);
ssize_t strscpy(char *dest, const char *src, size_t count);
ssize_t strscpy_pad(char *dest, const char *src, size_t count);
char *strcat(char *dest, const char *src);
char *strncat(char *dest, const char *src, size_t count);
size_t strlcat(char *dest, const char *src, size_t count);
int strcmp(const char *a, const char *b);
int strncmp(const char *a, const char *b, size_t count);
int strcasecmp(const char *a, const char *b);
int strncasecmp(const char *a, const char *b, size_t len);
int memcmp(const void *a, const void *b, size_t count);
int bcmp(const void *a, const void *b, size_t count);
size_t strlen(const char *s);
size_t strnlen(const char *s, size_t count);
char *strchrnul(const char *s, int c);
char *strnchr(const char *s, size_t count, int c);
size_t strspn(const char *s, const char *accept);
size_t strcspn(const char *s, const char *reject);
char *strpbrk(const char *s, const char *set);
char *strsep(char **p, const char *delims);
char *strstr(const char *hay, const char *needle);
char *strnstr(const char *hay, const char *needle, size_t len);
void *memscan(void *addr, int c, size_t size);
void *memchr_inv(const void *start, int c, size_t bytes);
void *memset16(u16 *s, u16 v, size_t count);
void memzero_explicit(void *s, size_t count);
char *skip_spaces(const char *s);
char *strim(char *s);
char *strreplace(char *s, char old, char new_);
bool sysfs_streq(const char *a, const char *b);
int match_string(const char *const *array, size_t n, const char *s);
int __sysfs_match_string(const char *const *array, size_t n, const char *s);
__noreturn void fortify_panic(const char *name);

__END_DECLS

static inline void *memset32(u32 *s, u32 v, size_t count)
{
	return __memset32(s, v, count * 4);
}

static inline void *memset64(u64 *s, u64 v, size_t count)
{
	return __memset64(s, (u32)v, count * 8, (u32)(v >> 32));
}

#define sysfs_match_string(a, s) __sysfs_match_string(a, sizeof(a) / sizeof((a)[0]), s)

#endif /* _NORVA_STRING_H */
