/* SPDX-License-Identifier: GPL-2.0 WITH user-space exception */
/* Restartable sequences: the per-thread record and the critical-section descriptor. */
#ifndef _UAPI_NORVA_RSEQ_H
#define _UAPI_NORVA_RSEQ_H

#include <norva/types.h>

enum rseq_cpu_id_state {
	RSEQ_CPU_ID_UNINITIALIZED = -1,
	RSEQ_CPU_ID_REGISTRATION_FAILED = -2,
};

enum rseq_flags {
	RSEQ_FLAG_UNREGISTER = 1,
};

enum rseq_cs_flags {
	RSEQ_CS_FLAG_NO_RESTART_ON_PREEMPT = 1,
	RSEQ_CS_FLAG_NO_RESTART_ON_SIGNAL = 2,
	RSEQ_CS_FLAG_NO_RESTART_ON_MIGRATE = 4,
};

/* A critical section: [start_ip, start_ip + post_commit_offset), aborting to abort_ip. */
struct rseq_cs {
	__u32 version;
	__u32 flags;
	__u64 start_ip;
	__u64 post_commit_offset;
	__u64 abort_ip;
} __attribute__((aligned(32)));

/* The thread's registered record. */
struct rseq {
	__u32 cpu_id_start;
	__u32 cpu_id;
	union {
		__u64 ptr64;
		struct {
			__u32 ptr32;
			__u32 padding;
		} ptr;
	} rseq_cs;
	__u32 flags;
} __attribute__((aligned(32)));

#endif /* _UAPI_NORVA_RSEQ_H */
