/* SPDX-License-Identifier: GPL-2.0 */
/* The system's identification, as uname(2) reports it. */
#ifndef _NORVA_UTSNAME_H
#define _NORVA_UTSNAME_H

#include <norva/compiler.h>
#include <norva/kref.h>
#include <norva/user_namespace.h>

#define __NEW_UTS_LEN 64

struct new_utsname {
	char sysname[__NEW_UTS_LEN + 1];
	char nodename[__NEW_UTS_LEN + 1];
	char release[__NEW_UTS_LEN + 1];
	char version[__NEW_UTS_LEN + 1];
	char machine[__NEW_UTS_LEN + 1];
	char domainname[__NEW_UTS_LEN + 1];
};

static_assert(sizeof(struct new_utsname) == 390, "the user-visible size");

struct user_namespace;

struct uts_namespace {
	struct kref kref;
	struct new_utsname name;
	struct user_namespace *user_ns; /* whose CAP_SYS_ADMIN may set the names */
	struct ns_common ns;
};

/* The third component an old-style release (personality flag 0x20000) reports. */
#define UNAME26_SUBLEVEL 79

__BEGIN_DECLS
extern struct uts_namespace init_uts_ns;
/* Serialises readers and writers of every namespace's names. */
struct rw_semaphore;
extern struct rw_semaphore uts_sem;
/* The names of the current task's UTS namespace. */
struct new_utsname *utsname(void);

/* The name entries of /proc/sys/kernel, by their table index. */
enum uts_proc {
	UTS_PROC_OSTYPE,
	UTS_PROC_OSRELEASE,
	UTS_PROC_VERSION,
	UTS_PROC_HOSTNAME,
	UTS_PROC_DOMAINNAME,
};
/* Wakes the pollers of a name's entry after a change. */
void uts_proc_notify(enum uts_proc proc);
__END_DECLS

static inline struct new_utsname *init_utsname(void)
{
	return &init_uts_ns.name;
}

#endif
