/* SPDX-License-Identifier: GPL-2.0 */
/* The records of an ELF core file's notes: a thread's status and the process's summary. */
#ifndef _NORVA_ELFCORE_H
#define _NORVA_ELFCORE_H

#include <norva/types.h>
#include <uapi/norva/elf.h>
#include <asm/switch_to.h>

/* Note types. */
#define NT_PRSTATUS 1
#define NT_PRFPREG 2
#define NT_PRPSINFO 3
#define NT_AUXV 6
#define NT_ARM_VFP 0x400
#define NT_SIGINFO 0x53494749
#define NT_FILE 0x46494c45

/* A note's header, followed by its name and data, each padded to 4 bytes. */
struct elf32_note {
	Elf32_Word n_namesz;
	Elf32_Word n_descsz;
	Elf32_Word n_type;
};

struct elf_siginfo {
	int si_signo;
	int si_code;
	int si_errno;
};

/* Seconds and microseconds, as the notes store times. */
struct elf_timeval {
	s32 tv_sec;
	s32 tv_usec;
};

/* NT_PRSTATUS: one thread. */
struct elf_prstatus {
	struct elf_siginfo pr_info;
	short pr_cursig;
	unsigned long pr_sigpend;
	unsigned long pr_sighold;
	pid_t pr_pid, pr_ppid, pr_pgrp, pr_sid;
	struct elf_timeval pr_utime, pr_stime, pr_cutime, pr_cstime;
	elf_gregset_t pr_reg; /* r0-r15, cpsr, ORIG_r0 */
	int pr_fpvalid;       /* the thread's NT_PRFPREG was written */
};

#define ELF_PRARGSZ 80

/* NT_PRPSINFO: the process, from its group leader. */
struct elf_prpsinfo {
	char pr_state;
	char pr_sname;
	char pr_zomb;
	char pr_nice;
	unsigned long pr_flag;
	u16 pr_uid, pr_gid;
	pid_t pr_pid, pr_ppid, pr_pgrp, pr_sid;
	char pr_fname[16];
	char pr_psargs[ELF_PRARGSZ];
};

static_assert(sizeof(struct elf32_note) == 12);
static_assert(sizeof(struct elf_prstatus) == 148 && offsetof(struct elf_prstatus, pr_reg) == 72);
static_assert(sizeof(struct elf_prpsinfo) == 124 && offsetof(struct elf_prpsinfo, pr_fname) == 28);

#endif /* _NORVA_ELFCORE_H */
