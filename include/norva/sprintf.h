/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Formatted output and input: the kernel's one formatting engine, its
 * two-phase binary variant and sscanf.
 */
#ifndef _NORVA_SPRINTF_H
#define _NORVA_SPRINTF_H

#include <norva/compiler.h>
#include <norva/stdarg.h>
#include <norva/types.h>

__BEGIN_DECLS

__printf(3, 0) int vsnprintf(char *buf, size_t size, const char *fmt, va_list args);
__printf(3, 4) int snprintf(char *buf, size_t size, const char *fmt, ...);
__printf(3, 0) int vscnprintf(char *buf, size_t size, const char *fmt, va_list args);
__printf(3, 4) int scnprintf(char *buf, size_t size, const char *fmt, ...);
__printf(2, 0) int vsprintf(char *buf, const char *fmt, va_list args);
__printf(2, 3) int sprintf(char *buf, const char *fmt, ...);
int num_to_str(char *buf, int size, unsigned long long num, unsigned int width);

int vbin_printf(u32 *bin_buf, size_t size, const char *fmt, va_list args);
__printf(3, 4) int bprintf(u32 *bin_buf, size_t size, const char *fmt, ...);
int bstr_printf(char *buf, size_t size, const char *fmt, const u32 *bin_buf);

int vsscanf(const char *buf, const char *fmt, va_list args);
__scanf(2, 3) int sscanf(const char *buf, const char *fmt, ...);

/* The digit tables shared across the kernel. */
extern const char hex_asc[];
extern const char hex_asc_upper[];

/* %pK: 0 hashes like %p, 1 shows the value to CAP_SYSLOG only, 2 never. */
extern int kptr_restrict;

/* The argument of %pV: a nested format and its arguments. */
struct va_format {
	const char *fmt;
	va_list *va;
};

__END_DECLS

#define hex_asc_lo(x) hex_asc[((x)&0x0f)]
#define hex_asc_hi(x) hex_asc[((x)&0xf0) >> 4]
#define hex_asc_upper_lo(x) hex_asc_upper[((x)&0x0f)]
#define hex_asc_upper_hi(x) hex_asc_upper[((x)&0xf0) >> 4]

static inline char *hex_byte_pack(char *buf, u8 byte)
{
	*buf++ = hex_asc_hi(byte);
	*buf++ = hex_asc_lo(byte);
	return buf;
}

static inline char *hex_byte_pack_upper(char *buf, u8 byte)
{
	*buf++ = hex_asc_upper_hi(byte);
	*buf++ = hex_asc_upper_lo(byte);
	return buf;
}

#endif /* _NORVA_SPRINTF_H */
