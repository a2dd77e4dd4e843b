/* SPDX-License-Identifier: GPL-2.0 */
/* The core-dump name: the template's expansion and, for a helper, its argument words. */
#ifndef _FS_COREDUMP_NAME_H
#define _FS_COREDUMP_NAME_H

#include <norva/compiler.h>
#include <norva/types.h>

struct coredump_params;

/* The most argument words of a helper's command line. */
#define CORE_ARGV_MAX 32

/* The expanded name: a heap buffer with used bytes and its size. */
struct core_name {
	char *corename;
	int used, size;
	int argc;                  /* words of a pipe destination */
	int argv[CORE_ARGV_MAX];   /* their offsets in corename */
};

/* What the specifiers expand to, gathered from the dumping task. */
struct core_name_values {
	int pid, global_pid, tid, global_tid;
	unsigned int uid, gid;
	int dumpable, signr;
	long long time;
	const char *hostname, *comm;
	const char *exe_path; /* NULL: the executable's path is unknown */
	unsigned long core_limit;
};

__BEGIN_DECLS
extern unsigned int core_name_size;

/*
 * Expands pattern with vals into cn: 0 for a file name, the number of
 * words for a pipe ("|" first), or a negative error. A pipe's template is
 * split into words at its own blanks before expansion, so that no
 * expanded value adds words.
 */
int core_name_expand(struct core_name *cn, const char *pattern, const struct core_name_values *vals,
		     bool uses_pid);
/* The same for the current task's dump with the settings. */
int format_corename(struct core_name *cn, struct coredump_params *cprm);
void core_name_free(struct core_name *cn);
__END_DECLS

#endif
