// SPDX-License-Identifier: GPL-2.0
/*
 * tmpfs: the file system around shmem pages. Each mount has its own block
 * and inode limits; the internal mount carries the unlinked files behind
 * shared anonymous mappings and the kernel's own shared memory objects.
 */
#include <norva/cred.h>
#include <norva/dcache.h>
#include <norva/export.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/posix_acl.h>
#include <norva/splice.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/libfs.h>
#include <norva/mm.h>
#include <norva/mount.h>
#include <norva/pagemap.h>
#include <norva/printk.h>
#include <norva/random.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/seq_file.h>
#include <norva/slab.h>
#include <norva/stat.h>
#include <norva/user_namespace.h>
#include <norva/statfs.h>
#include <norva/string.h>
#include <norva/cmdline.h>
#include <norva/highmem.h>
#include <uapi/norva/fcntl.h>
#include "shmem_internal.h"

static struct kmem_cache *shmem_inode_cachep;

extern "C" {

struct vfsmount *shm_mnt;

int shmem_reserve_inode(struct super_block *sb)
{
	struct shmem_sb_info *sbinfo = SHMEM_SB(sb);

	if (sbinfo->max_inodes) {
		nv::guard<spinlock_t> g(&sbinfo->stat_lock);
		if (!sbinfo->free_inodes)
			return -ENOSPC;
		sbinfo->free_inodes--;
	}
	return 0;
}

void shmem_free_inode(struct super_block *sb)
{
	struct shmem_sb_info *sbinfo = SHMEM_SB(sb);

	if (sbinfo->max_inodes) {
		nv::guard<spinlock_t> g(&sbinfo->stat_lock);
		sbinfo->free_inodes++;
	}
}

struct inode *shmem_get_inode(struct super_block *sb, const struct inode *dir, umode_t mode,
			      dev_t dev, unsigned long flags)
{
	struct shmem_inode_info *info;
	struct inode *inode;

	if (shmem_reserve_inode(sb))
		return nullptr;
	inode = new_inode(sb);
	if (!inode) {
		shmem_free_inode(sb);
		return nullptr;
	}
	inode->i_ino = get_next_ino();
	inode_init_owner(inode, dir, mode);
	inode->i_blocks = 0;
	inode->i_atime = inode->i_mtime = inode->i_ctime = current_time(inode);
	inode->i_generation = prandom_u32();
	info = SHMEM_I(inode);
	spin_lock_init(&info->lock);
	{
		nv::guard<spinlock_t> g(&info->lock);
		info->alloced = 0;
		info->swapped = 0;
	}
	info->seals = F_SEAL_SEAL;
	info->flags = flags & VM_NORESERVE;
	INIT_LIST_HEAD(&info->shrinklist);
	INIT_LIST_HEAD(&info->swaplist);
	simple_xattrs_init(&info->xattrs);
	cache_no_acl(inode);
	/* Nothing is swapped or reclaimed: the pages are the file's only copy. */
	mapping_set_unevictable(inode->i_mapping);
	switch (mode & S_IFMT) {
	default:
		inode->i_op = &shmem_special_inode_operations;
		init_special_inode(inode, mode, dev);
		break;
	case S_IFREG:
		inode->i_mapping->a_ops = &shmem_aops;
		inode->i_op = &shmem_inode_operations;
		inode->i_fop = &shmem_file_operations;
		break;
	case S_IFDIR:
		inc_nlink(inode);
		/* Nominal size: 20 for each entry, "." and ".." counted. */
		inode->i_size = 2 * 20;
		inode->i_op = &shmem_dir_inode_operations;
		inode->i_fop = &simple_dir_operations;
		break;
	case S_IFLNK:
		break;
	}
	return inode;
}

} /* extern "C" */

static struct inode *shmem_alloc_inode(struct super_block *sb)
{
	struct shmem_inode_info *info =
		(struct shmem_inode_info *)kmem_cache_alloc(shmem_inode_cachep, GFP_KERNEL);

	return info ? &info->vfs_inode : nullptr;
}

static void shmem_destroy_callback(struct rcu_head *head)
{
	struct inode *inode = container_of(head, struct inode, i_rcu);

	if (S_ISLNK(inode->i_mode))
		kfree(inode->i_link);
	kmem_cache_free(shmem_inode_cachep, SHMEM_I(inode));
}

