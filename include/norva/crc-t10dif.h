/* SPDX-License-Identifier: GPL-2.0 */
/* The T10 DIF CRC: 16 bits, polynomial 0x8bb7, MSB first, no inversion. */
#ifndef _NORVA_CRC_T10DIF_H
#define _NORVA_CRC_T10DIF_H

#include <norva/compiler.h>
#include <norva/types.h>

#define CRC_T10DIF_DIGEST_SIZE 2
#define CRC_T10DIF_BLOCK_SIZE 1
#define CRC_T10DIF_STRING "crct10dif"

__BEGIN_DECLS
__u16 crc_t10dif_generic(__u16 crc, const unsigned char *buffer, size_t len);
__u16 crc_t10dif(const unsigned char *buffer, size_t len);
__u16 crc_t10dif_update(__u16 crc, const unsigned char *buffer, size_t len);
__END_DECLS

#endif
