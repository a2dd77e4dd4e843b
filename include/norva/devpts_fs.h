/* SPDX-License-Identifier: GPL-2.0 */
/*
 * devpts: the file system of pseudo-terminal slave nodes. Each mount is an
 * instance with its own index space and its own "ptmx" node; the
 * pseudo-terminal driver allocates indexes and slave nodes through these.
 */
#ifndef _NORVA_DEVPTS_FS_H
#define _NORVA_DEVPTS_FS_H

#include <norva/compiler.h>
#include <norva/types.h>

#define DEVPTS_SUPER_MAGIC 0x1cd1

/* The slave major, and the device of every instance's "ptmx" node. */
#define UNIX98_PTY_SLAVE_MAJOR 136
#define UNIX98_PTY_MASTER_MAJOR 128
#define TTYAUX_MAJOR 5
#define PTMX_MINOR 2
/* Lines of each pseudo-terminal driver, and the largest per-instance limit. */
#define NR_UNIX98_PTY_MAX (1 << 20)

struct dentry;
struct file;
struct pts_fs_info;
struct vfsmount;

__BEGIN_DECLS
/* The instance behind a multiplexer file, with an active reference, or an error pointer. */
struct pts_fs_info *devpts_acquire(struct file *filp);
void devpts_release(struct pts_fs_info *fsi);
/* The mount through which filp reaches fsi, counted, or an error pointer. */
struct vfsmount *devpts_mntget(struct file *filp, struct pts_fs_info *fsi);
/* The lowest free index, or -ENOSPC at the limits. */
int devpts_new_index(struct pts_fs_info *fsi);
void devpts_kill_index(struct pts_fs_info *fsi, int idx);
/* The slave node of index, holding priv; an error pointer on failure. */
struct dentry *devpts_pty_new(struct pts_fs_info *fsi, int index, void *priv);
/* The pointer devpts_pty_new stored, or NULL for a dentry outside devpts. */
void *devpts_get_priv(struct dentry *dentry);
void devpts_pty_kill(struct dentry *dentry);
__END_DECLS

#endif /* _NORVA_DEVPTS_FS_H */
