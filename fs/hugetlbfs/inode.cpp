// SPDX-License-Identifier: GPL-2.0
/*
 * The huge-page file system's internal instance: unlinked files of 2 MiB
 * pages for anonymous huge-page mappings, their mmap with its reservation
 * and address choice, and the removal of their pages when they go. The
 * file-system type is not registered, so it cannot be mounted from user
 * space; mount options, directories, reading, truncation and fallocate
 * of named files come with that.
 */
#include <norva/capability.h>
#include <norva/compiler.h>
#include <norva/cred.h>
#include <norva/dcache.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/hugetlb.h>
#include <norva/init.h>
#include <norva/libfs.h>
#include <norva/mm.h>
#include <norva/mount.h>
#include <norva/pagemap.h>
#include <norva/printk.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/shmem_fs.h>
#include <norva/sched/task.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/stat.h>
#include <norva/user_namespace.h>
#include <uapi/norva/fcntl.h>
#include <uapi/norva/mman.h>

#define HUGETLBFS_MAGIC 0x958458f6

static struct kmem_cache *hugetlbfs_inode_cachep;
static struct vfsmount *hugetlbfs_vfsmount[HUGE_MAX_HSTATE];

/* The bottom of the bottom-up search for a huge-page range. */
#define HUGETLB_UNMAPPED_BASE 0x40000000UL


static struct inode *hugetlbfs_alloc_inode(struct super_block *sb)
{
	struct hugetlbfs_sb_info *sbinfo = HUGETLBFS_SB(sb);
	struct hugetlbfs_inode_info *p;

	{
		nv::guard<spinlock_t> g(&sbinfo->stat_lock);
		if (sbinfo->free_inodes >= 0) {
			if (!sbinfo->free_inodes)
				return NULL;
			sbinfo->free_inodes--;
		}
	}
	p = (struct hugetlbfs_inode_info *)kmem_cache_alloc(hugetlbfs_inode_cachep, GFP_KERNEL);
	if (unlikely(!p)) {
		nv::guard<spinlock_t> g(&sbinfo->stat_lock);
		if (sbinfo->free_inodes >= 0)
			sbinfo->free_inodes++;
		return NULL;
	}
	return &p->vfs_inode;
}

static void hugetlbfs_i_callback(struct rcu_head *head)
{
	struct inode *inode = container_of(head, struct inode, i_rcu);

	kmem_cache_free(hugetlbfs_inode_cachep, HUGETLBFS_I(inode));
}

static void hugetlbfs_destroy_inode(struct inode *inode)
{
	struct hugetlbfs_sb_info *sbinfo = HUGETLBFS_SB(inode->i_sb);

	{
		nv::guard<spinlock_t> g(&sbinfo->stat_lock);
		if (sbinfo->free_inodes >= 0)
			sbinfo->free_inodes++;
	}
	call_rcu(&inode->i_rcu, hugetlbfs_i_callback);
}

static void init_once(void *foo)
{
	struct hugetlbfs_inode_info *ei = (struct hugetlbfs_inode_info *)foo;

	inode_init_once(&ei->vfs_inode);
}

extern "C" {

void remove_inode_hugepages(struct inode *inode, loff_t lstart, loff_t lend)
{
	struct hstate *h = hstate_inode(inode);
	struct address_space *mapping = &inode->i_data;
	const pgoff_t start = (pgoff_t)(lstart >> huge_page_shift(h));
	const pgoff_t end = (pgoff_t)(lend >> huge_page_shift(h));
	bool truncate_op = (lend == LLONG_MAX);
	struct page *pages[15];
	pgoff_t next = start;
	long freed = 0;
	unsigned int nr;

	while (next < end &&
	       (nr = find_get_pages_range(mapping, &next, end - 1, 15, pages)) != 0) {
		for (unsigned int i = 0; i < nr; ++i) {
			struct page *page = pages[i];
			pgoff_t index = page->index;
			u32 hash = hugetlb_fault_mutex_hash(h, mapping, index);

			mutex_lock(&hugetlb_fault_mutex_table[hash]);
			/* The file is unlinked and unmapped everywhere before its pages go. */
			BUG_ON(page_mapped(page));
			lock_page(page);
			ClearPageDirty(page);
			ClearPageUptodate(page);
			delete_from_page_cache(page);
			freed++;
			if (!truncate_op && unlikely(hugetlb_unreserve_pages(inode, (long)index,
									      (long)index + 1, 1)))
				hugetlb_fix_reserve_counts(inode);
			unlock_page(page);
			mutex_unlock(&hugetlb_fault_mutex_table[hash]);
		}
		for (unsigned int i = 0; i < nr; ++i)
			put_page(pages[i]);
		cond_resched();
	}
	if (truncate_op)
		(void)hugetlb_unreserve_pages(inode, (long)start, LONG_MAX, freed);
}

} /* extern "C" */

