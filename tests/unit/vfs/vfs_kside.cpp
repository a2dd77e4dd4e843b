// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel-side half of the VFS tests: one task with its descriptor table,
 * credentials and resource limits, the services around the VFS objects
 * for a single-threaded test (nothing ever waits), and "memfs", a small
 * file system in memory: directories whose lookups are answered from the
 * dentry cache, regular files whose bytes live in a buffer, once with the
 * plain read/write operations and once with the iterator ones. The tests
 * see everything as opaque records through the vfx_ calls.
 */
#include <norva/cred.h>
#include <norva/dcache.h>
#include <norva/errno.h>
#include <norva/fdtable.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/memblock.h>
#include <norva/mount.h>
#include <norva/percpu_counter.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/uio.h>
#include <norva/vmstat.h>
#include <norva/wait.h>
#include <norva/wait_bit.h>
#include <norva/namei.h>
#include <norva/user_namespace.h>
#include "../../../fs/internal.h"

/* ---------------------------------------------------------------------- */
/* The task and the services a single task needs. */

union thread_union init_thread_union;
unsigned long totalram_pages = 16384;
atomic_long_t vm_zone_stat[NR_VM_ZONE_STAT_ITEMS];

static struct signal_struct fx_signal;
static struct cred fx_cred;
static struct task_struct fx_task;

extern "C" {

struct task_struct *get_current(void) { return &fx_task; }

/* Nothing is ever contended or waited for in these tests. */
void schedule(void) { BUG(); }
int wake_up_process(struct task_struct *tsk) { return 0; }
int _cond_resched(void) { return 0; }

void __init_waitqueue_head(struct wait_queue_head *wq, const char *name, void *key)
{
	spin_lock_init(&wq->lock);
	INIT_LIST_HEAD(&wq->head);
}

void __wake_up(struct wait_queue_head *wq, unsigned int mode, int nr, void *key)
{
	BUG_ON(!list_empty(&wq->head));
}

void __wake_up_locked(struct wait_queue_head *wq, unsigned int mode, int nr)
{
	BUG_ON(!list_empty(&wq->head));
}

static wait_queue_head_t fx_var_wq;

wait_queue_head_t *__var_waitqueue(void *p) { return &fx_var_wq; }
void wake_up_var(void *var) {}
void init_wait_var_entry(struct wait_bit_queue_entry *e, void *var, int flags) {}
void init_wait_entry(struct wait_queue_entry *e, int flags) { INIT_LIST_HEAD(&e->entry); }
long prepare_to_wait_event(struct wait_queue_head *wq, struct wait_queue_entry *e, int state)
{
	BUG();
}
void finish_wait(struct wait_queue_head *wq, struct wait_queue_entry *e) {}

/* Boot-time hash tables, from the heap. */
void *alloc_large_system_hash(const char *tablename, unsigned long bucketsize,
			      unsigned long numentries, int scale, int flags,
			      unsigned int *_hash_shift, unsigned int *_hash_mask,
			      unsigned long low_limit, unsigned long high_limit)
{
	unsigned int log2qty = 10;

	if (numentries)
		while ((1UL << log2qty) < numentries)
			log2qty++;
	if (_hash_shift)
		*_hash_shift = log2qty;
	if (_hash_mask)
		*_hash_mask = (1U << log2qty) - 1;
	return kzalloc(bucketsize << log2qty, GFP_KERNEL);
}

/* Counters with one CPU: the shared count is exact. */
int __percpu_counter_init(struct percpu_counter *fbc, s64 amount, gfp_t gfp, struct lock_class_key *key)
{
	fbc->count = amount;
	return 0;
}
void percpu_counter_add_batch(struct percpu_counter *fbc, s64 amount, s32 batch) { fbc->count += amount; }
s64 __percpu_counter_sum(struct percpu_counter *fbc) { return fbc->count; }
void percpu_counter_destroy(struct percpu_counter *fbc) {}

void ktime_get_coarse_real_ts64(struct timespec64 *ts)
{
	ts->tv_sec = 1000000;
	ts->tv_nsec = 123456789;
}

} /* extern "C" */

/* ---------------------------------------------------------------------- */
/* memfs. */

