// SPDX-License-Identifier: GPL-2.0
/*
 * What the VFS objects call of their neighbours, kept out of this test
 * program: mounts are bare pointers and never read-only, names hash simply,
 * there is only the initial user namespace with IDs mapping to themselves,
 * no task runs task work and no capability is granted. Weak, so that a
 * real definition linked in takes over.
 */
#include <norva/backing-dev.h>
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/dcache.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/file.h>
#include <norva/filelock.h>
#include <norva/fs.h>
#include <norva/mount.h>
#include <norva/namei.h>
#include <norva/open.h>
#include <norva/pagemap.h>
#include <norva/path.h>
#include <norva/sched.h>
#include <norva/task_work.h>
#include <norva/uidgid.h>
#include <norva/user_namespace.h>
#include <norva/writeback.h>

extern "C" {
__weak struct vfsmount *mntget(struct vfsmount *mnt) { return mnt; }
__weak void mntput(struct vfsmount *mnt) {}
__weak int __mnt_want_write(struct vfsmount *mnt) { return 0; }
__weak void __mnt_drop_write(struct vfsmount *mnt) {}
__weak int __mnt_want_write_file(struct file *file) { return 0; }
__weak void __mnt_drop_write_file(struct file *file) {}
__weak int sb_prepare_remount_readonly(struct super_block *sb) { return -ENOSYS; }
__weak void mnt_init(void) {}
/* memfs keeps no pages, so an evicted inode has none to drop. */
__weak void truncate_inode_pages_final(struct address_space *mapping)
{
	BUG_ON(mapping->nrpages);
}

__weak void path_get(const struct path *path)
{
	mntget(path->mnt);
	dget(path->dentry);
}

__weak void path_put(const struct path *path)
{
	dput(path->dentry);
	mntput(path->mnt);
}

__weak char *simple_dname(struct dentry *dentry, char *buffer, int buflen)
{
	return (char *)ERR_PTR(-ENOSYS);
}

__weak unsigned int full_name_hash(const void *salt, const char *name, unsigned int len)
{
	unsigned int hash = (unsigned int)(unsigned long)salt;

	while (len--)
		hash = (hash + (unsigned char)*name++) * 0x9E370001U;
	return hash;
}

__weak u64 hashlen_string(const void *salt, const char *name)
{
	unsigned int len = 0;

	while (name[len])
		len++;
	return hashlen_create(full_name_hash(salt, name, len), len);
}

/* The per-descriptor close: the file's flush, then the descriptor's reference. */
__weak int filp_close(struct file *filp, void *id)
{
	int retval = 0;

	if (!file_count(filp))
		return 0;
	if (filp->f_op && filp->f_op->flush)
		retval = filp->f_op->flush(filp, id);
	fput(filp);
	return retval;
}

__weak struct user_namespace init_user_ns;

__weak int in_group_p(kgid_t grp)
{
	const struct cred *cred = current_cred();
	const struct group_info *gi = cred->group_info;

	if (gid_eq(grp, cred->fsgid))
		return 1;
	for (int i = 0; gi && i < gi->ngroups; i++)
		if (gid_eq(grp, gi->gid[i]))
			return 1;
	return 0;
}

__weak kuid_t make_kuid(struct user_namespace *from, uid_t uid) { return KUIDT_INIT(uid); }
__weak kgid_t make_kgid(struct user_namespace *from, gid_t gid) { return KGIDT_INIT(gid); }
__weak bool kuid_has_mapping(struct user_namespace *ns, kuid_t uid) { return uid_valid(uid); }
__weak void __put_user_ns(struct user_namespace *ns) {}
__weak void __put_cred(struct cred *cred) {}
__weak bool ns_capable(struct user_namespace *ns, int cap) { return false; }
__weak bool capable_wrt_inode_uidgid(const struct inode *inode, int cap) { return false; }
/* No task runs task work yet: the caller takes its fallback. */
__weak int task_work_add(struct task_struct *task, struct callback_head *twork, bool notify)
{
	return -ESRCH;
}
} /* extern "C" */

/* No super block here keeps POSIX ACLs: the permission code never asks for one. */
extern "C" struct posix_acl *get_cached_acl_rcu(struct inode *inode, int type) { return nullptr; }
extern "C" struct posix_acl *get_acl(struct inode *inode, int type) { return nullptr; }
extern "C" int posix_acl_permission(struct inode *inode, const struct posix_acl *acl, int want)
{
	return -EAGAIN;
}
extern "C" void posix_acl_release(struct posix_acl *acl) {}

/* No file of these programs is ever locked or leased. */
extern "C" {
__weak void locks_remove_file(struct file *filp) {}
__weak void locks_remove_posix(struct file *filp, fl_owner_t owner) {}
__weak void locks_free_lock_context(struct inode *inode) {}
__weak int __break_lease(struct inode *inode, unsigned int mode, unsigned int type) { return 0; }
__weak int locks_mandatory_area(struct inode *inode, struct file *filp, loff_t start, loff_t end,
				unsigned char type)
{
	return 0;
}
__weak int fcntl_getlk(struct file *filp, unsigned int cmd, struct flock *flock) { return -ENOSYS; }
__weak int fcntl_setlk(unsigned int fd, struct file *filp, unsigned int cmd, struct flock *flock)
{
	return -ENOSYS;
}
__weak int fcntl_getlk64(struct file *filp, unsigned int cmd, struct flock64 *flock) { return -ENOSYS; }
__weak int fcntl_setlk64(unsigned int fd, struct file *filp, unsigned int cmd, struct flock64 *flock)
{
	return -ENOSYS;
}
__weak int fcntl_setlease(unsigned int fd, struct file *filp, long arg) { return -ENOSYS; }
__weak int fcntl_getlease(struct file *filp) { return -ENOSYS; }
/* No tick runs: time stands still. */
__weak volatile unsigned long jiffies;
/*
 * The backing-device core is not linked: the no-op device stays unset up,
 * so dirty inodes keep their state on no writeback list, and no flusher
 * is ever woken.
 */
__weak struct backing_dev_info noop_backing_dev_info;
__weak struct backing_dev_info *inode_to_bdi(struct inode *inode) { return &noop_backing_dev_info; }
__weak void wb_wakeup_delayed(struct bdi_writeback *wb) {}
/* The flusher is not linked: an inode's metadata goes straight to the file system. */
__weak int write_inode_now(struct inode *inode, int sync)
{
	unsigned long dirty;

	spin_lock(&inode->i_lock);
	dirty = inode->i_state & INODE_DIRTY_ALL;
	inode->i_state &= ~INODE_DIRTY_ALL;
	spin_unlock(&inode->i_lock);
	if ((dirty & (I_DIRTY_INODE | I_DIRTY_TIME)) && inode->i_sb->s_op->write_inode)
		return inode->i_sb->s_op->write_inode(inode, NULL);
	return 0;
}
/* No memory files exist here. */
__weak long memfd_fcntl(struct file *file, unsigned int cmd, unsigned long arg) { return -EINVAL; }
} /* extern "C" */
