/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The walk engine's state and the steps that the lookup entry points and
 * the open path share. Private to fs/.
 */
#ifndef _FS_NAMEI_INTERNAL_H
#define _FS_NAMEI_INTERNAL_H

#include <norva/namei.h>
#include <norva/delayed_call.h>
#include <norva/dcache.h>
#include <norva/fs.h>
#include <norva/errno.h>

struct open_flags;
struct file;

/* walk_component flags. */
#define WALK_FOLLOW 1
#define WALK_MORE 2

/* One link on a walk's stack. */
struct saved {
	struct path link;
	struct delayed_call done;
	const char *name; /* the rest to resume after the body; none for a trailing link */
	unsigned seq;
};

#define EMBEDDED_LEVELS 2

struct nameidata {
	struct path path;
	struct qstr last;
	struct path root;
	struct inode *inode; /* path.dentry's inode */
	unsigned int flags;
	unsigned seq, m_seq;
	int last_type;
	unsigned depth;
	int total_link_count;
	struct saved *stack;
	struct saved internal[EMBEDDED_LEVELS];
	struct filename *name;
	struct nameidata *saved;
	struct inode *link_inode;
	unsigned root_seq;
	int dfd;
};

/* Install a walk as the task's current one; restore the previous one. */
void set_nameidata(struct nameidata *p, int dfd, struct filename *name);
/* Take references on everything the walk holds, if it is in RCU mode: 0 or -ECHILD. */
int nd_leave_rcu(struct nameidata *nd);
void restore_nameidata(void);

const char *path_init(struct nameidata *nd, unsigned flags);
int link_path_walk(const char *name, struct nameidata *nd);
int walk_component(struct nameidata *nd, int flags);
int lookup_fast(struct nameidata *nd, struct path *path, struct inode **inode, unsigned *seqp);
struct dentry *lookup_slow(const struct qstr *name, struct dentry *dir, unsigned int flags);
struct dentry *__lookup_slow(const struct qstr *name, struct dentry *dir, unsigned int flags);
int follow_managed(struct path *path, struct nameidata *nd);
void follow_mount(struct path *path);
int handle_dots(struct nameidata *nd, int type);
int step_into(struct nameidata *nd, struct path *path, int flags, struct inode *inode, unsigned seq);
int complete_walk(struct nameidata *nd);
void terminate_walk(struct nameidata *nd);
const char *trailing_symlink(struct nameidata *nd);
void path_to_nameidata(const struct path *path, struct nameidata *nd);
int path_lookupat(struct nameidata *nd, unsigned flags, struct path *path);
struct dentry *lookup_dcache(const struct qstr *name, struct dentry *dir, unsigned int flags);
int d_revalidate(struct dentry *dentry, unsigned int flags);
/* The parent of a name, with its last component and kind; consumes name on failure. */
struct filename *filename_parentat(int dfd, struct filename *name, unsigned int flags, struct path *parent,
				   struct qstr *last, int *type);
/* Look name up below base, whose i_rwsem the caller holds exclusively. */
struct dentry *__lookup_hash(const struct qstr *name, struct dentry *base, unsigned int flags);

/* A name-based call that ended in ESTALE repeats once with forced revalidation. */
static inline bool retry_estale(long error, unsigned int flags)
{
	return error == -ESTALE && !(flags & LK_REVAL);
}

/* A dentry that is a mount point in the caller's mount namespace. */
bool is_local_mountpoint(struct dentry *dentry);

/* A trailing "/" follows the last component. */
static inline bool last_has_trailing_slash(const struct nameidata *nd)
{
	return nd->last.name[nd->last.len] != 0;
}

/* Write access on an inode: refused (-ETXTBSY) while it is denied, as for a running program. */
static inline int get_write_access(struct inode *inode)
{
	int v = atomic_read(&inode->i_writecount);

	do {
		if (v < 0)
			return -ETXTBSY;
	} while (!atomic_try_cmpxchg(&inode->i_writecount, &v, v + 1));
	return 0;
}

static inline void put_write_access(struct inode *inode)
{
	atomic_dec(&inode->i_writecount);
}

/* The protected-creation rule of sticky directories (O_CREAT on an existing file). */
int may_create_in_sticky(umode_t dir_mode, kuid_t dir_uid, struct inode *inode);
int may_o_create(const struct path *dir, struct dentry *dentry, umode_t mode);

#endif