#define MEMFS_MAGIC 0x6d656d66
#define MEMFS_CAPACITY (1 << 16)

static int fx_released;       /* files whose release ran */
static int fx_evicted;        /* inodes evicted */
static int fx_dentries_freed; /* dentries released */
static int fx_killed;         /* super blocks killed */
static int fx_flushes;        /* flush calls */

struct memfs_data {
	char bytes[MEMFS_CAPACITY];
};

static ssize_t memfs_read(struct file *file, char __user *buf, size_t count, loff_t *pos)
{
	struct inode *inode = file_inode(file);
	struct memfs_data *d = (struct memfs_data *)inode->i_private;
	loff_t size = i_size_read(inode);

	if (*pos >= size)
		return 0;
	if ((loff_t)count > size - *pos)
		count = (size_t)(size - *pos);
	memcpy(buf, d->bytes + *pos, count);
	*pos += (loff_t)count;
	return (ssize_t)count;
}

static ssize_t memfs_write(struct file *file, const char __user *buf, size_t count, loff_t *pos)
{
	struct inode *inode = file_inode(file);
	struct memfs_data *d = (struct memfs_data *)inode->i_private;

	if (*pos >= MEMFS_CAPACITY)
		return -ENOSPC;
	if ((loff_t)count > MEMFS_CAPACITY - *pos)
		count = (size_t)(MEMFS_CAPACITY - *pos);
	memcpy(d->bytes + *pos, buf, count);
	*pos += (loff_t)count;
	if (*pos > inode->i_size)
		i_size_write(inode, *pos);
	return (ssize_t)count;
}

static ssize_t memfs_read_iter(struct kiocb *iocb, struct iov_iter *to)
{
	struct inode *inode = file_inode(iocb->ki_filp);
	struct memfs_data *d = (struct memfs_data *)inode->i_private;
	loff_t size = i_size_read(inode);
	size_t n;

	if (iocb->ki_pos >= size)
		return 0;
	n = min(iov_iter_count(to), (size_t)(size - iocb->ki_pos));
	n = copy_to_iter(d->bytes + iocb->ki_pos, n, to);
	iocb->ki_pos += (loff_t)n;
	return (ssize_t)n;
}

static ssize_t memfs_write_iter(struct kiocb *iocb, struct iov_iter *from)
{
	struct inode *inode = file_inode(iocb->ki_filp);
	struct memfs_data *d = (struct memfs_data *)inode->i_private;
	size_t n;

	if (iocb->ki_flags & KI_APPEND)
		iocb->ki_pos = i_size_read(inode);
	if (iocb->ki_pos >= MEMFS_CAPACITY)
		return -ENOSPC;
	n = min(iov_iter_count(from), (size_t)(MEMFS_CAPACITY - iocb->ki_pos));
	n = copy_from_iter(d->bytes + iocb->ki_pos, n, from);
	iocb->ki_pos += (loff_t)n;
	if (iocb->ki_pos > inode->i_size)
		i_size_write(inode, iocb->ki_pos);
	return (ssize_t)n;
}

static int memfs_release(struct inode *inode, struct file *file)
{
	fx_released++;
	return 0;
}

static int fx_flush_result;

static int memfs_flush(struct file *file, void *id)
{
	fx_flushes++;
	return fx_flush_result;
}

static const struct file_operations memfs_plain_fops = {
	.llseek = generic_file_llseek,
	.read = memfs_read,
	.write = memfs_write,
	.flush = memfs_flush,
	.release = memfs_release,
};

static const struct file_operations memfs_iter_fops = {
	.llseek = generic_file_llseek,
	.read_iter = memfs_read_iter,
	.write_iter = memfs_write_iter,
	.flush = memfs_flush,
	.release = memfs_release,
};

static const struct file_operations memfs_default_fops = {
	.llseek = default_llseek,
	.read = memfs_read,
	.write = memfs_write,
	.release = memfs_release,
};

/* Every name is new to memfs: what the cache does not hold does not exist. */
static struct dentry *memfs_lookup(struct inode *dir, struct dentry *dentry, unsigned int flags)
{
	d_add(dentry, NULL);
	return NULL;
}

