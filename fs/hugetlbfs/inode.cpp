// SPDX-License-Identifier: GPL-2.0
/*
 * The huge-page file system: instances with their size, minimum and inode
 * limits (a subpool of the huge-page pool), inodes and directories, and
 * the unlinked files of the internal instance that back anonymous
 * huge-page mappings and huge-page shared memory.
 */
#include <norva/capability.h>
#include <norva/cmdline.h>
#include <norva/compiler.h>
#include <norva/ctype.h>
#include <norva/cred.h>
#include <norva/dcache.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/hugetlb.h>
#include <norva/init.h>
#include <norva/libfs.h>
#include <norva/math64.h>
#include <norva/mm.h>
#include <norva/mount.h>
#include <norva/namei.h>
#include <norva/printk.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/sched/task.h>
#include <norva/seq_file.h>
#include <norva/shmem_fs.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/stat.h>
#include <norva/statfs.h>
#include <norva/string.h>
#include <norva/user_namespace.h>
#include <uapi/norva/fcntl.h>

#include "internal.h"

#define HUGETLBFS_MAGIC 0x958458f6

static struct kmem_cache *hugetlbfs_inode_cachep;
static struct vfsmount *hugetlbfs_vfsmount[HUGE_MAX_HSTATE];

/* The parsed mount options. */
struct hugetlbfs_config {
	struct hstate *hstate;
	long max_hpages;
	long nr_inodes;
	long min_hpages;
	kuid_t uid;
	kgid_t gid;
	umode_t mode;
};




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

static void hugetlbfs_evict_inode(struct inode *inode)
{
	struct resv_map *resv_map;

	remove_inode_hugepages(inode, 0, LLONG_MAX);
	resv_map = (struct resv_map *)inode->i_mapping->private_data;
	if (resv_map)
		kref_put(&resv_map->refs, resv_map_release);
	clear_inode(inode);
}

static void hugetlbfs_put_super(struct super_block *sb)
{
	struct hugetlbfs_sb_info *sbi = HUGETLBFS_SB(sb);

	if (sbi) {
		sb->s_fs_info = NULL;
		if (sbi->spool)
			hugepage_put_subpool(sbi->spool);
		kfree(sbi);
	}
}

static int hugetlbfs_statfs(struct dentry *dentry, struct kstatfs *buf)
{
	struct hugetlbfs_sb_info *sbinfo = HUGETLBFS_SB(dentry->d_sb);
	struct hstate *h = hstate_inode(d_inode(dentry));

	buf->f_type = HUGETLBFS_MAGIC;
	buf->f_bsize = (long)huge_page_size(h);
	if (sbinfo) {
		nv::guard<spinlock_t> g(&sbinfo->stat_lock);
		/* Without a subpool the block and file counts stay 0. */
		if (sbinfo->spool) {
			long free_pages;

			{
				nv::guard<spinlock_t> g2(&sbinfo->spool->lock);
				buf->f_blocks = (u64)sbinfo->spool->max_hpages;
				free_pages = sbinfo->spool->max_hpages - sbinfo->spool->used_hpages;
			}
			buf->f_bavail = buf->f_bfree = (u64)free_pages;
			buf->f_files = (u64)sbinfo->max_inodes;
			buf->f_ffree = (u64)sbinfo->free_inodes;
		}
	}
	buf->f_namelen = 255;
	return 0;
}

