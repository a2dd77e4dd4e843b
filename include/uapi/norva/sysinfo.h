/* SPDX-License-Identifier: GPL-2.0 WITH user-space exception */
/* The system summary the sysinfo call returns: 64 bytes. */
#ifndef _UAPI_NORVA_SYSINFO_H
#define _UAPI_NORVA_SYSINFO_H

#include <norva/types.h>

/* Fraction bits of the load averages. */
#define SI_LOAD_SHIFT 16

struct sysinfo {
	long uptime;             /* seconds since boot */
	unsigned long loads[3];  /* 1, 5 and 15 minute load averages, 16 fraction bits */
	unsigned long totalram;  /* in units of mem_unit */
	unsigned long freeram;
	unsigned long sharedram;
	unsigned long bufferram;
	unsigned long totalswap;
	unsigned long freeswap;
	__u16 procs;
	__u16 pad;
	unsigned long totalhigh;
	unsigned long freehigh;
	__u32 mem_unit;
	char _f[8];
};
static_assert(sizeof(struct sysinfo) == 64, "the user-visible size");

#endif /* _UAPI_NORVA_SYSINFO_H */