/* Path walk may still read the inode: it goes after a grace period. */
static void shmem_destroy_inode(struct inode *inode)
{
	call_rcu(&inode->i_rcu, shmem_destroy_callback);
}

static void shmem_init_inode(void *foo)
{
	struct shmem_inode_info *info = (struct shmem_inode_info *)foo;

	inode_init_once(&info->vfs_inode);
}

static int shmem_statfs(struct dentry *dentry, struct kstatfs *buf)
{
	struct shmem_sb_info *sbinfo = SHMEM_SB(dentry->d_sb);

	buf->f_type = TMPFS_MAGIC;
	buf->f_bsize = PAGE_SIZE;
	buf->f_namelen = 255;
	if (sbinfo->max_blocks) {
		buf->f_blocks = sbinfo->max_blocks;
		buf->f_bavail = buf->f_bfree =
			sbinfo->max_blocks - (u64)percpu_counter_sum(&sbinfo->used_blocks);
	}
	if (sbinfo->max_inodes) {
		nv::guard<spinlock_t> g(&sbinfo->stat_lock);
		buf->f_files = sbinfo->max_inodes;
		buf->f_ffree = sbinfo->free_inodes;
	}
	return 0;
}

static unsigned long shmem_default_max_blocks(void)
{
	return totalram_pages / 2;
}

static unsigned long shmem_default_max_inodes(void)
{
	unsigned long lowmem = totalram_pages - totalhigh_pages;

	return min(totalram_pages / 2, lowmem);
}

static int shmem_remount_fs(struct super_block *sb, int *flags, char *data)
{
	struct shmem_sb_info *sbinfo = SHMEM_SB(sb);
	struct shmem_sb_info config;
	unsigned long inodes;

	config.max_blocks = sbinfo->max_blocks;
	config.max_inodes = sbinfo->max_inodes;
	config.mode = sbinfo->mode;
	config.huge = sbinfo->huge;
	config.uid = sbinfo->uid;
	config.gid = sbinfo->gid;
	if (shmem_parse_options(data, &config, true))
		return -EINVAL;

	nv::guard<spinlock_t> g(&sbinfo->stat_lock);
	inodes = sbinfo->max_inodes - sbinfo->free_inodes;
	if (percpu_counter_compare(&sbinfo->used_blocks, (s64)config.max_blocks) > 0)
		return -EINVAL;
	if (config.max_inodes < inodes)
		return -EINVAL;
	/* Usage was never counted while unlimited. */
	if (config.max_blocks && !sbinfo->max_blocks)
		return -EINVAL;
	if (config.max_inodes && !sbinfo->max_inodes)
		return -EINVAL;
	sbinfo->huge = config.huge;
	sbinfo->max_blocks = config.max_blocks;
	sbinfo->max_inodes = config.max_inodes;
	sbinfo->free_inodes = config.max_inodes - inodes;
	return 0;
}

static int shmem_show_options(struct seq_file *seq, struct dentry *root)
{
	struct shmem_sb_info *sbinfo = SHMEM_SB(root->d_sb);

	if (sbinfo->max_blocks != shmem_default_max_blocks())
		seq_printf(seq, ",size=%luk", sbinfo->max_blocks << (PAGE_SHIFT - 10));
	if (sbinfo->max_inodes != shmem_default_max_inodes())
		seq_printf(seq, ",nr_inodes=%lu", sbinfo->max_inodes);
	if (sbinfo->mode != (S_IRWXUGO | S_ISVTX))
		seq_printf(seq, ",mode=%03ho", sbinfo->mode);
	if (!uid_eq(sbinfo->uid, GLOBAL_ROOT_UID))
		seq_printf(seq, ",uid=%u", from_kuid_munged(&init_user_ns, sbinfo->uid));
	if (!gid_eq(sbinfo->gid, GLOBAL_ROOT_GID))
		seq_printf(seq, ",gid=%u", from_kgid_munged(&init_user_ns, sbinfo->gid));
	if (sbinfo->huge)
		seq_printf(seq, ",huge=%s", shmem_format_huge(sbinfo->huge));
	return 0;
}

static void shmem_put_super(struct super_block *sb)
{
	struct shmem_sb_info *sbinfo = SHMEM_SB(sb);

	percpu_counter_destroy(&sbinfo->used_blocks);
	kfree(sbinfo);
	sb->s_fs_info = nullptr;
}

