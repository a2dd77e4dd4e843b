/* SPDX-License-Identifier: GPL-2.0 */
/*
 * CRC-32 (IEEE 802.3) in both bit orders and CRC-32C (Castagnoli). No
 * inversion happens inside: callers pass ~0 and invert the result when they
 * want the standard check value.
 */
#ifndef _NORVA_CRC32_H
#define _NORVA_CRC32_H

#include <norva/compiler.h>
#include <norva/types.h>

#define CRC32_POLY_LE 0xedb88320
#define CRC32_POLY_BE 0x04c11db7
#define CRC32C_POLY_LE 0x82f63b78

__BEGIN_DECLS
u32 crc32_le(u32 crc, const unsigned char *p, size_t len) __pure;
u32 crc32_be(u32 crc, const unsigned char *p, size_t len) __pure;
u32 __crc32c_le(u32 crc, const unsigned char *p, size_t len) __pure;

/*
 * The CRC after len zero bytes are appended; with zero initial values,
 * crc(A B) = crc32_le_shift(crc(A), len(B)) ^ crc(B).
 */
u32 crc32_le_shift(u32 crc, size_t len) __attribute_const__;
u32 __crc32c_le_shift(u32 crc, size_t len) __attribute_const__;
__END_DECLS

#define crc32(seed, data, length) crc32_le(seed, (const unsigned char *)(data), length)

#endif
