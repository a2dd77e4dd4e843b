/* SPDX-License-Identifier: GPL-2.0 */
/*
 * A place in the tree of mounted file systems: a mount and a dentry of it.
 * path_get takes a reference on both (the mount first), path_put drops
 * them (the dentry first). Paths have no stored name: d_path and its
 * kin rebuild it right to left into a buffer and return where it starts.
 */
#ifndef _NORVA_PATH_H
#define _NORVA_PATH_H

#include <norva/compiler.h>

struct dentry;
struct vfsmount;

struct path {
	struct vfsmount *mnt;
	struct dentry *dentry;
};

__BEGIN_DECLS
void path_get(const struct path *path);
void path_put(const struct path *path);

/* Names of paths and dentries, built right to left into buf. */
char *d_path(const struct path *path, char *buf, int buflen);
char *__d_path(const struct path *path, const struct path *root, char *buf, int buflen);
char *d_absolute_path(const struct path *path, char *buf, int buflen);
char *dentry_path_raw(struct dentry *dentry, char *buf, int buflen);
char *dentry_path(struct dentry *dentry, char *buf, int buflen);
char *simple_dname(struct dentry *dentry, char *buffer, int buflen);
char *dynamic_dname(struct dentry *dentry, char *buffer, int buflen, const char *fmt, ...)
	__printf(4, 5);
__END_DECLS

static inline int path_equal(const struct path *a, const struct path *b)
{
	return a->dentry == b->dentry && a->mnt == b->mnt;
}

static inline void path_put_init(struct path *path)
{
	path_put(path);
	path->mnt = nullptr;
	path->dentry = nullptr;
}

#endif
