// SPDX-License-Identifier: GPL-2.0
/*
 * Descriptor tables: allocation of the lowest free descriptor, growth,
 * installation, closing, duplication, close-on-exec, the lock-free
 * lookups, and the copy at fork and release at exit.
 *
 * Installation into a table that another task may grow takes file_lock;
 * only a table that no other task can reach (count 1) is written without
 * it. This keeps growth from having to wait for every installer that may
 * still write into the old array.
 */
#include <norva/bitops.h>
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fdtable.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/open.h>
#include <norva/printk.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/log2.h>
#include <uapi/norva/sched.h>
#include "internal.h"
#include <norva/slab.h>
#include <norva/string.h>

unsigned int sysctl_nr_open = 1024 * 1024;
const unsigned int sysctl_nr_open_min = BITS_PER_LONG;
/* Our max() is unusable in constant expressions: the slot arrays must stay below INT_MAX bytes. */
const unsigned int sysctl_nr_open_max = 0x3FFFFFE0;

struct kmem_cache *files_cachep;

#define FDT_BITS_PER_WORD BITS_PER_LONG

static void __free_fdtable(struct fdtable *fdt)
{
	kvfree(fdt->fd);
	kvfree(fdt->open_fds);
	kfree(fdt);
}

static void free_fdtable_rcu(struct rcu_head *rcu)
{
	__free_fdtable(container_of(rcu, struct fdtable, rcu));
}

#define BITBIT_NR(nr) BITS_TO_LONGS(BITS_TO_LONGS(nr))
#define BITBIT_SIZE(nr) (BITBIT_NR(nr) * sizeof(long))

/* Bitmaps of the first count descriptors, the rest of nfdt's zeroed. */
static void copy_fd_bitmaps(struct fdtable *nfdt, struct fdtable *ofdt, unsigned int count)
{
	unsigned int cpy = count / BITS_PER_BYTE;
	unsigned int set = (nfdt->max_fds - count) / BITS_PER_BYTE;

	memcpy(nfdt->open_fds, ofdt->open_fds, cpy);
	memset((char *)nfdt->open_fds + cpy, 0, set);
	memcpy(nfdt->close_on_exec, ofdt->close_on_exec, cpy);
	memset((char *)nfdt->close_on_exec + cpy, 0, set);

	cpy = BITBIT_SIZE(count);
	set = BITBIT_SIZE(nfdt->max_fds) - cpy;
	memcpy(nfdt->full_fds_bits, ofdt->full_fds_bits, cpy);
	memset((char *)nfdt->full_fds_bits + cpy, 0, set);
}

static void copy_fdtable(struct fdtable *nfdt, struct fdtable *ofdt)
{
	unsigned int cpy, set;

	BUG_ON(nfdt->max_fds < ofdt->max_fds);

	cpy = ofdt->max_fds * sizeof(struct file *);
	set = (nfdt->max_fds - ofdt->max_fds) * sizeof(struct file *);
	memcpy(nfdt->fd, ofdt->fd, cpy);
	memset((char *)nfdt->fd + cpy, 0, set);

	copy_fd_bitmaps(nfdt, ofdt, ofdt->max_fds);
}

/* A table of 256 * 2^k slots for descriptor nr, at most nr_open slots. */
static struct fdtable *alloc_fdtable(unsigned int nr)
{
	struct fdtable *fdt;
	void *data;

	nr /= (1024 / sizeof(struct file *));
	nr = roundup_pow_of_two(nr + 1);
	nr *= (1024 / sizeof(struct file *));
	if (unlikely(nr > sysctl_nr_open))
		nr = ((sysctl_nr_open - 1) | (BITS_PER_LONG - 1)) + 1;

	fdt = (struct fdtable *)kmalloc(sizeof(struct fdtable), GFP_KERNEL_ACCOUNT);
	if (!fdt)
		goto out;
	fdt->max_fds = nr;
	data = kvmalloc(nr * sizeof(struct file *), GFP_KERNEL_ACCOUNT);
	if (!data)
		goto out_fdt;
	fdt->fd = (struct file **)data;