static int hugetlbfs_show_options(struct seq_file *m, struct dentry *root)
{
	struct hugetlbfs_sb_info *sbinfo = HUGETLBFS_SB(root->d_sb);
	struct hugepage_subpool *spool = sbinfo->spool;
	unsigned long hpage_size = huge_page_size(sbinfo->hstate);
	unsigned int hpage_shift = huge_page_shift(sbinfo->hstate);
	char mod;

	if (!uid_eq(sbinfo->uid, GLOBAL_ROOT_UID))
		seq_printf(m, ",uid=%u", from_kuid_munged(&init_user_ns, sbinfo->uid));
	if (!gid_eq(sbinfo->gid, GLOBAL_ROOT_GID))
		seq_printf(m, ",gid=%u", from_kgid_munged(&init_user_ns, sbinfo->gid));
	if (sbinfo->mode != 0755)
		seq_printf(m, ",mode=%o", sbinfo->mode);
	if (sbinfo->max_inodes != -1)
		seq_printf(m, ",nr_inodes=%lu", (unsigned long)sbinfo->max_inodes);
	hpage_size /= 1024;
	mod = 'K';
	if (hpage_size >= 1024) {
		hpage_size /= 1024;
		mod = 'M';
	}
	seq_printf(m, ",pagesize=%lu%c", hpage_size, mod);
	if (spool) {
		nv::guard<spinlock_t> g(&spool->lock);
		if (spool->max_hpages != -1)
			seq_printf(m, ",size=%llu", (unsigned long long)spool->max_hpages << hpage_shift);
		if (spool->min_hpages != -1)
			seq_printf(m, ",min_size=%llu",
				   (unsigned long long)spool->min_hpages << hpage_shift);
	}
	return 0;
}

static const struct super_operations hugetlbfs_ops = {
	.alloc_inode = hugetlbfs_alloc_inode,
	.destroy_inode = hugetlbfs_destroy_inode,
	.evict_inode = hugetlbfs_evict_inode,
	.put_super = hugetlbfs_put_super,
	.statfs = hugetlbfs_statfs,
	.show_options = hugetlbfs_show_options,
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
		inode->i_op = &hugetlbfs_dir_inode_operations;
		inode->i_fop = &simple_dir_operations;
		/* The directory's own entry. */
		inc_nlink(inode);
		break;
	case S_IFLNK:
		inode->i_op = &page_symlink_inode_operations;
		inode_nohighmem(inode);
		break;
	default:
		init_special_inode(inode, mode, dev);
		break;
	}
	return inode;
}

static void hugetlbfs_dir_touch(struct inode *dir)
{
	dir->i_ctime = dir->i_mtime = current_time(dir);
}

/* The new entry keeps an extra reference: it stays in the cache until it is unlinked. */
static int hugetlbfs_mknod(struct inode *dir, struct dentry *dentry, umode_t mode, dev_t dev)
{
	struct inode *inode = hugetlbfs_get_inode(dir->i_sb, dir, mode, dev);

	if (!inode)
		return -ENOSPC;
	hugetlbfs_dir_touch(dir);
	d_instantiate(dentry, inode);
	dget(dentry);
	return 0;
}

static int hugetlbfs_mkdir(struct inode *dir, struct dentry *dentry, umode_t mode)
{
	int retval = hugetlbfs_mknod(dir, dentry, mode | S_IFDIR, 0);

	if (!retval)
		inc_nlink(dir);
	return retval;
}

static int hugetlbfs_create(struct inode *dir, struct dentry *dentry, umode_t mode, bool excl)
{
	return hugetlbfs_mknod(dir, dentry, mode | S_IFREG, 0);
}

static int hugetlbfs_symlink(struct inode *dir, struct dentry *dentry, const char *symname)
{
	struct inode *inode;
	int error = -ENOSPC;

	inode = hugetlbfs_get_inode(dir->i_sb, dir, S_IFLNK | S_IRWXUGO, 0);
	if (inode) {
		int l = (int)strlen(symname) + 1;

		error = page_symlink(inode, symname, l);
		if (!error) {
			d_instantiate(dentry, inode);
			dget(dentry);
		} else {
			iput(inode);
		}
	}
	hugetlbfs_dir_touch(dir);
	return error;
}

const struct inode_operations hugetlbfs_dir_inode_operations = {
	.lookup = simple_lookup,
	.create = hugetlbfs_create,
	.link = simple_link,
	.unlink = simple_unlink,
	.symlink = hugetlbfs_symlink,
	.mkdir = hugetlbfs_mkdir,
	.rmdir = simple_rmdir,
	.mknod = hugetlbfs_mknod,
	.rename = simple_rename,
	.setattr = hugetlbfs_setattr,
};