static const struct super_operations shmem_ops = {
	.alloc_inode = shmem_alloc_inode,
	.destroy_inode = shmem_destroy_inode,
	.drop_inode = generic_delete_inode,
	.evict_inode = shmem_evict_inode,
	.put_super = shmem_put_super,
	.statfs = shmem_statfs,
	.remount_fs = shmem_remount_fs,
	.show_options = shmem_show_options,
};

extern "C" int shmem_fill_super(struct super_block *sb, void *data, int silent)
{
	struct shmem_sb_info *sbinfo;
	struct inode *inode;
	int err = -ENOMEM;

	sbinfo = (struct shmem_sb_info *)kzalloc(sizeof(*sbinfo), GFP_KERNEL);
	if (!sbinfo)
		return -ENOMEM;
	sbinfo->mode = S_IRWXUGO | S_ISVTX;
	sbinfo->uid = current_fsuid();
	sbinfo->gid = current_fsgid();
	sb->s_fs_info = sbinfo;

	if (!(sb->s_flags & SB_KERNMOUNT)) {
		sbinfo->max_blocks = shmem_default_max_blocks();
		sbinfo->max_inodes = shmem_default_max_inodes();
		if (shmem_parse_options((char *)data, sbinfo, false)) {
			err = -EINVAL;
			goto failed;
		}
	} else {
		sb->s_flags |= SB_NOUSER;
	}
	sb->s_export_op = &shmem_export_ops;
	sb->s_flags |= SB_NOSEC | SB_POSIXACL;
	sb->s_xattr = shmem_xattr_handlers;
	spin_lock_init(&sbinfo->stat_lock);
	if (percpu_counter_init(&sbinfo->used_blocks, 0, GFP_KERNEL))
		goto failed;
	{
		nv::guard<spinlock_t> g(&sbinfo->stat_lock);
		sbinfo->free_inodes = sbinfo->max_inodes;
	}
	sb->s_maxbytes = SHMEM_MAX_BYTES;
	sb->s_blocksize = PAGE_SIZE;
	sb->s_blocksize_bits = PAGE_SHIFT;
	sb->s_magic = TMPFS_MAGIC;
	sb->s_op = &shmem_ops;
	sb->s_time_gran = 1;

	inode = shmem_get_inode(sb, nullptr, S_IFDIR | sbinfo->mode, 0, VM_NORESERVE);
	if (!inode)
		goto failed_counter;
	inode->i_uid = sbinfo->uid;
	inode->i_gid = sbinfo->gid;
	sb->s_root = d_make_root(inode);
	if (!sb->s_root)
		goto failed_counter;
	return 0;

failed_counter:
	shmem_put_super(sb);
	return err;
failed:
	kfree(sbinfo);
	sb->s_fs_info = nullptr;
	return err;
}

static struct dentry *shmem_mount(struct file_system_type *fs_type, int flags, const char *dev_name,
				  void *data)
{
	return mount_nodev(fs_type, flags, data, shmem_fill_super);
}

static struct file_system_type shmem_fs_type = {
	.name = "tmpfs",
	.fs_flags = FS_USERNS_MOUNT,
	.mount = shmem_mount,
	.kill_sb = kill_litter_super,
};

static int shmem_getattr(const struct path *path, struct kstat *stat, u32 request_mask,
			 unsigned int query_flags)
{
	struct inode *inode = path->dentry->d_inode;
	struct shmem_inode_info *info = SHMEM_I(inode);

	{
		nv::guard<spinlock_t, nv::irq> g(&info->lock);
		if (info->alloced - info->swapped != inode->i_mapping->nrpages)
			shmem_recalc_inode(info);
	}
	generic_fillattr(inode, stat);
	return 0;
}

static int shmem_mmap(struct file *file, struct vm_area_struct *vma)
{
	if (!(file->f_flags & O_NOATIME))
		touch_atime(&file->f_path);
	vma->vm_ops = &shmem_vm_ops;
	return 0;
}