	data = kvmalloc(max_t(size_t, 2 * nr / BITS_PER_BYTE + BITBIT_SIZE(nr), L1_CACHE_BYTES),
			GFP_KERNEL_ACCOUNT);
	if (!data)
		goto out_arr;
	fdt->open_fds = (unsigned long *)data;
	data = (char *)data + nr / BITS_PER_BYTE;
	fdt->close_on_exec = (unsigned long *)data;
	data = (char *)data + nr / BITS_PER_BYTE;
	fdt->full_fds_bits = (unsigned long *)data;
	return fdt;

out_arr:
	kvfree(fdt->fd);
out_fdt:
	kfree(fdt);
out:
	return NULL;
}

/*
 * Grows the table to cover nr. Entered and left with file_lock held; drops
 * it around the allocation. 1: grown; 0 never (the callers checked); < 0.
 */
static int expand_fdtable(struct files_struct *files, unsigned int nr) __requires(&files->file_lock)
{
	struct fdtable *new_fdt, *cur_fdt;

	spin_unlock(&files->file_lock);
	new_fdt = alloc_fdtable(nr);
	spin_lock(&files->file_lock);
	if (!new_fdt)
		return -ENOMEM;
	/* The limit was lowered while the lock was dropped. */
	if (unlikely(new_fdt->max_fds <= nr)) {
		__free_fdtable(new_fdt);
		return -EMFILE;
	}
	cur_fdt = files_fdtable(files);
	BUG_ON(nr < cur_fdt->max_fds);
	copy_fdtable(new_fdt, cur_fdt);
	rcu_assign_pointer(files->fdt, new_fdt);
	if (cur_fdt != &files->fdtab)
		call_rcu_sched(&cur_fdt->rcu, free_fdtable_rcu);
	smp_wmb();
	return 1;
}

/*
 * Makes sure slot nr exists. 0: nothing to do; 1: the table changed
 * (possibly while the lock was dropped); < 0: EMFILE or ENOMEM.
 */
static int expand_files(struct files_struct *files, unsigned int nr) __requires(&files->file_lock)
{
	struct fdtable *fdt;
	int expanded = 0;

repeat:
	fdt = files_fdtable(files);
	if (nr < fdt->max_fds)
		return expanded;
	if (nr >= sysctl_nr_open)
		return -EMFILE;

	if (unlikely(files->resize_in_progress)) {
		spin_unlock(&files->file_lock);
		expanded = 1;
		wait_event(files->resize_wait, !READ_ONCE(files->resize_in_progress));
		spin_lock(&files->file_lock);
		goto repeat;
	}

	files->resize_in_progress = true;
	expanded = expand_fdtable(files, nr);
	files->resize_in_progress = false;
	wake_up_all(&files->resize_wait);
	return expanded;
}

static inline void __set_close_on_exec(unsigned int fd, struct fdtable *fdt)
{
	__set_bit(fd, fdt->close_on_exec);
}

static inline void __clear_close_on_exec(unsigned int fd, struct fdtable *fdt)
{
	if (test_bit(fd, fdt->close_on_exec))
		__clear_bit(fd, fdt->close_on_exec);
}

static inline void __set_open_fd(unsigned int fd, struct fdtable *fdt)
{
	__set_bit(fd, fdt->open_fds);
	fd /= BITS_PER_LONG;
	if (!~fdt->open_fds[fd])
		__set_bit(fd, fdt->full_fds_bits);
}

static inline void __clear_open_fd(unsigned int fd, struct fdtable *fdt)
{
	__clear_bit(fd, fdt->open_fds);
	__clear_bit(fd / BITS_PER_LONG, fdt->full_fds_bits);
}

