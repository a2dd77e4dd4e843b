// SPDX-License-Identifier: GPL-2.0
/*
 * Forcing data to storage: sync, syncfs, fsync, fdatasync and
 * sync_file_range, the whole-file-system flush and the emergency sync.
 *
 * A sync starts the flushers of every device, writes and waits for each
 * writable super block's inodes, then asks each file system's sync_fs
 * (without waiting, then waiting). No block devices exist, so there is no
 * device page cache to write or wait for.
 */
#include <norva/backing-dev.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/limits.h>
#include <norva/pagemap.h>
#include <norva/printk.h>
#include <norva/slab.h>
#include <norva/syscalls.h>
#include <norva/workqueue.h>
#include <norva/writeback.h>

/* sync_file_range flags. */
#define SYNC_FILE_RANGE_WAIT_BEFORE 1
#define SYNC_FILE_RANGE_WRITE 2
#define SYNC_FILE_RANGE_WAIT_AFTER 4
#define VALID_FLAGS (SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER)

/* The first byte beyond every page cache: 32-bit indices of 4 KiB pages. */
#define PAGE_CACHE_END (1LL << 44)

static int __sync_filesystem(struct super_block *sb, int wait)
{
	if (wait)
		sync_inodes_sb(sb);
	else
		writeback_inodes_sb(sb, WB_REASON_SYNC);
	if (sb->s_op->sync_fs)
		sb->s_op->sync_fs(sb, wait);
	/* No block device backs any super block. */
	return 0;
}

static void sync_inodes_one_sb(struct super_block *sb, void *arg)
{
	if (!sb_rdonly(sb))
		sync_inodes_sb(sb);
}

static void sync_fs_one_sb(struct super_block *sb, void *arg)
{
	if (!sb_rdonly(sb) && sb->s_op->sync_fs)
		sb->s_op->sync_fs(sb, *(int *)arg);
}

static void do_sync_work(struct work_struct *work)
{
	int nowait = 0;

	/* Twice, to catch what was locked the first time. */
	iterate_supers(sync_inodes_one_sb, NULL);
	iterate_supers(sync_fs_one_sb, &nowait);
	iterate_supers(sync_inodes_one_sb, NULL);
	iterate_supers(sync_fs_one_sb, &nowait);
	printk("Emergency Sync complete\n");
	kfree(work);
}

extern "C" {

int sync_filesystem(struct super_block *sb)
{
	int ret;

	WARN_ON(!rwsem_is_locked(&sb->s_umount));
	if (sb_rdonly(sb))
		return 0;
	ret = __sync_filesystem(sb, 0);
	if (ret < 0)
		return ret;
	return __sync_filesystem(sb, 1);
}
EXPORT_SYMBOL(sync_filesystem);

void ksys_sync(void)
{
	int nowait = 0, wait = 1;

	/* Start everything first, then wait super block by super block. */
	wakeup_flusher_threads(WB_REASON_SYNC);
	iterate_supers(sync_inodes_one_sb, NULL);
	iterate_supers(sync_fs_one_sb, &nowait);
	iterate_supers(sync_fs_one_sb, &wait);
}

long sys_sync(void)
{
	ksys_sync();
	return 0;
}

/* May be called from atomic context: the work runs on the system workqueue. */
void emergency_sync(void)
{
	struct work_struct *work = (struct work_struct *)kmalloc(sizeof(*work), GFP_ATOMIC);

	if (work) {
		INIT_WORK(work, do_sync_work);
		schedule_work(work);
	}
}

long sys_syncfs(int fd)
{
	struct fd f = fdget(fd);
	struct super_block *sb;
	int ret;

	if (!f.file)
		return -EBADF;
	sb = f.file->f_path.dentry->d_sb;

	down_read(&sb->s_umount);
	ret = sync_filesystem(sb);
	up_read(&sb->s_umount);

	fdput(f);
	return ret;
}

int vfs_fsync_range(struct file *file, loff_t start, loff_t end, int datasync)
{
	struct inode *inode = file->f_mapping->host;

	if (!file->f_op->fsync)
		return -EINVAL;
	if (!datasync && (inode->i_state & I_DIRTY_TIME))
		__mark_inode_dirty(inode, I_DIRTY_SYNC);
	return file->f_op->fsync(file, start, end, datasync);
}
EXPORT_SYMBOL(vfs_fsync_range);

int vfs_fsync(struct file *file, int datasync)
{
	return vfs_fsync_range(file, 0, LLONG_MAX, datasync);
}
EXPORT_SYMBOL(vfs_fsync);

static int do_fsync(unsigned int fd, int datasync)
{
	struct fd f = fdget(fd);
	int ret = -EBADF;

	if (f.file) {
		ret = vfs_fsync(f.file, datasync);
		fdput(f);
	}
	return ret;
}

long sys_fsync(unsigned int fd)
{
	return do_fsync(fd, 0);
}

long sys_fdatasync(unsigned int fd)
{
	return do_fsync(fd, 1);
}

int ksys_sync_file_range(int fd, loff_t offset, loff_t nbytes, unsigned int flags)
{
	struct address_space *mapping;
	loff_t endbyte;
	struct fd f;
	umode_t i_mode;
	int ret;

	if (flags & ~VALID_FLAGS)
		return -EINVAL;

	endbyte = (loff_t)((u64)offset + (u64)nbytes);
	if ((s64)offset < 0)
		return -EINVAL;
	if ((s64)endbyte < 0)
		return -EINVAL;
	if (endbyte < offset)
		return -EINVAL;

	/* Beyond any page cache: nothing to do, not even a descriptor to look at. */
	if (offset >= PAGE_CACHE_END)
		return 0;
	if (endbyte >= PAGE_CACHE_END)
		nbytes = 0;

	if (nbytes == 0)
		endbyte = LLONG_MAX;
	else
		endbyte--; /* inclusive */

	f = fdget(fd);
	if (!f.file)
		return -EBADF;

	ret = -ESPIPE;
	i_mode = file_inode(f.file)->i_mode;
	if (!S_ISREG(i_mode) && !S_ISBLK(i_mode) && !S_ISDIR(i_mode) && !S_ISLNK(i_mode))
		goto out_put;

	mapping = f.file->f_mapping;
	ret = 0;
	if (flags & SYNC_FILE_RANGE_WAIT_BEFORE) {
		ret = filemap_fdatawait_range(mapping, offset, endbyte);
		if (ret < 0)
			goto out_put;
	}
	if (flags & SYNC_FILE_RANGE_WRITE) {
		ret = __filemap_fdatawrite_range(mapping, offset, endbyte, WB_SYNC_NONE);
		if (ret < 0)
			goto out_put;
	}
	if (flags & SYNC_FILE_RANGE_WAIT_AFTER)
		ret = filemap_fdatawait_range(mapping, offset, endbyte);

out_put:
	fdput(f);
	return ret;
}

long sys_sync_file_range2(int fd, unsigned int flags, loff_t offset, loff_t nbytes)
{
	return ksys_sync_file_range(fd, offset, nbytes, flags);
}

} /* extern "C" */
