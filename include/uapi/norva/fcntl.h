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
#define AT_EMPTY_PATH 0x1000

#endif