static void hugetlbfs_evict_inode(struct inode *inode)
{
	struct resv_map *resv_map;

	remove_inode_hugepages(inode, 0, LLONG_MAX);
	resv_map = (struct resv_map *)inode->i_mapping->private_data;
	if (resv_map)
		kref_put(&resv_map->refs, resv_map_release);
	clear_inode(inode);
}

static int hugetlbfs_file_mmap(struct file *file, struct vm_area_struct *vma)
{
	struct inode *inode = file_inode(file);
	struct hstate *h = hstate_file(file);
	loff_t len, vma_len;
	int ret;

	/* Set first, so that a failing mapping is torn down as a huge-page one. */
	vma->vm_flags |= VM_HUGETLB | VM_DONTEXPAND;
	vma->vm_ops = &hugetlb_vm_ops;

	if (vma->vm_pgoff & (~huge_page_mask(h) >> PAGE_SHIFT))
		return -EINVAL;
	vma_len = (loff_t)(vma->vm_end - vma->vm_start);
	len = vma_len + ((loff_t)vma->vm_pgoff << PAGE_SHIFT);
	if (len < vma_len)
		return -EINVAL;

	inode_lock(inode);
	if (!(file->f_flags & O_NOATIME))
		touch_atime(&file->f_path);
	ret = -ENOMEM;
	if (hugetlb_reserve_pages(inode, (long)(vma->vm_pgoff >> huge_page_order(h)),
				  (long)(len >> huge_page_shift(h)), vma, vma->vm_flags))
		goto out;
	ret = 0;
	if ((vma->vm_flags & VM_WRITE) && inode->i_size < len)
		i_size_write(inode, len);
out:
	inode_unlock(inode);
	return ret;
}

static unsigned long hugetlb_get_unmapped_area(struct file *file, unsigned long addr,
					       unsigned long len, unsigned long pgoff,
					       unsigned long flags)
{
	struct mm_struct *mm = current->mm;
	struct vm_area_struct *vma;
	struct hstate *h = hstate_file(file);
	struct vm_unmapped_area_info info;

	if (len & ~huge_page_mask(h))
		return -EINVAL;
	if (len > TASK_SIZE)
		return -ENOMEM;
	if (flags & MAP_FIXED)
		return (addr & ~huge_page_mask(h)) ? -EINVAL : addr;
	if (addr) {
		addr = ALIGN(addr, huge_page_size(h));
		vma = find_vma(mm, addr);
		if (TASK_SIZE - len >= addr && (!vma || addr + len <= vm_start_gap(vma)))
			return addr;
	}
	info.flags = 0;
	info.length = len;
	info.low_limit = HUGETLB_UNMAPPED_BASE;
	info.high_limit = TASK_SIZE;
	info.align_mask = PAGE_MASK & ~huge_page_mask(h);
	info.align_offset = 0;
	return unmapped_area(&info);
}

static int hugetlbfs_set_page_dirty(struct page *page)
{
	SetPageDirty(compound_head(page));
	return 0;
}

static int hugetlbfs_write_begin(struct file *file, struct address_space *mapping, loff_t pos,
				 unsigned len, unsigned flags, struct page **pagep, void **fsdata)
{
	return -EINVAL;
}

static const struct address_space_operations hugetlbfs_aops = {
	.set_page_dirty = hugetlbfs_set_page_dirty,
	.write_begin = hugetlbfs_write_begin,
};