static const struct inode_operations memfs_dir_iops = {
	.lookup = memfs_lookup,
};

static void memfs_evict_inode(struct inode *inode)
{
	fx_evicted++;
	kfree(inode->i_private);
	clear_inode(inode);
}

static const struct super_operations memfs_sops = {
	.evict_inode = memfs_evict_inode,
};

static void memfs_d_release(struct dentry *dentry)
{
	fx_dentries_freed++;
}

static const struct dentry_operations memfs_dops = {
	.d_release = memfs_d_release,
};

static struct inode *memfs_new_inode(struct super_block *sb, umode_t mode)
{
	struct inode *inode = new_inode(sb);

	if (!inode)
		return NULL;
	inode->i_ino = get_next_ino();
	inode->i_mode = mode;
	if (S_ISDIR(mode)) {
		inode->i_op = &memfs_dir_iops;
		set_nlink(inode, 2);
	} else {
		inode->i_fop = &memfs_plain_fops;
		inode->i_private = kzalloc(sizeof(struct memfs_data), GFP_KERNEL);
	}
	return inode;
}

static int memfs_fill_super(struct super_block *sb, void *data, int silent)
{
	struct inode *root;

	sb->s_magic = MEMFS_MAGIC;
	sb->s_op = &memfs_sops;
	sb->s_d_op = &memfs_dops;
	sb->s_maxbytes = MAX_LFS_FILESIZE;
	root = memfs_new_inode(sb, S_IFDIR | 0755);
	sb->s_root = d_make_root(root);
	return sb->s_root ? 0 : -ENOMEM;
}

static struct dentry *memfs_mount(struct file_system_type *type, int flags, const char *dev,
				  void *data)
{
	return mount_nodev(type, flags, data, memfs_fill_super);
}

static struct dentry *memfs_single_mount(struct file_system_type *type, int flags, const char *dev,
					 void *data)
{
	return mount_single(type, flags, data, memfs_fill_super);
}

static void memfs_kill_sb(struct super_block *sb)
{
	fx_killed++;
	kill_litter_super(sb);
}

static struct file_system_type memfs_type = {
	.name = "memfs",
	.fs_flags = 0,
	.mount = memfs_mount,
	.kill_sb = memfs_kill_sb,
};

static struct file_system_type memfs_single_type = {
	.name = "memfs_single",
	.fs_flags = 0,
	.mount = memfs_single_mount,
	.kill_sb = memfs_kill_sb,
};

/* Files are opened through this stand-in mount (no mounts are built here). */
static struct vfsmount fx_mnt;

/* ---------------------------------------------------------------------- */
/* What the tests call. */

