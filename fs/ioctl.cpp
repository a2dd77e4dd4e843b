// SPDX-License-Identifier: GPL-2.0
/*
 * The ioctl system call: the commands that mean the same for every file
 * (close-on-exec, non-blocking and asynchronous flags, sizes, freezing,
 * extent maps, cloning, deduplication, preallocation), and everything
 * else passed to the file's own unlocked_ioctl.
 */
#include <norva/capability.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fiemap.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/mount.h>
#include <norva/open.h>
#include <norva/pagemap.h>
#include <norva/security.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/stat.h>
#include <norva/uaccess.h>
#include <uapi/norva/fcntl.h>
#include <uapi/norva/fs.h>
#include <uapi/norva/ioctls.h>

#include "internal.h"

extern "C" long vfs_ioctl(struct file *filp, unsigned int cmd, unsigned long arg)
{
	if (!filp->f_op->unlocked_ioctl)
		return -ENOTTY;
	long error = filp->f_op->unlocked_ioctl(filp, cmd, arg);
	return error == -ENOIOCTLCMD ? -ENOTTY : error;
}
EXPORT_SYMBOL(vfs_ioctl);

/* The range against the largest file size: a too-long range is cut at it. */
static int fiemap_check_ranges(struct super_block *sb, u64 start, u64 len, u64 *new_len)
{
	u64 maxbytes = (u64)sb->s_maxbytes;

	*new_len = len;
	if (len == 0)
		return -EINVAL;
	if (start > maxbytes)
		return -EFBIG;
	if (len > maxbytes || (maxbytes - len) < start)
		*new_len = maxbytes - start;
	return 0;
}

static int ioctl_fiemap(struct file *filp, struct fiemap __user *ufiemap)
{
	struct inode *inode = file_inode(filp);
	struct fiemap fiemap;
	struct fiemap_extent_info fieinfo = {};
	u64 len;

	if (!inode->i_op->fiemap)
		return -EOPNOTSUPP;
	if (copy_from_user(&fiemap, ufiemap, sizeof(fiemap)))
		return -EFAULT;
	if (fiemap.fm_extent_count > FIEMAP_MAX_EXTENTS)
		return -EINVAL;
	int error = fiemap_check_ranges(inode->i_sb, fiemap.fm_start, fiemap.fm_length, &len);
	if (error)
		return error;

	fieinfo.fi_flags = fiemap.fm_flags;
	fieinfo.fi_extents_max = fiemap.fm_extent_count;
	fieinfo.fi_extents_start = ufiemap->fm_extents;
	if (fiemap.fm_extent_count != 0 &&
	    !access_ok(fieinfo.fi_extents_start,
		       fieinfo.fi_extents_max * sizeof(struct fiemap_extent)))
		return -EFAULT;

	if (fieinfo.fi_flags & FIEMAP_FLAG_SYNC)
		filemap_write_and_wait(inode->i_mapping);

	error = inode->i_op->fiemap(inode, &fieinfo, fiemap.fm_start, len);
	fiemap.fm_flags = fieinfo.fi_flags;
	fiemap.fm_mapped_extents = fieinfo.fi_extents_mapped;
	if (copy_to_user(ufiemap, &fiemap, sizeof(fiemap)))
		error = -EFAULT;
	return error;
}

static int ioctl_fibmap(struct file *filp, int __user *p)
{
	struct address_space *mapping = filp->f_mapping;
	int block;

	if (!mapping->a_ops->bmap)
		return -EINVAL;
	if (!capable(CAP_SYS_RAWIO))
		return -EPERM;
	if (copy_from_user(&block, p, sizeof(block)))
		return -EFAULT;
	int res = (int)mapping->a_ops->bmap(mapping, (sector_t)block);
	return copy_to_user(p, &res, sizeof(res)) ? -EFAULT : 0;
}

extern "C" int ioctl_file_clone(struct file *dst_file, unsigned long srcfd, u64 off, u64 olen,
				u64 destoff)
{
	struct fd src_file = fdget((unsigned int)srcfd);

	if (!src_file.file)
		return -EBADF;
	int ret = -EXDEV;
	if (src_file.file->f_path.mnt == dst_file->f_path.mnt) {
		ret = vfs_clone_file_range(src_file.file, (loff_t)off, dst_file, (loff_t)destoff, olen);
	}
	fdput(src_file);
	return ret;
}

static long ioctl_file_clone_range(struct file *file, struct file_clone_range __user *argp)
{
	struct file_clone_range args;

	if (copy_from_user(&args, argp, sizeof(args)))
		return -EFAULT;
	return ioctl_file_clone(file, (unsigned long)(u32)args.src_fd, args.src_offset,
				args.src_length, args.dest_offset);
}

static long ioctl_file_dedupe_range(struct file *file, struct file_dedupe_range __user *argp)
{
	u16 count;

	if (copy_from_user(&count, &argp->dest_count, sizeof(count)))
		return -EFAULT;
	size_t size = sizeof(struct file_dedupe_range) +
		      count * sizeof(struct file_dedupe_range_info);
	if (size > FILE_DEDUPE_RANGE_MAX)
		return -ENOMEM;

	auto *same = static_cast<struct file_dedupe_range *>(kmalloc(size, GFP_KERNEL));
	if (!same)
		return -ENOMEM;
	long ret = 0;
	if (copy_from_user(same, argp, size)) {
		ret = -EFAULT;
	} else {
		/* Another thread may have changed the count since it was read. */
		same->dest_count = count;
		ret = vfs_dedupe_file_range(file, same);
		if (!ret && copy_to_user(argp, same, size))
			ret = -EFAULT;
	}
	kfree(same);
	return ret;
}