/* 32 x (index of the last non-zero open_fds word + 1), at least 32. */
static unsigned int count_open_files(struct fdtable *fdt)
{
	unsigned int size = fdt->max_fds;
	unsigned int i;

	for (i = size / BITS_PER_LONG; i > 0;) {
		if (fdt->open_fds[--i])
			break;
	}
	i = (i + 1) * BITS_PER_LONG;
	return i;
}

/* The first free descriptor at or above start, or max_fds. */
static unsigned int find_next_fd(struct fdtable *fdt, unsigned int start)
{
	unsigned int maxfd = fdt->max_fds;
	unsigned int maxbit = maxfd / BITS_PER_LONG;
	unsigned int bitbit = start / BITS_PER_LONG;

	bitbit = find_next_zero_bit(fdt->full_fds_bits, maxbit, bitbit) * BITS_PER_LONG;
	if (bitbit > maxfd)
		return maxfd;
	if (bitbit > start)
		start = bitbit;
	return find_next_zero_bit(fdt->open_fds, maxfd, start);
}

static unsigned int nofile_limit(void)
{
	return (unsigned int)rlimit(RLIMIT_NOFILE);
}

extern "C" {

struct files_struct init_files = {
	.count = ATOMIC_INIT(1),
	.resize_in_progress = false,
	.resize_wait = __WAIT_QUEUE_HEAD_INITIALIZER(init_files.resize_wait),
	.fdt = &init_files.fdtab,
	.fdtab = {
		.max_fds = NR_OPEN_DEFAULT,
		.fd = &init_files.fd_array[0],
		.close_on_exec = init_files.close_on_exec_init,
		.open_fds = init_files.open_fds_init,
		.full_fds_bits = init_files.full_fds_bits_init,
		.rcu = {},
	},
	.file_lock = __SPIN_LOCK_UNLOCKED(init_files.file_lock),
	.next_fd = 0,
	.close_on_exec_init = {},
	.open_fds_init = {},
	.full_fds_bits_init = {},
	.fd_array = {},
};

int __alloc_fd(struct files_struct *files, unsigned int start, unsigned int end, unsigned int flags)
{
	unsigned int fd;
	int error;
	struct fdtable *fdt;
	struct file *stale = NULL;

	spin_lock(&files->file_lock);
repeat:
	fdt = files_fdtable(files);
	fd = start;
	if (fd < files->next_fd)
		fd = files->next_fd;
	if (fd < fdt->max_fds)
		fd = find_next_fd(fdt, fd);

	error = -EMFILE;
	if (fd >= end)
		goto out;

	error = expand_files(files, fd);
	if (error < 0)
		goto out;
	if (error)
		goto repeat;

	if (start <= files->next_fd)
		files->next_fd = fd + 1;

	__set_open_fd(fd, fdt);
	if (flags & O_CLOEXEC)
		__set_close_on_exec(fd, fdt);
	else
		__clear_close_on_exec(fd, fdt);
	error = (int)fd;
	if (unlikely(fdt->fd[fd] != NULL)) {
		/* A free slot must be empty; the file left in it is released below. */
		pr_warn("alloc_fd: slot %d not NULL!\n", fd);
		stale = fdt->fd[fd];
		rcu_assign_pointer(fdt->fd[fd], NULL);
	}
out:
	spin_unlock(&files->file_lock);
	if (unlikely(stale))
		fput(stale);
	return error;
}

int get_unused_fd_flags(unsigned int flags)
{
	return __alloc_fd(current->files, 0, nofile_limit(), flags);
}
EXPORT_SYMBOL(get_unused_fd_flags);

void __put_unused_fd(struct files_struct *files, unsigned int fd) __requires(&files->file_lock)
{
	struct fdtable *fdt = files_fdtable(files);

	__clear_open_fd(fd, fdt);
	if (fd < files->next_fd)
		files->next_fd = fd;
}

void put_unused_fd(unsigned int fd)
{
	struct files_struct *files = current->files;

	spin_lock(&files->file_lock);
	__put_unused_fd(files, fd);
	spin_unlock(&files->file_lock);
}
EXPORT_SYMBOL(put_unused_fd);

void __fd_install(struct files_struct *files, unsigned int fd, struct file *file)
{
	struct fdtable *fdt;

	if (atomic_read(&files->count) == 1) {
		/* Nobody else can grow or change this table meanwhile. */
		rcu_read_lock_sched();
		fdt = rcu_dereference_sched(files->fdt);
		BUG_ON(fdt->fd[fd] != NULL);
		rcu_assign_pointer(fdt->fd[fd], file);
		rcu_read_unlock_sched();
		return;
	}
	spin_lock(&files->file_lock);
	fdt = files_fdtable(files);
	BUG_ON(fdt->fd[fd] != NULL);
	rcu_assign_pointer(fdt->fd[fd], file);
	spin_unlock(&files->file_lock);
}

void fd_install(unsigned int fd, struct file *file)
{
	__fd_install(current->files, fd, file);
}
EXPORT_SYMBOL(fd_install);

int __close_fd(struct files_struct *files, unsigned int fd)
{
	struct file *file;
	struct fdtable *fdt;

	spin_lock(&files->file_lock);
	fdt = files_fdtable(files);
	if (fd >= fdt->max_fds)
		goto out_unlock;
	file = fdt->fd[fd];
	if (!file)
		goto out_unlock;
	rcu_assign_pointer(fdt->fd[fd], NULL);
	__put_unused_fd(files, fd);
	spin_unlock(&files->file_lock);
	return filp_close(file, files);

out_unlock:
	spin_unlock(&files->file_lock);
	return -EBADF;
}
EXPORT_SYMBOL(__close_fd);

void do_close_on_exec(struct files_struct *files)
{
	unsigned int i;
	struct fdtable *fdt;

	spin_lock(&files->file_lock);
	for (i = 0;; i++) {
		unsigned long set;
		unsigned int fd = i * BITS_PER_LONG;

		fdt = files_fdtable(files);
		if (fd >= fdt->max_fds)
			break;
		set = fdt->close_on_exec[i];
		if (!set)
			continue;
		fdt->close_on_exec[i] = 0;
		for (; set; fd++, set >>= 1) {
			struct file *file;

			if (!(set & 1))
				continue;
			file = fdt->fd[fd];
			if (!file)
				continue;
			rcu_assign_pointer(fdt->fd[fd], NULL);
			__put_unused_fd(files, fd);
			spin_unlock(&files->file_lock);
			filp_close(file, files);
			cond_resched();
			spin_lock(&files->file_lock);
		}
	}
	spin_unlock(&files->file_lock);
}

} /* extern "C" */