extern "C" {

void vfx_boot(void)
{
	static bool booted;

	if (booted)
		return;
	booted = true;
	fx_task.signal = &fx_signal;
	fx_task.cred = fx_task.real_cred = &fx_cred;
	spin_lock_init(&fx_task.alloc_lock);
	atomic_set(&fx_cred.usage, 1);
	fx_cred.user_ns = &init_user_ns;
	for (int i = 0; i < RLIM_NLIMITS; i++)
		fx_signal.rlim[i].rlim_cur = fx_signal.rlim[i].rlim_max = ~0UL;
	init_waitqueue_head(&fx_var_wq);
	vfs_caches_init_early();
	vfs_caches_init();
	register_filesystem(&memfs_type);
	register_filesystem(&memfs_single_type);
}

int vfx_released(void) { return fx_released; }
int vfx_evicted(void) { return fx_evicted; }
int vfx_dentries_freed(void) { return fx_dentries_freed; }
int vfx_killed(void) { return fx_killed; }
int vfx_flushes(void) { return fx_flushes; }
void vfx_set_flush_result(int err) { fx_flush_result = err; }

/* A new instance (single: the type's one instance); its root dentry. */
struct dentry *vfx_mount(bool single)
{
	struct file_system_type *type = get_fs_type(single ? "memfs_single" : "memfs");
	struct dentry *root;

	root = mount_fs(type, SB_KERNMOUNT, "memfs", NULL);
	put_filesystem(type);
	if (IS_ERR(root))
		return NULL;
	fx_mnt.mnt_root = root;
	fx_mnt.mnt_sb = root->d_sb;
	return root;
}

void vfx_umount(struct dentry *root)
{
	struct super_block *sb = root->d_sb;

	dput(root);
	deactivate_super(sb);
}

struct super_block *vfx_sb(struct dentry *d) { return d->d_sb; }
int vfx_sb_active(struct super_block *sb) { return atomic_read(&sb->s_active); }
int vfx_sb_count(struct super_block *sb) { return sb->s_count; }
dev_t vfx_sb_dev(struct super_block *sb) { return sb->s_dev; }
bool vfx_sb_hashed(struct super_block *sb) { return !hlist_unhashed(&sb->s_instances); }

/* The dentry of name below dir: a cached one, or a new negative one. */
struct dentry *vfx_lookup(struct dentry *dir, const char *name)
{
	struct qstr q = QSTR_INIT((const unsigned char *)name, (u32)strlen(name));
	struct dentry *d;

	q.hash = full_name_hash(dir, name, q.len);
	d = d_lookup(dir, &q);
	if (d)
		return d;
	d = d_alloc(dir, &q);
	if (d)
		dir->d_inode->i_op->lookup(dir->d_inode, d, 0);
	return d;
}

/* The cached dentry of name below dir, or null; no lookup runs. */
struct dentry *vfx_cached(struct dentry *dir, const char *name)
{
	struct qstr q = QSTR_INIT((const unsigned char *)name, (u32)strlen(name));

	q.hash = full_name_hash(dir, name, q.len);
	return d_lookup(dir, &q);
}

/* Creates name below dir (a directory when dir_mode); the dentry, referenced. */
struct dentry *vfx_create(struct dentry *dir, const char *name, bool dir_mode)
{
	struct dentry *d = vfx_lookup(dir, name);
	struct inode *inode;

	if (!d || d->d_inode)
		return d;
	inode = memfs_new_inode(dir->d_sb, dir_mode ? (S_IFDIR | 0755) : (S_IFREG | 0644));
	d_instantiate(d, inode);
	dget(d); /* the tree's own pin, dropped by kill_litter_super */
	return d;
}

/* Removes a file: its link goes, the dentry is deleted and unpinned. */
void vfx_unlink(struct dentry *d)
{
	drop_nlink(d->d_inode);
	dput(d); /* the tree's pin */
	d_delete(d);
}

struct dentry *vfx_dget(struct dentry *d) { return dget(d); }
void vfx_dput(struct dentry *d) { dput(d); }
int vfx_dcount(struct dentry *d) { return (int)d_count(d); }
bool vfx_negative(struct dentry *d) { return d_really_is_negative(d); }
bool vfx_hashed(struct dentry *d) { return !d_unhashed(d); }
bool vfx_referenced(struct dentry *d) { return d->d_flags & DF_REFERENCED; }
bool vfx_on_lru(struct dentry *d) { return d->d_flags & DF_LRU_LIST; }
bool vfx_name_inline(struct dentry *d) { return d->d_name.name == d->d_iname; }
const char *vfx_name(struct dentry *d) { return (const char *)d->d_name.name; }
unsigned long vfx_dentry_lru(struct dentry *root) { return list_lru_count(&root->d_sb->s_dentry_lru); }
struct inode *vfx_d_inode(struct dentry *d) { return d->d_inode; }
void vfx_d_drop(struct dentry *d) { d_drop(d); }

long vfx_prune_dcache(struct dentry *root, unsigned long n)
{
	struct shrink_control sc = {};

	sc.nr_to_scan = n;
	sc.gfp_mask = GFP_KERNEL;
	return prune_dcache_sb(root->d_sb, &sc);
}

void vfx_shrink_parent(struct dentry *d) { shrink_dcache_parent(d); }

/* Inodes by number on the super block of root. */
struct inode *vfx_iget(struct dentry *root, unsigned long ino) { return iget_locked(root->d_sb, ino); }
struct inode *vfx_ilookup(struct dentry *root, unsigned long ino) { return ilookup(root->d_sb, ino); }
bool vfx_inode_new(struct inode *inode) { return inode->i_state & I_NEW; }
void vfx_unlock_new(struct inode *inode) { unlock_new_inode(inode); }
void vfx_iget_failed(struct inode *inode) { iget_failed(inode); }
bool vfx_is_bad(struct inode *inode) { return is_bad_inode(inode); }
void vfx_iput(struct inode *inode) { iput(inode); }
struct inode *vfx_igrab(struct inode *inode) { return igrab(inode); }
int vfx_icount(struct inode *inode) { return atomic_read(&inode->i_count); }
unsigned long vfx_ino(struct inode *inode) { return inode->i_ino; }
void vfx_clear_nlink(struct inode *inode) { clear_nlink(inode); }
bool vfx_inode_on_lru(struct inode *inode) { return !list_empty(&inode->i_lru); }
bool vfx_inode_referenced(struct inode *inode) { return inode->i_state & I_REFERENCED; }
unsigned long vfx_inode_lru(struct dentry *root) { return list_lru_count(&root->d_sb->s_inode_lru); }
unsigned long vfx_iunique(struct dentry *root, unsigned long reserved) { return iunique(root->d_sb, reserved); }
unsigned int vfx_next_ino(void) { return get_next_ino(); }
int vfx_insert_locked(struct dentry *root, unsigned long ino)
{
	struct inode *inode = new_inode(root->d_sb);
	int err;

	inode->i_ino = ino;
	err = insert_inode_locked(inode);
	if (err) {
		/* Never hashed: dropped as a zero-link inode. */
		clear_nlink(inode);
		iput(inode);
		return err;
	}
	unlock_new_inode(inode);
	iput(inode);
	return 0;
}

long vfx_prune_icache(struct dentry *root, unsigned long n)
{
	struct shrink_control sc = {};

	sc.nr_to_scan = n;
	sc.gfp_mask = GFP_KERNEL;
	return prune_icache_sb(root->d_sb, &sc);
}

int vfx_should_remove_suid(struct dentry *d, unsigned int mode)
{
	d->d_inode->i_mode = (umode_t)mode;
	return should_remove_suid(d);
}

/* Descriptors of the task: a fresh table with the given open-file limit. */
void vfx_files_reset(unsigned long nofile)
{
	int err;

	if (fx_task.files)
		exit_files(&fx_task);
	flush_delayed_fput();
	fx_task.files = dup_fd(&init_files, &err);
	fx_signal.rlim[RLIMIT_NOFILE].rlim_cur = nofile;
}

struct files_struct *vfx_files(void) { return fx_task.files; }
unsigned int vfx_max_fds(void) { return files_fdtable(fx_task.files)->max_fds; }
void vfx_set_nr_open(unsigned int n) { sysctl_nr_open = n; }

static const struct file_operations *fops_of(int kind)
{
	switch (kind) {
	case 1:
		return &memfs_iter_fops;
	case 2:
		return &memfs_default_fops;
	default:
		return &memfs_plain_fops;
	}
}

/* An opened file on d (kind 0 plain, 1 iterator, 2 default seek); no descriptor. */
struct file *vfx_file(struct dentry *d, int flags, int kind)
{
	struct path path = { mntget(&fx_mnt), dget(d) };
	struct file *f = alloc_file(&path, flags, fops_of(kind));

	if (IS_ERR(f))
		return NULL;
	f->f_mode |= FM_LSEEK | FM_PREAD | FM_PWRITE;
	if (S_ISREG(d->d_inode->i_mode))
		f->f_mode |= FM_ATOMIC_POS;
	return f;
}

/* open(2) of d: the lowest free descriptor, or the error. */
int vfx_open(struct dentry *d, int flags, int kind)
{
	int fd = get_unused_fd_flags((unsigned int)flags);
	struct file *f;

	if (fd < 0)
		return fd;
	f = vfx_file(d, flags & ~O_CLOEXEC, kind);
	fd_install((unsigned int)fd, f);
	return fd;
}

int vfx_close(unsigned int fd) { return __close_fd(fx_task.files, fd); }
int vfx_reserve(unsigned int flags) { return get_unused_fd_flags(flags); }
void vfx_unreserve(unsigned int fd) { put_unused_fd(fd); }
void vfx_install(unsigned int fd, struct file *f) { fd_install(fd, f); }
long vfx_dup(unsigned int fd) { return sys_dup(fd); }
long vfx_dup2(unsigned int o, unsigned int n) { return sys_dup2(o, n); }
long vfx_dup3(unsigned int o, unsigned int n, int flags) { return sys_dup3(o, n, flags); }
int vfx_dupfd(unsigned int from, unsigned int fd, unsigned int flags)
{
	struct file *f = fget_raw(fd);
	int ret;

	if (!f)
		return -EBADF;
	ret = f_dupfd(from, f, flags);
	fput(f);
	return ret;
}
bool vfx_cloexec(unsigned int fd) { return get_close_on_exec(fd); }
void vfx_exec(void) { do_close_on_exec(fx_task.files); }
struct file *vfx_fd_file(unsigned int fd)
{
	rcu_read_lock();
	struct file *f = __fcheck_files(fx_task.files, fd);
	rcu_read_unlock();
	return f;
}
long vfx_file_count(struct file *f) { return file_count(f); }
void vfx_fput(struct file *f) { fput(f); }
void vfx_flush_fput(void) { flush_delayed_fput(); }
long long vfx_pos(struct file *f) { return f->f_pos; }
unsigned long long vfx_version(struct file *f) { return f->f_version; }
void vfx_set_version(struct file *f, unsigned long long v) { f->f_version = v; }
struct file *vfx_fget(unsigned int fd) { return fget(fd); }

/* Puts f in slot fd without reserving it: what a corrupted table looks like. */
void vfx_plant(unsigned int fd, struct file *f) { files_fdtable(fx_task.files)->fd[fd] = f; }

/* fork: a copy of the table; its max_fds and whether fd is open there. */
struct files_struct *vfx_dup_table(int *err) { return dup_fd(fx_task.files, err); }
unsigned int vfx_table_max(struct files_struct *f) { return files_fdtable(f)->max_fds; }
bool vfx_table_open(struct files_struct *f, unsigned int fd)
{
	return test_bit(fd, files_fdtable(f)->open_fds) && files_fdtable(f)->fd[fd];
}
bool vfx_table_reserved(struct files_struct *f, unsigned int fd)
{
	return test_bit(fd, files_fdtable(f)->open_fds);
}
void vfx_put_table(struct files_struct *f) { put_files_struct(f); }

/* The task's I/O counters. */
unsigned long long vfx_rchar(void) { return fx_task.ioac.rchar; }
unsigned long long vfx_wchar(void) { return fx_task.ioac.wchar; }
unsigned long long vfx_syscr(void) { return fx_task.ioac.syscr; }
unsigned long long vfx_syscw(void) { return fx_task.ioac.syscw; }

/* Registry. */
int vfx_register(const char *name, int fs_flags)
{
	struct file_system_type *t = (struct file_system_type *)kzalloc(sizeof(*t), GFP_KERNEL);

	t->name = name;
	t->fs_flags = fs_flags;
	t->mount = memfs_mount;
	t->kill_sb = memfs_kill_sb;
	return register_filesystem(t);
}
bool vfx_have_type(const char *name)
{
	struct file_system_type *t = get_fs_type(name);

	if (t)
		put_filesystem(t);
	return t != NULL;
}
int vfx_fs_list(char *buf) { return get_filesystem_list(buf); }

int vfx_anon_dev(unsigned int *dev)
{
	dev_t d;
	int err = get_anon_bdev(&d);

	*dev = d;
	return err;
}
void vfx_free_anon_dev(unsigned int dev) { free_anon_bdev(dev); }

} /* extern "C" */