extern "C" int ioctl_preallocate(struct file *filp, void __user *argp)
{
	struct inode *inode = file_inode(filp);
	struct space_resv sr;

	if (copy_from_user(&sr, argp, sizeof(sr)))
		return -EFAULT;
	switch (sr.l_whence) {
	case SEEK_SET: break;
	case SEEK_CUR: sr.l_start += filp->f_pos; break;
	case SEEK_END: sr.l_start += i_size_read(inode); break;
	default: return -EINVAL;
	}
	return vfs_fallocate(filp, FALLOC_FL_KEEP_SIZE, sr.l_start, sr.l_len);
}

/* The commands only a regular file answers before its own operation. */
static long file_ioctl(struct file *filp, unsigned int cmd, unsigned long arg)
{
	switch (cmd) {
	case FIBMAP: return ioctl_fibmap(filp, (int __user *)arg);
	case FIONREAD: {
		int left = (int)(i_size_read(file_inode(filp)) - filp->f_pos);
		return copy_to_user((int __user *)arg, &left, sizeof(left)) ? -EFAULT : 0;
	}
	case FS_IOC_RESVSP:
	case FS_IOC_RESVSP64: return ioctl_preallocate(filp, (void __user *)arg);
	}
	return vfs_ioctl(filp, cmd, arg);
}

static int ioctl_fionbio(struct file *filp, int __user *argp)
{
	int on;

	if (copy_from_user(&on, argp, sizeof(on)))
		return -EFAULT;
	spin_lock(&filp->f_lock);
	if (on)
		filp->f_flags |= O_NONBLOCK;
	else
		filp->f_flags &= ~O_NONBLOCK;
	spin_unlock(&filp->f_lock);
	return 0;
}

static int ioctl_fioasync(unsigned int fd, struct file *filp, int __user *argp)
{
	int on;

	if (copy_from_user(&on, argp, sizeof(on)))
		return -EFAULT;
	unsigned int flag = on ? FASYNC : 0;
	if (!((flag ^ filp->f_flags) & FASYNC))
		return 0;
	if (!filp->f_op->fasync)
		return -ENOTTY;
	int error = filp->f_op->fasync((int)fd, filp, on);
	return error < 0 ? error : 0;
}

static int ioctl_fsfreeze(struct file *filp)
{
	struct super_block *sb = file_inode(filp)->i_sb;

	if (!ns_capable(sb->s_user_ns, CAP_SYS_ADMIN))
		return -EPERM;
	if (!sb->s_op->freeze_fs && !sb->s_op->freeze_super)
		return -EOPNOTSUPP;
	if (sb->s_op->freeze_super)
		return sb->s_op->freeze_super(sb);
	return freeze_super(sb);
}

static int ioctl_fsthaw(struct file *filp)
{
	struct super_block *sb = file_inode(filp)->i_sb;

	if (!ns_capable(sb->s_user_ns, CAP_SYS_ADMIN))
		return -EPERM;
	if (sb->s_op->thaw_super)
		return sb->s_op->thaw_super(sb);
	return thaw_super(sb);
}

static int ioctl_fioqsize(struct file *filp, loff_t __user *argp)
{
	struct inode *inode = file_inode(filp);

	if (!S_ISDIR(inode->i_mode) && !S_ISREG(inode->i_mode) && !S_ISLNK(inode->i_mode))
		return -ENOTTY;
	loff_t res = inode_get_bytes(inode);
	return copy_to_user(argp, &res, sizeof(res)) ? -EFAULT : 0;
}

static int ioctl_figetbsz(struct file *filp, int __user *argp)
{
	struct super_block *sb = file_inode(filp)->i_sb;

	if (!sb->s_blocksize)
		return -EINVAL;
	int size = (int)sb->s_blocksize;
	return copy_to_user(argp, &size, sizeof(size)) ? -EFAULT : 0;
}

extern "C" long do_vfs_ioctl(struct file *filp, unsigned int fd, unsigned int cmd,
			     unsigned long arg)
{
	void __user *argp = (void __user *)arg;

	switch (cmd) {
	case FIOCLEX: set_close_on_exec(fd, 1); return 0;
	case FIONCLEX: set_close_on_exec(fd, 0); return 0;
	case FIONBIO: return ioctl_fionbio(filp, (int __user *)argp);
	case FIOASYNC: return ioctl_fioasync(fd, filp, (int __user *)argp);
	case FIOQSIZE: return ioctl_fioqsize(filp, (loff_t __user *)argp);
	case FIFREEZE: return ioctl_fsfreeze(filp);
	case FITHAW: return ioctl_fsthaw(filp);
	case FS_IOC_FIEMAP: return ioctl_fiemap(filp, (struct fiemap __user *)argp);
	case FICLONE: return ioctl_file_clone(filp, arg, 0, 0, 0);
	case FICLONERANGE:
		return ioctl_file_clone_range(filp, (struct file_clone_range __user *)argp);
	case FIDEDUPERANGE:
		return ioctl_file_dedupe_range(filp, (struct file_dedupe_range __user *)argp);
	case FIGETBSZ: return ioctl_figetbsz(filp, (int __user *)argp);
	}
	if (S_ISREG(file_inode(filp)->i_mode))
		return file_ioctl(filp, cmd, arg);
	return vfs_ioctl(filp, cmd, arg);
}

extern "C" long ksys_ioctl(unsigned int fd, unsigned int cmd, unsigned long arg)
{
	struct fd f = fdget(fd);

	if (!f.file)
		return -EBADF;
	long error = security_file_ioctl(f.file, cmd, arg);
	if (!error)
		error = do_vfs_ioctl(f.file, fd, cmd, arg);
	fdput(f);
	return error;
}

extern "C" long sys_ioctl(unsigned int fd, unsigned int cmd, unsigned long arg)
{
	return ksys_ioctl(fd, cmd, arg);
}