static struct file *__fget(unsigned int fd, fmode_t mask, unsigned int refs)
{
	struct files_struct *files = current->files;
	struct file *file;

	rcu_read_lock();
loop:
	file = __fcheck_files(files, fd);
	if (file) {
		/* A file being released has count 0: never revive it. */
		if (file->f_mode & mask)
			file = NULL;
		else if (!get_file_rcu_many(file, refs))
			goto loop;
		else if (unlikely(__fcheck_files(files, fd) != file)) {
			/* Closed and perhaps replaced meanwhile. */
			fput_many(file, refs);
			goto loop;
		}
	}
	rcu_read_unlock();
	return file;
}

static unsigned long __fget_light(unsigned int fd, fmode_t mask)
{
	struct files_struct *files = current->files;
	struct file *file;

	if (atomic_read(&files->count) == 1) {
		file = __fcheck_files(files, fd);
		if (!file || unlikely(file->f_mode & mask))
			return 0;
		return (unsigned long)file;
	}
	file = __fget(fd, mask, 1);
	if (!file)
		return 0;
	return FDGET_REF | (unsigned long)file;
}

extern "C" {

struct file *fget_many(unsigned int fd, unsigned int refs)
{
	return __fget(fd, FM_PATH, refs);
}

struct file *fget(unsigned int fd)
{
	return __fget(fd, FM_PATH, 1);
}
EXPORT_SYMBOL(fget);

struct file *fget_raw(unsigned int fd)
{
	return __fget(fd, 0, 1);
}
EXPORT_SYMBOL(fget_raw);

unsigned long __fdget(unsigned int fd)
{
	return __fget_light(fd, FM_PATH);
}
EXPORT_SYMBOL(__fdget);

unsigned long __fdget_raw(unsigned int fd)
{
	return __fget_light(fd, 0);
}

unsigned long __fdget_pos(unsigned int fd)
	__no_thread_safety_analysis /* fdput_pos releases f_pos_lock */
{
	unsigned long v = __fdget(fd);
	struct file *file = (struct file *)(v & ~3UL);

	if (file && (file->f_mode & FM_ATOMIC_POS)) {
		if (file_count(file) > 1) {
			v |= FDGET_POS_LOCKED;
			mutex_lock(&file->f_pos_lock);
		}
	}
	return v;
}

void __f_unlock_pos(struct file *f) __no_thread_safety_analysis /* taken by __fdget_pos */
{
	mutex_unlock(&f->f_pos_lock);
}

void set_close_on_exec(unsigned int fd, int flag)
{
	struct files_struct *files = current->files;
	struct fdtable *fdt;

	spin_lock(&files->file_lock);
	fdt = files_fdtable(files);
	if (flag)
		__set_close_on_exec(fd, fdt);
	else
		__clear_close_on_exec(fd, fdt);
	spin_unlock(&files->file_lock);
}

bool get_close_on_exec(unsigned int fd)
{
	struct files_struct *files = current->files;
	bool res;

	rcu_read_lock();
	res = test_bit(fd, files_fdtable(files)->close_on_exec);
	rcu_read_unlock();
	return res;
}

} /* extern "C" */

