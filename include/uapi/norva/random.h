/* SPDX-License-Identifier: GPL-2.0 */
/* The random devices' ioctls and the getrandom flags. */
#ifndef _UAPI_NORVA_RANDOM_H
#define _UAPI_NORVA_RANDOM_H

#include <norva/types.h>

/* Ioctls of "random" and "urandom" (type 'R'). */
#define RANDOM_GET_ENTROPY_COUNT 0x80045200	/* int, out */
#define RANDOM_ADD_TO_ENTROPY_COUNT 0x40045201	/* int, in */
#define RANDOM_ADD_ENTROPY 0x40085203		/* struct random_entropy_record, in */
#define RANDOM_ZAP_ENTROPY_COUNT 0x5204
#define RANDOM_CLEAR_POOL 0x5206
#define RANDOM_RESEED 0x5207

/* The argument of RANDOM_ADD_ENTROPY: buf_size bytes of buf follow the header. */
struct random_entropy_record {
	int entropy_count;
	int buf_size;
	__u32 buf[];
};

static_assert(sizeof(struct random_entropy_record) == 8);
static_assert(__builtin_offsetof(struct random_entropy_record, buf_size) == 4);

/* getrandom flags. */
#define GETRANDOM_NONBLOCK 0x0001
#define GETRANDOM_RANDOM 0x0002
#define GETRANDOM_INSECURE 0x0004

#endif