extern "C" const struct file_operations hugetlbfs_file_operations = {
	.llseek = default_llseek,
	.mmap = hugetlbfs_file_mmap,
	.fsync = noop_fsync,
	.get_unmapped_area = hugetlb_get_unmapped_area,
};

static const struct inode_operations hugetlbfs_inode_operations = {
	.setattr = simple_setattr,
};

static const struct super_operations hugetlbfs_ops = {
	.alloc_inode = hugetlbfs_alloc_inode,
	.destroy_inode = hugetlbfs_destroy_inode,
	.drop_inode = generic_delete_inode,
	.evict_inode = hugetlbfs_evict_inode,
	.statfs = simple_statfs,
};

static struct inode *hugetlbfs_get_inode(struct super_block *sb, struct inode *dir, umode_t mode,
					 dev_t dev)
{
	struct inode *inode;
	struct resv_map *resv_map = NULL;

	if (S_ISREG(mode) || S_ISLNK(mode)) {
		resv_map = resv_map_alloc();
		if (!resv_map)
			return NULL;
	}
	inode = new_inode(sb);
	if (!inode) {
		if (resv_map)
			kref_put(&resv_map->refs, resv_map_release);
		return NULL;
	}
	inode->i_ino = get_next_ino();
	inode_init_owner(inode, dir, mode);
	inode->i_mapping->a_ops = &hugetlbfs_aops;
	inode->i_atime = inode->i_mtime = inode->i_ctime = current_time(inode);
	inode->i_mapping->private_data = resv_map;
	HUGETLBFS_I(inode)->seals = F_SEAL_SEAL;
	switch (mode & S_IFMT) {
	case S_IFREG:
		inode->i_op = &hugetlbfs_inode_operations;
		inode->i_fop = &hugetlbfs_file_operations;
		break;
	case S_IFDIR:
		inode->i_op = &simple_dir_inode_operations;
		inode->i_fop = &simple_dir_operations;
		inc_nlink(inode);
		break;
	default:
		init_special_inode(inode, mode, dev);
		break;
	}
	return inode;
}

/* The internal instance: the page size of its "pagesize=%uK" option, no limits. */
static int hugetlbfs_fill_super(struct super_block *sb, void *data, int silent)
{
	struct hugetlbfs_sb_info *sbinfo;
	unsigned long ps_kb;
	struct hstate *h;
	struct inode *inode;

	if (!data || sscanf((const char *)data, "pagesize=%luK", &ps_kb) != 1)
		return -EINVAL;
	h = size_to_hstate(ps_kb * 1024);
	if (!h)
		return -EINVAL;
	sbinfo = (struct hugetlbfs_sb_info *)kmalloc(sizeof(*sbinfo), GFP_KERNEL);
	if (!sbinfo)
		return -ENOMEM;
	spin_lock_init(&sbinfo->stat_lock);
	sbinfo->hstate = h;
	sbinfo->max_inodes = -1;
	{
		nv::guard<spinlock_t> g(&sbinfo->stat_lock);
		sbinfo->free_inodes = -1;
	}
	sbinfo->spool = NULL;
	sbinfo->uid = current_fsuid();
	sbinfo->gid = current_fsgid();
	sbinfo->mode = 0755;
	sb->s_fs_info = sbinfo;
	sb->s_maxbytes = MAX_LFS_FILESIZE;
	sb->s_blocksize = huge_page_size(h);
	sb->s_blocksize_bits = (unsigned char)huge_page_shift(h);
	sb->s_magic = HUGETLBFS_MAGIC;
	sb->s_op = &hugetlbfs_ops;
	sb->s_time_gran = 1;
	sb->s_flags |= SB_NOUSER;
	inode = hugetlbfs_get_inode(sb, NULL, S_IFDIR | sbinfo->mode, 0);
	sb->s_root = d_make_root(inode);
	if (!sb->s_root) {
		kfree(sbinfo);
		sb->s_fs_info = NULL;
		return -ENOMEM;
	}
	return 0;
}

static void hugetlbfs_kill_sb(struct super_block *sb)
{
	struct hugetlbfs_sb_info *sbinfo = HUGETLBFS_SB(sb);

	kill_litter_super(sb);
	kfree(sbinfo);
}