/* ---------------------------------------------------------------------- */
/* Services the tests reach only through code they do not run. */

#include <norva/highmem.h>
#include <norva/pid.h>
#include "../../../lib/iov_iter_pipe.h"

int percpu_counter_batch = 32;

extern "C" {

/* No file has an owner in these tests; weak, for test programs that give one. */
__weak void put_pid(struct pid *pid) { BUG_ON(pid); }
void __local_bh_enable_ip(unsigned long ip, unsigned int cnt) {}
void *kvmalloc_node(size_t size, gfp_t flags, int node) { return kmalloc(size, flags); }
void kvfree(const void *addr) { kfree(addr); }

struct kmem_cache *kmem_cache_create_usercopy(const char *name, unsigned int size, unsigned int align,
					      slab_flags_t flags, unsigned int useroffset,
					      unsigned int usersize, void (*ctor)(void *))
{
	return kmem_cache_create(name, size, align, flags, ctor);
}

void *kmap_atomic(struct page *page) { BUG(); }
void __kunmap_atomic(void *addr) { BUG(); }

} /* extern "C" */

/* Pipe iterators are never built here. */
size_t copy_pipe_to_iter(const void *addr, size_t bytes, struct iov_iter *i) { BUG(); }
void pipe_advance(struct iov_iter *i, size_t size) { BUG(); }

