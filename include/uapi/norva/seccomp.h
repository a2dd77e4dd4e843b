/* SPDX-License-Identifier: GPL-2.0 WITH user-space exception */
/* Secure computing: modes, operations, filter results and the filters' input record. */
#ifndef _UAPI_NORVA_SECCOMP_H
#define _UAPI_NORVA_SECCOMP_H

#include <norva/types.h>

#define SECCOMP_MODE_DISABLED 0
#define SECCOMP_MODE_STRICT 1
#define SECCOMP_MODE_FILTER 2

/* The operations of seccomp(2). */
#define SECCOMP_SET_MODE_STRICT 0
#define SECCOMP_SET_MODE_FILTER 1
#define SECCOMP_GET_ACTION_AVAIL 2

/* Flags of SECCOMP_SET_MODE_FILTER. */
#define SECCOMP_FILTER_FLAG_TSYNC 1
#define SECCOMP_FILTER_FLAG_LOG 2
#define SECCOMP_FILTER_FLAG_SPEC_ALLOW 4

/* Filter results: the action in the upper 16 bits, data in the lower. */
#define SECCOMP_RET_KILL_PROCESS 0x80000000U
#define SECCOMP_RET_KILL_THREAD 0x00000000U
#define SECCOMP_RET_KILL SECCOMP_RET_KILL_THREAD
#define SECCOMP_RET_TRAP 0x00030000U
#define SECCOMP_RET_ERRNO 0x00050000U
#define SECCOMP_RET_TRACE 0x7ff00000U
#define SECCOMP_RET_LOG 0x7ffc0000U
#define SECCOMP_RET_ALLOW 0x7fff0000U
#define SECCOMP_RET_ACTION_FULL 0xffff0000U
#define SECCOMP_RET_ACTION 0x7fff0000U
#define SECCOMP_RET_DATA 0x0000ffffU

/* The input of every filter: the system call being made. */
struct seccomp_data {
	int nr;
	__u32 arch;
	__u64 instruction_pointer;
	__u64 args[6];
};

/* A tracer's question about one filter (PTRACE_SECCOMP_GET_METADATA). */
struct seccomp_metadata {
	__u64 filter_off;
	__u64 flags;
};

#endif /* _UAPI_NORVA_SECCOMP_H */
