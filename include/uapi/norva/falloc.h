/* SPDX-License-Identifier: GPL-2.0 */
/* The mode bits of fallocate. */
#ifndef _UAPI_NORVA_FALLOC_H
#define _UAPI_NORVA_FALLOC_H

#define FALLOC_FL_KEEP_SIZE 0x01
#define FALLOC_FL_PUNCH_HOLE 0x02

#endif /* _UAPI_NORVA_FALLOC_H */
