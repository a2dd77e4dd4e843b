// SPDX-License-Identifier: GPL-2.0
/*
 * Replaced by the real ones when the mount, path-name and open code lands
 * (weak, so those definitions take over): until then there are no mounts,
 * so a mount reference is the pointer itself and no mount is read-only.
 */
#include <norva/dcache.h>
#include <norva/errno.h>
#include <norva/err.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/mount.h>
#include <norva/namei.h>
#include <norva/open.h>
#include <norva/path.h>

extern "C" {

__weak struct vfsmount *mntget(struct vfsmount *mnt) { return mnt; }
__weak void mntput(struct vfsmount *mnt) {}
__weak int __mnt_want_write(struct vfsmount *mnt) { return 0; }
__weak void __mnt_drop_write(struct vfsmount *mnt) {}
__weak int __mnt_want_write_file(struct file *file) { return 0; }
__weak void __mnt_drop_write_file(struct file *file) {}
__weak int sb_prepare_remount_readonly(struct super_block *sb) { return -ENOSYS; }
__weak void __detach_mounts(struct dentry *dentry) {}
__weak void mnt_init(void) {}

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

} /* extern "C" */
