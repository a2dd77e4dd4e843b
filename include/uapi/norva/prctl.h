/* SPDX-License-Identifier: GPL-2.0 WITH user-space exception */
/* The options of prctl(2) and the address-space layout record of PRCTL_MM_MAP. */
#ifndef _UAPI_NORVA_PRCTL_H
#define _UAPI_NORVA_PRCTL_H

#include <norva/types.h>

#define PRCTL_SET_PDEATHSIG 1
#define PRCTL_GET_PDEATHSIG 2
#define PRCTL_GET_DUMPABLE 3
#define PRCTL_SET_DUMPABLE 4
#define PRCTL_GET_TIMING 13
#define PRCTL_SET_TIMING 14
#define PRCTL_SET_NAME 15
#define PRCTL_GET_NAME 16
#define PRCTL_GET_SECCOMP 21
#define PRCTL_SET_SECCOMP 22
#define PRCTL_SET_TIMERSLACK 29
#define PRCTL_GET_TIMERSLACK 30
#define PRCTL_TASK_PERF_EVENTS_DISABLE 31
#define PRCTL_TASK_PERF_EVENTS_ENABLE 32
#define PRCTL_MCE_KILL 33
#define PRCTL_MCE_KILL_GET 34
#define PRCTL_SET_MM 35
#define PRCTL_SET_CHILD_SUBREAPER 36
#define PRCTL_GET_CHILD_SUBREAPER 37
#define PRCTL_SET_NO_NEW_PRIVS 38
#define PRCTL_GET_NO_NEW_PRIVS 39
#define PRCTL_GET_TID_ADDRESS 40
#define PRCTL_SET_THP_DISABLE 41
#define PRCTL_GET_THP_DISABLE 42
#define PRCTL_GET_SPECULATION_CTRL 52
#define PRCTL_SET_SPECULATION_CTRL 53

/* PRCTL_SET_MM suboptions. */
#define PRCTL_MM_START_CODE 1
#define PRCTL_MM_END_CODE 2
#define PRCTL_MM_START_DATA 3
#define PRCTL_MM_END_DATA 4
#define PRCTL_MM_START_STACK 5
#define PRCTL_MM_START_BRK 6
#define PRCTL_MM_BRK 7
#define PRCTL_MM_ARG_START 8
#define PRCTL_MM_ARG_END 9
#define PRCTL_MM_ENV_START 10
#define PRCTL_MM_ENV_END 11
#define PRCTL_MM_AUXV 12
#define PRCTL_MM_EXE_FILE 13
#define PRCTL_MM_MAP 14
#define PRCTL_MM_MAP_SIZE 15

/* The whole layout at once; only the low 32 bits of the addresses are used. */
struct prctl_mm_map {
	__u64 start_code __attribute__((aligned(8)));
	__u64 end_code __attribute__((aligned(8)));
	__u64 start_data __attribute__((aligned(8)));
	__u64 end_data __attribute__((aligned(8)));
	__u64 start_brk __attribute__((aligned(8)));
	__u64 brk __attribute__((aligned(8)));
	__u64 start_stack __attribute__((aligned(8)));
	__u64 arg_start __attribute__((aligned(8)));
	__u64 arg_end __attribute__((aligned(8)));
	__u64 env_start __attribute__((aligned(8)));
	__u64 env_end __attribute__((aligned(8)));
	__u32 auxv;      /* user pointer */
	__u32 auxv_size; /* bytes */
	__u32 exe_fd;    /* 0xFFFFFFFF: no change */
	__u32 __pad;
};
static_assert(sizeof(struct prctl_mm_map) == 104);
static_assert(__builtin_offsetof(struct prctl_mm_map, auxv) == 88);
static_assert(__builtin_offsetof(struct prctl_mm_map, exe_fd) == 96);

#endif /* _UAPI_NORVA_PRCTL_H */