extern "C" {

/* No huge pages are built: the usual search of the address space. */
unsigned long shmem_get_unmapped_area(struct file *file, unsigned long addr, unsigned long len,
				      unsigned long pgoff, unsigned long flags)
{
	return current->mm->get_unmapped_area(file, addr, len, pgoff, flags);
}

const struct file_operations shmem_file_operations = {
	.llseek = shmem_file_llseek,
	.read_iter = shmem_file_read_iter,
	.write_iter = generic_file_write_iter,
	.mmap = shmem_mmap,
	.fsync = noop_fsync,
	.get_unmapped_area = shmem_get_unmapped_area,
	.splice_write = iter_file_splice_write,
	.splice_read = generic_file_splice_read,
	.fallocate = shmem_fallocate,
};

const struct inode_operations shmem_inode_operations = {
	.setattr = shmem_setattr,
	.getattr = shmem_getattr,
	.listxattr = shmem_listxattr,
	.set_acl = simple_set_acl,
};

const struct inode_operations shmem_special_inode_operations = {
	.setattr = shmem_setattr,
	.listxattr = shmem_listxattr,
	.set_acl = simple_set_acl,
};

} /* extern "C" */

static struct file *__shmem_file_setup(struct vfsmount *mnt, const char *name, loff_t size,
				       unsigned long flags, unsigned int i_flags)
{
	struct inode *inode;
	struct file *res;

	if (IS_ERR(mnt))
		return (struct file *)ERR_CAST(mnt);
	if (size < 0 || size > SHMEM_MAX_BYTES)
		return (struct file *)ERR_PTR(-EINVAL);
	if (shmem_acct_size(flags, size))
		return (struct file *)ERR_PTR(-ENOMEM);

	inode = shmem_get_inode(mnt->mnt_sb, nullptr, S_IFREG | S_IRWXUGO, 0, flags);
	if (unlikely(!inode)) {
		shmem_unacct_size(flags, size);
		return (struct file *)ERR_PTR(-ENOSPC);
	}
	inode->i_flags |= i_flags;
	inode->i_size = size;
	clear_nlink(inode); /* unlinked from the start */
	res = alloc_file_pseudo(inode, mnt, name, O_RDWR, &shmem_file_operations);
	if (IS_ERR(res))
		iput(inode);
	return res;
}

extern "C" {

struct file *shmem_kernel_file_setup(const char *name, loff_t size, unsigned long flags)
{
	return __shmem_file_setup(shm_mnt, name, size, flags, IFLAG_PRIVATE);
}

struct file *shmem_file_setup(const char *name, loff_t size, unsigned long flags)
{
	return __shmem_file_setup(shm_mnt, name, size, flags, 0);
}
EXPORT_SYMBOL_GPL(shmem_file_setup);

struct file *shmem_file_setup_with_mnt(struct vfsmount *mnt, const char *name, loff_t size,
				       unsigned long flags)
{
	return __shmem_file_setup(mnt, name, size, flags, 0);
}
EXPORT_SYMBOL_GPL(shmem_file_setup_with_mnt);

int shmem_zero_setup(struct vm_area_struct *vma)
{
	loff_t size = (loff_t)(vma->vm_end - vma->vm_start);
	struct file *file;

	file = shmem_kernel_file_setup("dev/zero", size, vma->vm_flags);
	if (IS_ERR(file))
		return (int)PTR_ERR(file);
	if (vma->vm_file)
		fput(vma->vm_file);
	vma->vm_file = file;
	vma->vm_ops = &shmem_vm_ops;
	return 0;
}

int __init shmem_init(void)
{
	int error;

	/* The rootfs may have chosen tmpfs and set it up already. */
	if (shmem_inode_cachep)
		return IS_ERR(shm_mnt) ? (int)PTR_ERR(shm_mnt) : 0;

	shmem_inode_cachep = kmem_cache_create("shmem_inode_cache", sizeof(struct shmem_inode_info),
					       0, SLAB_PANIC | SLAB_ACCOUNT, shmem_init_inode);
	error = register_filesystem(&shmem_fs_type);
	if (error) {
		pr_err("Could not register tmpfs\n");
		goto out;
	}
	shm_mnt = kern_mount(&shmem_fs_type);
	if (IS_ERR(shm_mnt)) {
		error = (int)PTR_ERR(shm_mnt);
		pr_err("Could not kern_mount tmpfs\n");
		unregister_filesystem(&shmem_fs_type);
		goto out;
	}
	return 0;
out:
	shm_mnt = (struct vfsmount *)ERR_PTR(error);
	return error;
}

} /* extern "C" */