/* ---- Mount options ------------------------------------------------------ */

enum hugetlbfs_size_type { NO_SIZE, SIZE_STD, SIZE_PERCENT };

/* A size option in huge pages (-1: none given); a percentage is of the configured pool. */
static long hugetlbfs_size_to_hpages(struct hstate *h, unsigned long long size_opt,
				     enum hugetlbfs_size_type val_type)
{
	if (val_type == NO_SIZE)
		return -1;
	if (val_type == SIZE_PERCENT) {
		size_opt <<= huge_page_shift(h);
		size_opt *= h->max_huge_pages;
		size_opt = div_u64(size_opt, 100);
	}
	size_opt >>= huge_page_shift(h);
	return (long)size_opt;
}

static void hugetlbfs_bad_value(const char *value, const char *opt)
{
	pr_err("hugetlbfs: Bad value '%s' for mount option '%s'\n", value, opt);
}

static int hugetlbfs_parse_options(char *options, struct hugetlbfs_config *pconfig)
{
	unsigned long long max_size_opt = 0, min_size_opt = 0;
	enum hugetlbfs_size_type max_val_type = NO_SIZE, min_val_type = NO_SIZE;
	char *p, *rest;

	if (!options)
		return 0;
	while ((p = strsep(&options, ",")) != NULL) {
		char *value = strchr(p, '=');

		if (!*p)
			continue;
		if (!strncmp(p, "uid=", 4) || !strncmp(p, "gid=", 4)) {
			unsigned int id;

			if (sscanf(value + 1, "%u", &id) != 1 || !isdigit(value[1]))
				goto bad_val;
			if (p[0] == 'u') {
				pconfig->uid = make_kuid(current_user_ns(), id);
				if (!uid_valid(pconfig->uid))
					goto bad_val;
			} else {
				pconfig->gid = make_kgid(current_user_ns(), id);
				if (!gid_valid(pconfig->gid))
					goto bad_val;
			}
		} else if (!strncmp(p, "mode=", 5)) {
			unsigned int mode;

			if (!value[1] || sscanf(value + 1, "%o", &mode) != 1)
				goto bad_val;
			pconfig->mode = (umode_t)(mode & 01777U);
		} else if (!strncmp(p, "size=", 5) || !strncmp(p, "min_size=", 9)) {
			bool is_min = p[0] == 'm';
			unsigned long long size;

			if (!isdigit(value[1]))
				goto bad_val;
			size = memparse(value + 1, &rest);
			if (is_min) {
				min_size_opt = size;
				min_val_type = *rest == '%' ? SIZE_PERCENT : SIZE_STD;
			} else {
				max_size_opt = size;
				max_val_type = *rest == '%' ? SIZE_PERCENT : SIZE_STD;
			}
		} else if (!strncmp(p, "nr_inodes=", 10)) {
			if (!isdigit(value[1]))
				goto bad_val;
			pconfig->nr_inodes = (long)memparse(value + 1, &rest);
		} else if (!strncmp(p, "pagesize=", 9)) {
			unsigned long ps = (unsigned long)memparse(value + 1, &rest);

			pconfig->hstate = size_to_hstate(ps);
			if (!pconfig->hstate) {
				pr_err("hugetlbfs: Unsupported page size %lu MB\n", ps >> 20);
				return -EINVAL;
			}
		} else {
			pr_err("hugetlbfs: Bad mount option: \"%s\"\n", p);
			return -EINVAL;
		}
		continue;
bad_val:
		hugetlbfs_bad_value(value + 1, p);
		return -EINVAL;
	}

	/* The page size may come after the sizes. */
	pconfig->max_hpages = hugetlbfs_size_to_hpages(pconfig->hstate, max_size_opt, max_val_type);
	pconfig->min_hpages = hugetlbfs_size_to_hpages(pconfig->hstate, min_size_opt, min_val_type);
	if (pconfig->min_hpages > 0 && pconfig->max_hpages != -1 &&
	    pconfig->min_hpages > pconfig->max_hpages) {
		pr_err("hugetlbfs: minimum size can not be greater than maximum size\n");
		return -EINVAL;
	}
	return 0;
}