static struct dentry *hugetlbfs_mount(struct file_system_type *fs_type, int flags,
				      const char *dev_name, void *data)
{
	return mount_nodev(fs_type, flags, data, hugetlbfs_fill_super);
}

static struct file_system_type hugetlbfs_fs_type = {
	.name = "hugetlbfs",
	.mount = hugetlbfs_mount,
	.kill_sb = hugetlbfs_kill_sb,
};

/* Huge-page shared memory without the locked-memory charge: the IPC-lock right or the group. */
static bool can_do_hugetlb_shm(void)
{
	kgid_t shm_group = make_kgid(&init_user_ns, (gid_t)sysctl_hugetlb_shm_group);

	return capable(CAP_IPC_LOCK) || in_group_p(shm_group);
}

extern "C" {

struct file *hugetlb_file_setup(const char *name, size_t size, unsigned long acctflag,
				struct user_struct **user, int creat_flags, int page_size_log)
{
	struct inode *inode;
	struct vfsmount *mnt;
	int hstate_idx;
	struct file *file;
	struct hstate *h = hstate_sizelog(page_size_log);

	if (!h)
		return (struct file *)ERR_PTR(-ENODEV);
	hstate_idx = hstate_index(h);
	*user = NULL;
	mnt = hugetlbfs_vfsmount[hstate_idx];
	if (!mnt)
		return (struct file *)ERR_PTR(-ENOENT);
	if (creat_flags == HUGETLB_SHMFS_INODE && !can_do_hugetlb_shm()) {
		*user = current_user();
		if (user_shm_lock(size, *user)) {
			task_lock(current);
			pr_warn_once("hugetlbfs: %s (%d): Using mlock ulimits for SHM_HUGETLB is deprecated\n",
				     current->comm, current->pid);
			task_unlock(current);
		} else {
			*user = NULL;
			return (struct file *)ERR_PTR(-EPERM);
		}
	}

	file = (struct file *)ERR_PTR(-ENOSPC);
	inode = hugetlbfs_get_inode(mnt->mnt_sb, NULL, S_IFREG | S_IRWXUGO, 0);
	if (!inode)
		goto out;
	if (creat_flags == HUGETLB_SHMFS_INODE)
		inode->i_flags |= IFLAG_PRIVATE;
	inode->i_size = (loff_t)size;
	clear_nlink(inode);
	if (hugetlb_reserve_pages(inode, 0, (long)(size >> huge_page_shift(h)), NULL, acctflag)) {
		file = (struct file *)ERR_PTR(-ENOMEM);
	} else {
		file = alloc_file_pseudo(inode, mnt, name, O_RDWR, &hugetlbfs_file_operations);
		if (!IS_ERR(file))
			return file;
	}
	iput(inode);
out:
	if (*user) {
		user_shm_unlock(size, *user);
		*user = NULL;
	}
	return file;
}

} /* extern "C" */

static int __init init_hugetlbfs_fs(void)
{
	char buf[50];

	hugetlbfs_inode_cachep =
		kmem_cache_create("hugetlbfs_inode_cache", sizeof(struct hugetlbfs_inode_info), 0,
				  SLAB_ACCOUNT, init_once);
	if (!hugetlbfs_inode_cachep)
		return -ENOMEM;
	for (int i = 0; i < hugetlb_max_hstate; i++) {
		struct hstate *h = &hstates[i];

		snprintf(buf, sizeof(buf), "pagesize=%uK", (unsigned int)(huge_page_size(h) / 1024));
		hugetlbfs_vfsmount[i] = kern_mount_data(&hugetlbfs_fs_type, buf);
		if (IS_ERR(hugetlbfs_vfsmount[i])) {
			pr_err("hugetlbfs: Cannot mount internal hugetlbfs for page size %uK",
			       (unsigned int)(huge_page_size(h) / 1024));
			hugetlbfs_vfsmount[i] = NULL;
		}
	}
	return hugetlbfs_vfsmount[default_hstate_idx] ? 0 : -ENOMEM;
}
fs_initcall(init_hugetlbfs_fs);
