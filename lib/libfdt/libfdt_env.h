/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The environment the device-tree library is built in: the kernel's own
 * integer types, limits and string routines, and the big-endian cell types
 * of the flattened format. The library is C; kernel C++ code sees the same
 * declarations, with C linkage.
 */
#ifndef _NORVA_LIBFDT_ENV_H
#define _NORVA_LIBFDT_ENV_H

#include <norva/compiler.h>
#include <norva/limits.h>
#include <norva/stddef.h>
#include <norva/types.h>

#ifndef INT32_MAX
#define INT32_MAX S32_MAX
#endif
#ifndef UINT32_MAX
#define UINT32_MAX U32_MAX
#endif
#ifndef INT_MAX
#define INT_MAX ((int)(~0U >> 1))
#endif

/* Cells in the blob are big-endian; the types mark that for readers. */
typedef u16 fdt16_t;
typedef u32 fdt32_t;
typedef u64 fdt64_t;

#define fdt16_to_cpu(x) ((u16)__builtin_bswap16((u16)(x)))
#define cpu_to_fdt16(x) ((fdt16_t)__builtin_bswap16((u16)(x)))
#define fdt32_to_cpu(x) ((u32)__builtin_bswap32((u32)(x)))
#define cpu_to_fdt32(x) ((fdt32_t)__builtin_bswap32((u32)(x)))
#define fdt64_to_cpu(x) ((u64)__builtin_bswap64((u64)(x)))
#define cpu_to_fdt64(x) ((fdt64_t)__builtin_bswap64((u64)(x)))

__BEGIN_DECLS

void *memcpy(void *dest, const void *src, size_t count);
void *memmove(void *dest, const void *src, size_t count);
void *memset(void *s, int c, size_t count);
void *memchr(const void *s, int c, size_t n);
int memcmp(const void *a, const void *b, size_t count);
char *strchr(const char *s, int c);
char *strrchr(const char *s, int c);
int strcmp(const char *a, const char *b);
int strncmp(const char *a, const char *b, size_t count);
size_t strlen(const char *s);
size_t strnlen(const char *s, size_t count);

__END_DECLS

#endif /* _NORVA_LIBFDT_ENV_H */
