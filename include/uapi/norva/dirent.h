/* SPDX-License-Identifier: GPL-2.0 WITH user-space exception */
/*
 * The directory records of getdents and getdents64, packed one after the
 * other in the caller's buffer. getdents puts the entry type in the last
 * byte of its record; getdents64 after d_reclen.
 */
#ifndef _UAPI_NORVA_DIRENT_H
#define _UAPI_NORVA_DIRENT_H

#include <norva/types.h>

struct norva_dirent {
	unsigned long d_ino;
	unsigned long d_off;
	unsigned short d_reclen;
	char d_name[];
};

struct norva_dirent64 {
	u64 d_ino;
	s64 d_off;
	unsigned short d_reclen;
	unsigned char d_type;
	char d_name[];
};

static_assert(__builtin_offsetof(struct norva_dirent, d_reclen) == 8);
static_assert(__builtin_offsetof(struct norva_dirent, d_name) == 10);
static_assert(__builtin_offsetof(struct norva_dirent64, d_off) == 8);
static_assert(__builtin_offsetof(struct norva_dirent64, d_reclen) == 16);
static_assert(__builtin_offsetof(struct norva_dirent64, d_type) == 18);
static_assert(__builtin_offsetof(struct norva_dirent64, d_name) == 19);

#endif
