/* SPDX-License-Identifier: GPL-2.0 */
/* Open flags, ARM values. */
#ifndef _UAPI_NORVA_FCNTL_H
#define _UAPI_NORVA_FCNTL_H

#define O_ACCMODE 00000003
#define O_RDONLY 00000000
#define O_WRONLY 00000001
#define O_RDWR 00000002
#define O_CREAT 0x40
#define O_EXCL 0x80
#define O_NOCTTY 0x100
#define O_TRUNC 0x200
#define O_APPEND 0x400
#define O_NONBLOCK 0x800
#define O_NDELAY O_NONBLOCK
#define O_DSYNC 0x1000
#define FASYNC 0x2000
#define O_DIRECTORY 0x4000
#define O_NOFOLLOW 0x8000
#define O_DIRECT 0x10000
#define O_LARGEFILE 0x20000
#define O_NOATIME 0x40000
#define O_CLOEXEC 0x80000
#define __O_SYNC 0x100000
#define O_SYNC (__O_SYNC | O_DSYNC)
#define O_PATH 0x200000
#define __O_TMPFILE 0x400000
#define O_TMPFILE (__O_TMPFILE | O_DIRECTORY)

#define AT_FDCWD (-100)
#define AT_SYMLINK_NOFOLLOW 0x100
#define AT_REMOVEDIR 0x200
#define AT_SYMLINK_FOLLOW 0x400
#define ATF_NO_AUTOMOUNT 0x800
#define ATF_EMPTY_PATH 0x1000
#define ATF_STATX_SYNC_TYPE 0x6000
#define ATF_STATX_SYNC_AS_STAT 0x0000
#define ATF_STATX_FORCE_SYNC 0x2000
#define ATF_STATX_DONT_SYNC 0x4000

/* fcntl commands. */
#define F_DUPFD 0
#define F_GETFD 1
#define F_SETFD 2
#define F_GETFL 3
#define F_SETFL 4
#define F_GETLK 5
#define F_SETLK 6
#define F_SETLKW 7
#define F_SETOWN 8
#define F_GETOWN 9
#define F_SETSIG 10
#define F_GETSIG 11
#define F_GETLK64 12
#define F_SETLK64 13
#define F_SETLKW64 14
#define F_SETOWN_EX 15
#define F_GETOWN_EX 16
#define F_GETOWNER_UIDS 17
#define F_OFD_GETLK 36
#define F_OFD_SETLK 37
#define F_OFD_SETLKW 38
#define F_SETLEASE 1024
#define F_GETLEASE 1025
#define F_NOTIFY 1026
#define F_DUPFD_CLOEXEC 1030
#define F_SETPIPE_SZ 1031
#define F_GETPIPE_SZ 1032
#define F_ADD_SEALS 1033
#define F_GET_SEALS 1034
#define F_GET_RW_HINT 1035
#define F_SET_RW_HINT 1036
#define F_GET_FILE_RW_HINT 1037
#define F_SET_FILE_RW_HINT 1038

#define FD_CLOEXEC 1

/* Record-lock and lease types. */
#define F_RDLCK 0
#define F_WRLCK 1
#define F_UNLCK 2

/* flock operations. */
#define LOCK_SH 1
#define LOCK_EX 2
#define LOCK_NB 4
#define LOCK_UN 8
#define LOCK_MAND 32
#define LOCK_READ 64
#define LOCK_WRITE 128
#define LOCK_RW 192

/* Owner kinds of F_SETOWN_EX. */
#define F_OWNER_TID 0
#define F_OWNER_PID 1
#define F_OWNER_PGRP 2

/* access/faccessat modes. */
#define F_OK 0
#define X_OK 1
#define W_OK 2
#define R_OK 4

#ifndef __ASSEMBLY__
#include <norva/types.h>

/* F_SETOWN_EX, F_GETOWN_EX. */
struct f_owner_ex {
	int type;
	int pid;
};

/* Record locks: F_GETLK, F_SETLK, F_SETLKW. */
struct flock {
	short l_type;
	short l_whence;
	long l_start;
	long l_len;
	int l_pid;
};

/* F_GETLK64, F_SETLK64, F_SETLKW64 and the open-file-description locks. */
struct flock64 {
	short l_type;
	short l_whence;
	s64 l_start;
	s64 l_len;
	int l_pid;
};

static_assert(sizeof(struct f_owner_ex) == 8);
static_assert(sizeof(struct flock) == 16 && __builtin_offsetof(struct flock, l_pid) == 12);
static_assert(sizeof(struct flock64) == 32);
static_assert(__builtin_offsetof(struct flock64, l_start) == 8);
static_assert(__builtin_offsetof(struct flock64, l_pid) == 24);
#endif

#endif
