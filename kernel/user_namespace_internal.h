/* SPDX-License-Identifier: GPL-2.0 */
/* What the files of the user-namespace code share among themselves. */
#ifndef _KERNEL_USER_NAMESPACE_INTERNAL_H
#define _KERNEL_USER_NAMESPACE_INTERNAL_H

#include <norva/mutex.h>
#include <norva/user_namespace.h>

__BEGIN_DECLS
/*
 * Serialises every change of a namespace's maps and flags: map writes,
 * setgroups writes and a new namespace's copy of its parent's flags.
 * Readers of the maps take no lock (see map_write).
 */
extern struct mutex userns_state_mutex;

/* Credentials entering user_ns: every capability there, nothing inherited. */
void set_cred_user_ns(struct cred *cred, struct user_namespace *user_ns);
__END_DECLS

#endif
