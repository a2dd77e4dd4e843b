/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Directory cookies: a compact 32-bit name for a path (the address of its
 * dentry) that a profiler records cheaply and later turns back into a path
 * name with lookup_dcookie. While a cookie exists its path is pinned. The
 * service is live while at least one user is registered.
 */
#ifndef _NORVA_DCOOKIES_H
#define _NORVA_DCOOKIES_H

#include <norva/compiler.h>
#include <norva/types.h>

struct dcookie_user;
struct path;

__BEGIN_DECLS
/* A new user of the service, or NULL (memory). */
struct dcookie_user *dcookie_register(void);
/* Removes a user; the last one releases every cookie and its pinned path. */
void dcookie_unregister(struct dcookie_user *user);
/* Stores the path's cookie in *cookie, pinning the path once; 0, -EINVAL (no user) or -ENOMEM. */
int get_dcookie(const struct path *path, unsigned long *cookie);
long sys_lookup_dcookie(u64 cookie64, char __user *buf, size_t len);
__END_DECLS

#endif /* _NORVA_DCOOKIES_H */
