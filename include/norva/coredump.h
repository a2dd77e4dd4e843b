/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Core dumps: the dump of a process a signal kills, written by its
 * loader's core_dump through the output helpers below, and the state the
 * exiting threads of the process share with the dumping one.
 */
#ifndef _NORVA_COREDUMP_H
#define _NORVA_COREDUMP_H

#include <norva/compiler.h>
#include <norva/completion.h>
#include <norva/types.h>
#include <norva/atomic.h>

struct file;
struct pt_regs;
struct task_struct;
struct kernel_siginfo;

/* One dump, on the dumping thread's stack. */
struct coredump_params {
	const struct kernel_siginfo *siginfo;
	struct pt_regs *regs;
	struct file *file;
	unsigned long limit;    /* most bytes to write */
	unsigned long mm_flags; /* the address space's flags when the dump began */
	loff_t written;         /* bytes written */
	loff_t pos;             /* output position, holes included */
};

/* A thread parked in its exit while the dump runs; task cleared to let it go. */
struct core_thread {
	struct task_struct *task;
	struct core_thread *next;
};

/* Shared through mm->core_state while a dump runs. */
struct core_state {
	atomic_t nr_threads;      /* threads still to park */
	struct core_thread dumper; /* the dumping thread, heading the parked ones */
	struct completion startup; /* the last thread to park completes it */
};

/* The dump-filter bits of mm_flags, and the default filter. */
#define MMF_DUMPABLE_BITS 2
#define MMF_DUMP_ANON_PRIVATE 2
#define MMF_DUMP_ANON_SHARED 3
#define MMF_DUMP_MAPPED_PRIVATE 4
#define MMF_DUMP_MAPPED_SHARED 5
#define MMF_DUMP_ELF_HEADERS 6
#define MMF_DUMP_HUGETLB_PRIVATE 7
#define MMF_DUMP_HUGETLB_SHARED 8
#define MMF_DUMP_FILTER_SHIFT MMF_DUMPABLE_BITS
#define MMF_DUMP_FILTER_DEFAULT 0x33 /* anonymous private and shared, ELF headers, huge private */

/* The dump's destination template and its settings (sysctls under "kernel"). */
#define CORENAME_MAX_SIZE 128

__BEGIN_DECLS
extern char core_pattern[CORENAME_MAX_SIZE];
extern int core_uses_pid;
extern unsigned int core_pipe_limit;

/* Dumps the current process, killed by siginfo's signal; always returns. */
void do_coredump(const struct kernel_siginfo *siginfo);

/* The output helpers: 1 on success, 0 on failure (limit, signal, write error). */
int dump_emit(struct coredump_params *cprm, const void *addr, int nr);
int dump_skip(struct coredump_params *cprm, size_t nr);
int dump_align(struct coredump_params *cprm, int align);
/* A seekable dump file ending in a hole gets its full length. */
void dump_truncate(struct coredump_params *cprm);

/* The ELF loader's dump writer. */
int elf_core_dump(struct coredump_params *cprm);
__END_DECLS

#endif /* _NORVA_COREDUMP_H */