static int hugetlbfs_fill_super(struct super_block *sb, void *data, int silent)
{
	int ret;
	struct hugetlbfs_config config;
	struct hugetlbfs_sb_info *sbinfo;

	config.max_hpages = -1;
	config.nr_inodes = -1;
	config.uid = current_fsuid();
	config.gid = current_fsgid();
	config.mode = 0755;
	config.hstate = default_hstate();
	config.min_hpages = -1;
	ret = hugetlbfs_parse_options((char *)data, &config);
	if (ret)
		return ret;

	sbinfo = (struct hugetlbfs_sb_info *)kmalloc(sizeof(*sbinfo), GFP_KERNEL);
	if (!sbinfo)
		return -ENOMEM;
	sb->s_fs_info = sbinfo;
	spin_lock_init(&sbinfo->stat_lock);
	sbinfo->hstate = config.hstate;
	sbinfo->max_inodes = config.nr_inodes;
	{
		nv::guard<spinlock_t> g(&sbinfo->stat_lock);
		sbinfo->free_inodes = config.nr_inodes;
	}
	sbinfo->spool = NULL;
	sbinfo->uid = config.uid;
	sbinfo->gid = config.gid;
	sbinfo->mode = config.mode;

	if (config.max_hpages != -1 || config.min_hpages != -1) {
		/* Creation reserves the minimum from the global pool. */
		sbinfo->spool = hugepage_new_subpool(config.hstate, config.max_hpages,
						     config.min_hpages);
		if (!sbinfo->spool)
			goto out_free;
	}
	sb->s_maxbytes = MAX_LFS_FILESIZE;
	sb->s_blocksize = huge_page_size(config.hstate);
	sb->s_blocksize_bits = (unsigned char)huge_page_shift(config.hstate);
	sb->s_magic = HUGETLBFS_MAGIC;
	sb->s_op = &hugetlbfs_ops;
	sb->s_time_gran = 1;
	{
		struct inode *root = hugetlbfs_get_inode(sb, NULL, S_IFDIR | config.mode, 0);

		if (root) {
			root->i_uid = config.uid;
			root->i_gid = config.gid;
		}
		sb->s_root = d_make_root(root);
	}
	if (!sb->s_root)
		goto out_free;
	return 0;
out_free:
	if (sbinfo->spool)
		hugepage_put_subpool(sbinfo->spool);
	kfree(sbinfo);
	sb->s_fs_info = NULL;
	return -ENOMEM;
}

static struct dentry *hugetlbfs_mount(struct file_system_type *fs_type, int flags,
				      const char *dev_name, void *data)
{
	return mount_nodev(fs_type, flags, data, hugetlbfs_fill_super);
}

static struct file_system_type hugetlbfs_fs_type = {
	.name = "hugetlbfs",
	.mount = hugetlbfs_mount,
	.kill_sb = kill_litter_super,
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
	int error;
	char buf[50];

	hugetlbfs_inode_cachep =
		kmem_cache_create("hugetlbfs_inode_cache", sizeof(struct hugetlbfs_inode_info), 0,
				  SLAB_ACCOUNT, init_once);
	if (!hugetlbfs_inode_cachep)
		return -ENOMEM;
	error = register_filesystem(&hugetlbfs_fs_type);
	if (error) {
		kmem_cache_destroy(hugetlbfs_inode_cachep);
		return error;
	}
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
	/* The other sizes are optional; without the default one nothing works. */
	return hugetlbfs_vfsmount[default_hstate_idx] ? 0 : -ENOMEM;
}
fs_initcall(init_hugetlbfs_fs);