/* Puts file in slot fd; leaves file_lock released. */
static int do_dup2(struct files_struct *files, struct file *file, unsigned int fd, unsigned int flags)
	__releases(&files->file_lock) __no_thread_safety_analysis
{
	struct file *tofree;
	struct fdtable *fdt;

	fdt = files_fdtable(files);
	tofree = fdt->fd[fd];
	/* Reserved by an open that has not installed its file yet. */
	if (!tofree && test_bit(fd, fdt->open_fds))
		goto Ebusy;
	get_file(file);
	rcu_assign_pointer(fdt->fd[fd], file);
	__set_open_fd(fd, fdt);
	if (flags & O_CLOEXEC)
		__set_close_on_exec(fd, fdt);
	else
		__clear_close_on_exec(fd, fdt);
	spin_unlock(&files->file_lock);

	/*
	 * The descriptor already refers to the new file, so the call has
	 * succeeded whatever closing the old one reports.
	 */
	if (tofree)
		filp_close(tofree, files);
	return (int)fd;

Ebusy:
	spin_unlock(&files->file_lock);
	return -EBUSY;
}

extern "C" {

int replace_fd(unsigned int fd, struct file *file, unsigned int flags)
{
	int err;
	struct files_struct *files = current->files;

	if (!file)
		return __close_fd(files, fd);
	if (fd >= nofile_limit())
		return -EBADF;

	spin_lock(&files->file_lock);
	err = expand_files(files, fd);
	if (unlikely(err < 0)) {
		spin_unlock(&files->file_lock);
		return err;
	}
	return do_dup2(files, file, fd, flags);
}

int ksys_dup3(unsigned int oldfd, unsigned int newfd, int flags)
{
	int err = -EBADF;
	struct file *file;
	struct files_struct *files = current->files;

	if ((flags & ~O_CLOEXEC) != 0)
		return -EINVAL;
	if (unlikely(oldfd == newfd))
		return -EINVAL;
	if (newfd >= nofile_limit())
		return -EBADF;

	spin_lock(&files->file_lock);
	err = expand_files(files, newfd);
	file = __fcheck_files(files, oldfd);
	if (unlikely(!file))
		goto Ebadf;
	if (unlikely(err < 0)) {
		if (err == -EMFILE)
			goto Ebadf;
		goto out_unlock;
	}
	return do_dup2(files, file, newfd, flags);

Ebadf:
	err = -EBADF;
out_unlock:
	spin_unlock(&files->file_lock);
	return err;
}

long sys_dup3(unsigned int oldfd, unsigned int newfd, int flags)
{
	return ksys_dup3(oldfd, newfd, flags);
}

long sys_dup2(unsigned int oldfd, unsigned int newfd)
{
	if (unlikely(newfd == oldfd)) {
		struct files_struct *files = current->files;
		int retval = (int)oldfd;

		rcu_read_lock();
		if (!__fcheck_files(files, oldfd))
			retval = -EBADF;
		rcu_read_unlock();
		return retval;
	}
	return ksys_dup3(oldfd, newfd, 0);
}

int ksys_dup(unsigned int fildes)
{
	int ret = -EBADF;
	struct file *file = fget_raw(fildes);

	if (file) {
		ret = get_unused_fd_flags(0);
		if (ret >= 0)
			fd_install((unsigned int)ret, file);
		else
			fput(file);
	}
	return ret;
}

long sys_dup(unsigned int fildes)
{
	return ksys_dup(fildes);
}

int f_dupfd(unsigned int from, struct file *file, unsigned int flags)
{
	int err;

	if (from >= nofile_limit())
		return -EINVAL;
	err = __alloc_fd(current->files, from, nofile_limit(), flags);
	if (err >= 0) {
		get_file(file);
		fd_install((unsigned int)err, file);
	}
	return err;
}

int iterate_fd(struct files_struct *files, unsigned int n,
	       int (*f)(const void *, struct file *, unsigned int), const void *p)
{
	struct fdtable *fdt;
	int res = 0;

	if (!files)
		return 0;
	spin_lock(&files->file_lock);
	for (fdt = files_fdtable(files); n < fdt->max_fds; n++) {
		struct file *file = fdt->fd[n];

		if (!file)
			continue;
		res = f(p, file, n);
		if (res)
			break;
	}
	spin_unlock(&files->file_lock);
	return res;
}
EXPORT_SYMBOL(iterate_fd);

/* A copy of oldf for a new task, or NULL with the error in *errorp. */
struct files_struct *dup_fd(struct files_struct *oldf, int *errorp)
	__no_thread_safety_analysis /* the new table is not visible yet; the old one's lock is dropped while allocating */
{
	struct files_struct *newf;
	struct file **old_fds, **new_fds;
	unsigned int open_files, i;
	struct fdtable *old_fdt, *new_fdt;

	*errorp = -ENOMEM;
	newf = (struct files_struct *)kmem_cache_alloc(files_cachep, GFP_KERNEL);
	if (!newf)
		goto out;

	atomic_set(&newf->count, 1);
	spin_lock_init(&newf->file_lock);
	newf->resize_in_progress = false;
	init_waitqueue_head(&newf->resize_wait);
	newf->next_fd = 0;
	new_fdt = &newf->fdtab;
	new_fdt->max_fds = NR_OPEN_DEFAULT;
	new_fdt->close_on_exec = newf->close_on_exec_init;
	new_fdt->open_fds = newf->open_fds_init;
	new_fdt->full_fds_bits = newf->full_fds_bits_init;
	new_fdt->fd = &newf->fd_array[0];

	spin_lock(&oldf->file_lock);
	old_fdt = files_fdtable(oldf);
	open_files = count_open_files(old_fdt);

	/* Grow the copy until it covers every open descriptor of the original. */
	while (unlikely(open_files > new_fdt->max_fds)) {
		spin_unlock(&oldf->file_lock);

		if (new_fdt != &newf->fdtab)
			__free_fdtable(new_fdt);

		new_fdt = alloc_fdtable(open_files - 1);
		if (!new_fdt) {
			*errorp = -ENOMEM;
			goto out_release;
		}
		/* Beyond nr_open: the table cannot be copied. */
		if (unlikely(new_fdt->max_fds < open_files)) {
			__free_fdtable(new_fdt);
			*errorp = -EMFILE;
			goto out_release;
		}

		spin_lock(&oldf->file_lock);
		old_fdt = files_fdtable(oldf);
		open_files = count_open_files(old_fdt);
	}

	copy_fd_bitmaps(new_fdt, old_fdt, open_files);

	old_fds = old_fdt->fd;
	new_fds = new_fdt->fd;

	for (i = open_files; i != 0; i--) {
		struct file *f = *old_fds++;

		if (f) {
			get_file(f);
		} else {
			/* Reserved by an open in progress in a sibling: not inherited. */
			__clear_open_fd(open_files - i, new_fdt);
		}
		rcu_assign_pointer(*new_fds++, f);
	}
	spin_unlock(&oldf->file_lock);

	memset(new_fds, 0, (new_fdt->max_fds - open_files) * sizeof(struct file *));
	rcu_assign_pointer(newf->fdt, new_fdt);
	return newf;

out_release:
	kmem_cache_free(files_cachep, newf);
out:
	return NULL;
}

static void close_files(struct files_struct *files)
{
	/* No other task can reach the table any more: no locks needed. */
	struct fdtable *fdt = rcu_dereference_raw(files->fdt);
	unsigned int i, j = 0;

	for (;;) {
		unsigned long set;

		i = j * BITS_PER_LONG;
		if (i >= fdt->max_fds)
			break;
		set = fdt->open_fds[j++];
		while (set) {
			if (set & 1) {
				struct file *file = xchg(&fdt->fd[i], (struct file *)NULL);

				if (file) {
					filp_close(file, files);
					cond_resched();
				}
			}
			i++;
			set >>= 1;
		}
	}
}

struct files_struct *get_files_struct(struct task_struct *task)
{
	struct files_struct *files;

	task_lock(task);
	files = task->files;
	if (files)
		atomic_inc(&files->count);
	task_unlock(task);
	return files;
}

void put_files_struct(struct files_struct *files)
{
	if (atomic_dec_and_test(&files->count)) {
		struct fdtable *fdt = rcu_dereference_raw(files->fdt);

		close_files(files);
		if (fdt != &files->fdtab)
			__free_fdtable(fdt);
		kmem_cache_free(files_cachep, files);
	}
}

void reset_files_struct(struct files_struct *files)
{
	struct task_struct *tsk = current;
	struct files_struct *old;

	old = tsk->files;
	task_lock(tsk);
	tsk->files = files;
	task_unlock(tsk);
	put_files_struct(old);
}

void exit_files(struct task_struct *tsk)
{
	struct files_struct *files = tsk->files;

	if (files) {
		task_lock(tsk);
		tsk->files = NULL;
		task_unlock(tsk);
		put_files_struct(files);
	}
}

int copy_files(unsigned long clone_flags, struct task_struct *tsk)
{
	struct files_struct *oldf, *newf;
	int error = 0;

	/* A background process may not have any files. */
	oldf = current->files;
	if (!oldf)
		return 0;
	if (clone_flags & CLONE_FILES) {
		atomic_inc(&oldf->count);
		return 0;
	}
	newf = dup_fd(oldf, &error);
	if (!newf)
		return error;
	tsk->files = newf;
	return 0;
}

/* Gives current a private copy of a shared table; the old one is returned in *displaced. */
int unshare_files(struct files_struct **displaced)
{
	struct task_struct *task = current;
	struct files_struct *copy;
	int error = 0;

	*displaced = task->files;
	if (!*displaced || atomic_read(&(*displaced)->count) == 1) {
		*displaced = NULL;
		return 0;
	}
	copy = dup_fd(*displaced, &error);
	if (!copy) {
		*displaced = NULL;
		return error;
	}
	task_lock(task);
	task->files = copy;
	task_unlock(task);
	return 0;
}

} /* extern "C" */
