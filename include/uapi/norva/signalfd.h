/* SPDX-License-Identifier: GPL-2.0 WITH user-space exception */
/* The record a signalfd read returns per signal. */
#ifndef _UAPI_NORVA_SIGNALFD_H
#define _UAPI_NORVA_SIGNALFD_H

#include <norva/types.h>

#define SFD_CLOEXEC 0x80000
#define SFD_NONBLOCK 0x800

struct signalfd_siginfo {
	__u32 ssi_signo;
	__s32 ssi_errno;
	__s32 ssi_code;
	__u32 ssi_pid;
	__u32 ssi_uid;
	__s32 ssi_fd;
	__u32 ssi_tid;
	__u32 ssi_band;
	__u32 ssi_overrun;
	__u32 ssi_trapno;
	__s32 ssi_status;
	__s32 ssi_int;
	__u64 ssi_ptr;
	__u64 ssi_utime;
	__u64 ssi_stime;
	__u64 ssi_addr;
	__u16 ssi_addr_lsb;
	__u16 __pad2;
	__s32 ssi_syscall;
	__u64 ssi_call_addr;
	__u32 ssi_arch;
	__u8 __pad[28];
};

static_assert(sizeof(struct signalfd_siginfo) == 128);
static_assert(__builtin_offsetof(struct signalfd_siginfo, ssi_ptr) == 48);
static_assert(__builtin_offsetof(struct signalfd_siginfo, ssi_addr_lsb) == 80);
static_assert(__builtin_offsetof(struct signalfd_siginfo, ssi_syscall) == 84);
static_assert(__builtin_offsetof(struct signalfd_siginfo, ssi_call_addr) == 88);
static_assert(__builtin_offsetof(struct signalfd_siginfo, ssi_arch) == 96);

#endif /* _UAPI_NORVA_SIGNALFD_H */
