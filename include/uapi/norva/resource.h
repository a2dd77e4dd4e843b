/* SPDX-License-Identifier: GPL-2.0 WITH user-space exception */
/* Resource limits: the numbers and the record of getrlimit and setrlimit. */
#ifndef _UAPI_NORVA_RESOURCE_H
#define _UAPI_NORVA_RESOURCE_H

#define RLIMIT_CPU 0
#define RLIMIT_FSIZE 1
#define RLIMIT_DATA 2
#define RLIMIT_STACK 3
#define RLIMIT_CORE 4
#define RLIMIT_RSS 5
#define RLIMIT_NPROC 6
#define RLIMIT_NOFILE 7
#define RLIMIT_MEMLOCK 8
#define RLIMIT_AS 9
#define RLIMIT_LOCKS 10
#define RLIMIT_SIGPENDING 11
#define RLIMIT_MSGQUEUE 12
#define RLIMIT_NICE 13
#define RLIMIT_RTPRIO 14
#define RLIMIT_RTTIME 15
#define RLIM_NLIMITS 16

#define RLIM_INFINITY (~0UL)

#include <norva/types.h>
#include <uapi/norva/time.h>

/* Resource usage as wait4 and getrusage report it: 72 bytes. */
struct rusage {
	struct timeval ru_utime;
	struct timeval ru_stime;
	long ru_maxrss;
	long ru_ixrss;
	long ru_idrss;
	long ru_isrss;
	long ru_minflt;
	long ru_majflt;
	long ru_nswap;
	long ru_inblock;
	long ru_oublock;
	long ru_msgsnd;
	long ru_msgrcv;
	long ru_nsignals;
	long ru_nvcsw;
	long ru_nivcsw;
};
static_assert(sizeof(struct rusage) == 72);

struct rlimit {
	unsigned long rlim_cur; /* soft limit */
	unsigned long rlim_max; /* hard limit */
};
static_assert(sizeof(struct rlimit) == 8);

/* prlimit64's record: any value of 0xFFFFFFFF or more is infinity. */
#define RLIM64_INFINITY (~0ULL)

struct rlimit64 {
	__u64 rlim_cur __attribute__((aligned(8)));
	__u64 rlim_max __attribute__((aligned(8)));
};
static_assert(sizeof(struct rlimit64) == 16);

#endif