/* ---------------------------------------------------------------------- */
/* A sequential file over a table of records set by the test. */

#include <norva/hexdump.h>
#include <norva/seq_file.h>

static const char *const *fx_records;
static int fx_nr_records;
static int fx_shows;

static void *recs_start(struct seq_file *m, loff_t *pos)
{
	return *pos < fx_nr_records ? (void *)&fx_records[*pos] : NULL;
}

static void *recs_next(struct seq_file *m, void *v, loff_t *pos)
{
	++*pos;
	return recs_start(m, pos);
}

static void recs_stop(struct seq_file *m, void *v) {}

/* A record "" is skipped (show answers 1); others print as they are. */
static int recs_show(struct seq_file *m, void *v)
{
	const char *rec = *(const char *const *)v;

	fx_shows++;
	if (!*rec)
		return 1;
	seq_puts(m, rec);
	return 0;
}

static const struct seq_operations recs_ops = {
	.start = recs_start,
	.stop = recs_stop,
	.next = recs_next,
	.show = recs_show,
};

static const struct file_operations recs_fops = {
	.llseek = seq_lseek,
	.read = seq_read,
	.release = seq_release,
};

extern "C" {

/* A descriptor of a sequential file showing records[0..n). */
int vfx_seq_open(struct dentry *d, const char *const *records, int n)
{
	static bool ready;
	struct path path = { mntget(&fx_mnt), dget(d) };
	struct file *f;
	int fd;

	if (!ready) {
		seq_file_init();
		ready = true;
	}
	fx_records = records;
	fx_nr_records = n;
	f = alloc_file(&path, O_RDONLY, &recs_fops);
	if (IS_ERR(f))
		return (int)PTR_ERR(f);
	f->f_mode |= FM_LSEEK | FM_PREAD;
	if (seq_open(f, &recs_ops)) {
		fput(f);
		return -ENOMEM;
	}
	fd = get_unused_fd_flags(0);
	fd_install((unsigned int)fd, f);
	return fd;
}

int vfx_seq_shows(void) { return fx_shows; }
size_t vfx_seq_bufsize(unsigned int fd)
{
	return ((struct seq_file *)vfx_fd_file(fd)->private_data)->size;
}

/*
 * One number helper into a fresh buffer of size bytes, after delimiter:
 * kind 0 decimal with width, 1 signed decimal, 2 hex with width, 3 a hex
 * dump of the first v bytes of "0123456789abcdefghijklmnopqrstuvwxyz"
 * with row size width, offset prefixes and the text column. Returns the
 * count, which equals size when the output overflowed.
 */
size_t vfx_seq_number(char *buf, size_t size, const char *delimiter, int kind, long long v,
		      unsigned int width)
{
	static const char data[] = "0123456789abcdefghijklmnopqrstuvwxyz";
	struct seq_file m = {};

	m.buf = buf;
	m.size = size;
	switch (kind) {
	case 0:
		seq_put_decimal_ull_width(&m, delimiter, (unsigned long long)v, width);
		break;
	case 1:
		seq_put_decimal_ll(&m, delimiter, v);
		break;
	case 2:
		seq_put_hex_ll(&m, delimiter, (unsigned long long)v, width);
		break;
	default:
		seq_hex_dump(&m, delimiter, DUMP_PREFIX_OFFSET, (int)width, 1, data, (size_t)v, true);
		break;
	}
	return m.count;
}

} /* extern "C" */
