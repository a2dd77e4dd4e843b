// SPDX-License-Identifier: GPL-2.0
/*
 * AIO contexts: the context record, its completion ring (pages of an
 * anonymous inode on the internal "aio" file system, mapped shared into
 * the owner), the per-address-space table of contexts, the system-wide
 * limit on requested events, io_setup, io_destroy and the tear-down at exit.
 */
#include <norva/aio.h>
#include <norva/anon_inodes.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/highmem.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/libfs.h>
#include <norva/mm.h>
#include <norva/mman.h>
#include <uapi/norva/mman.h>
#include <norva/mount.h>
#include <norva/pagemap.h>
#include <norva/percpu.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sched/mm.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/sysctl.h>
#include <norva/uaccess.h>
#include "aio_internal.h"

static_assert(sizeof(struct io_event) == 32);
static_assert(sizeof(struct iocb) == 64);
static_assert(offsetof(struct iocb, aio_lio_opcode) == 16);
static_assert(offsetof(struct iocb, aio_fildes) == 20);
static_assert(offsetof(struct iocb, aio_reserved2) == 48);
static_assert(offsetof(struct iocb, aio_resfd) == 60);
static_assert(sizeof(struct aio_ring) == 32);
static_assert(offsetof(struct aio_ring, magic) == 16);
static_assert(offsetof(struct aio_ring, header_length) == 28);

#define AIO_FS_MAGIC 0xa10a10a1
#define AIO_MAX_NR_EVENTS (0x10000000U / sizeof(struct io_event))

static DEFINE_SPINLOCK(aio_nr_lock);
unsigned long aio_nr __guarded_by(aio_nr_lock);
unsigned long aio_max_nr = 0x10000;

static struct vfsmount *aio_mnt;
static struct kmem_cache *kioctx_cachep;
struct kmem_cache *kiocb_cachep;


static unsigned possible_cpus(void)
{
	return nr_cpu_ids;
}

/* ------------------------------------------------------------------ */
/* The ring file and its pages. */

static int aio_ring_mremap(struct vm_area_struct *vma)
{
	struct file *file = vma->vm_file;
	struct mm_struct *mm = vma->vm_mm;
	int res = -EINVAL;

	nv::guard<spinlock_t> g(&mm->ioctx_lock);
	struct kioctx_table *table = mm->ioctx_table;
	for (unsigned i = 0; table && i < table->nr; i++) {
		struct kioctx *ctx = table->table[i];

		if (ctx && ctx->aio_ring_file == file) {
			if (!atomic_read(&ctx->dead)) {
				ctx->user_id = ctx->mmap_base = vma->vm_start;
				res = 0;
			}
			break;
		}
	}
	return res;
}

static const struct vm_operations_struct aio_ring_vm_ops = {
	.mremap = aio_ring_mremap,
	.fault = filemap_fault,
	.map_pages = filemap_map_pages,
	.page_mkwrite = filemap_page_mkwrite,
};

static int aio_ring_mmap(struct file *file, struct vm_area_struct *vma)
{
	vma->vm_flags |= VM_DONTEXPAND;
	vma->vm_ops = &aio_ring_vm_ops;
	return 0;
}

static const struct file_operations aio_ring_fops = {
	.mmap = aio_ring_mmap,
};

/*
 * Ring pages are only ever dirtied, never written back. No page migration
 * exists in this system, so the ring needs no migration operation.
 */
static const struct address_space_operations aio_ctx_aops = {
	.set_page_dirty = __set_page_dirty_no_writeback,
};

static struct file *aio_private_file(struct kioctx *ctx, loff_t nr_pages)
{
	struct inode *inode = alloc_anon_inode(aio_mnt->mnt_sb);

	if (IS_ERR(inode))
		return (struct file *)inode;
	inode->i_mapping->a_ops = &aio_ctx_aops;
	inode->i_mapping->private_data = ctx;
	inode->i_size = PAGE_SIZE * nr_pages;

	struct file *file = alloc_file_pseudo(inode, aio_mnt, "[aio]", O_RDWR, &aio_ring_fops);
	if (IS_ERR(file))
		iput(inode);
	return file;
}

static void put_aio_ring_file(struct kioctx *ctx)
{
	struct file *aio_ring_file = ctx->aio_ring_file;

	if (!aio_ring_file)
		return;
	struct address_space *mapping = aio_ring_file->f_mapping;

	truncate_setsize(file_inode(aio_ring_file), 0);
	/* Nothing may reach the context through the file any longer. */
	{
		nv::guard<spinlock_t> g(&mapping->private_lock);
		mapping->private_data = nullptr;
	}
	fput(aio_ring_file);
	ctx->aio_ring_file = nullptr;
}

static void aio_free_ring(struct kioctx *ctx)
{
	put_aio_ring_file(ctx);
	for (long i = 0; i < ctx->nr_pages; i++) {
		if (ctx->ring_pages[i]) {
			put_page(ctx->ring_pages[i]);
			ctx->ring_pages[i] = nullptr;
		}
	}
	if (ctx->ring_pages && ctx->ring_pages != ctx->internal_pages) {
		kfree(ctx->ring_pages);
		ctx->ring_pages = nullptr;
	}
}

static int aio_setup_ring(struct kioctx *ctx, unsigned nr_events)
{
	struct mm_struct *mm = current->mm;
	unsigned long size, unused;
	int nr_pages;

	/* Two more slots: the one that always stays empty, and the header. */
	nr_events += 2;
	size = sizeof(struct aio_ring) + sizeof(struct io_event) * (unsigned long)nr_events;
	nr_pages = (int)((size + PAGE_SIZE - 1) >> PAGE_SHIFT);
	if (nr_pages < 0)
		return -EINVAL;

	struct file *file = aio_private_file(ctx, nr_pages);
	if (IS_ERR(file)) {
		ctx->aio_ring_file = nullptr;
		return -ENOMEM;
	}
	ctx->aio_ring_file = file;
	nr_events = (unsigned)((PAGE_SIZE * (unsigned long)nr_pages - sizeof(struct aio_ring)) /
			       sizeof(struct io_event));

	ctx->ring_pages = ctx->internal_pages;
	if (nr_pages > AIO_RING_PAGES) {
		ctx->ring_pages = (struct page **)kcalloc((size_t)nr_pages, sizeof(struct page *),
							  GFP_KERNEL);
		if (!ctx->ring_pages) {
			put_aio_ring_file(ctx);
			return -ENOMEM;
		}
	}

	for (int i = 0; i < nr_pages; i++) {
		struct page *page = find_or_create_page(file->f_mapping, (pgoff_t)i,
							GFP_HIGHUSER | __GFP_ZERO);
		if (!page)
			break;
		SetPageUptodate(page);
		unlock_page(page);
		ctx->ring_pages[i] = page;
	}
	ctx->nr_pages = nr_pages;
	for (int i = 0; i < nr_pages; i++) {
		if (!ctx->ring_pages[i]) {
			aio_free_ring(ctx);
			return -ENOMEM;
		}
	}

	ctx->mmap_size = (unsigned long)nr_pages * PAGE_SIZE;
	if (down_write_killable(&mm->mmap_sem)) {
		ctx->mmap_size = 0;
		aio_free_ring(ctx);
		return -EINTR;
	}
	ctx->mmap_base = do_mmap(ctx->aio_ring_file, 0, ctx->mmap_size, PROT_READ | PROT_WRITE,
				 MAP_SHARED, 0, 0, &unused, nullptr);
	up_write(&mm->mmap_sem);
	if (IS_ERR_VALUE(ctx->mmap_base)) {
		ctx->mmap_size = 0;
		aio_free_ring(ctx);
		return -ENOMEM;
	}

	ctx->user_id = ctx->mmap_base;
	ctx->nr_events = nr_events;

	struct aio_ring *ring = (struct aio_ring *)kmap_atomic(ctx->ring_pages[0]);
	ring->nr = nr_events;
	ring->id = ~0U;
	ring->head = ring->tail = 0;
	ring->magic = AIO_RING_MAGIC;
	ring->compat_features = AIO_RING_COMPAT_FEATURES;
	ring->incompat_features = AIO_RING_INCOMPAT_FEATURES;
	ring->header_length = sizeof(struct aio_ring);
	kunmap_atomic(ring);
	/* ARMv7 data caches do not alias: the user mapping sees these stores as they are. */
	return 0;
}

/* ------------------------------------------------------------------ */
/* The per-address-space table. */

static int ioctx_add_table(struct kioctx *ctx, struct mm_struct *mm)
{
	struct kioctx_table *table, *old;
	struct aio_ring *ring;

	spin_lock(&mm->ioctx_lock);
	table = mm->ioctx_table;
	while (true) {
		if (table) {
			for (unsigned i = 0; i < table->nr; i++) {
				if (!table->table[i]) {
					ctx->id = i;
					table->table[i] = ctx;
					spin_unlock(&mm->ioctx_lock);
					/* The ring is mapped: the table index becomes visible to user space. */
					ring = (struct aio_ring *)kmap_atomic(ctx->ring_pages[0]);
					ring->id = ctx->id;
					kunmap_atomic(ring);
					return 0;
				}
			}
		}

		unsigned new_nr = (table ? table->nr : 1) * 4;
		spin_unlock(&mm->ioctx_lock);

		table = (struct kioctx_table *)kzalloc(
			sizeof(*table) + sizeof(struct kioctx *) * new_nr, GFP_KERNEL);
		if (!table)
			return -ENOMEM;
		table->nr = new_nr;

		spin_lock(&mm->ioctx_lock);
		old = mm->ioctx_table;
		if (!old) {
			mm->ioctx_table = table;
		} else if (table->nr > old->nr) {
			/* Readers hold ioctx_lock: the old table can go at once. */
			memcpy(table->table, old->table, old->nr * sizeof(struct kioctx *));
			mm->ioctx_table = table;
			kfree(old);
		} else {
			/* Another thread installed a table at least this large. */
			kfree(table);
			table = old;
		}
	}
}

static void aio_nr_sub(unsigned nr)
{
	nv::guard<spinlock_t> g(&aio_nr_lock);
	if (WARN_ON(aio_nr - nr > aio_nr))
		aio_nr = 0;
	else
		aio_nr -= nr;
}

/* ------------------------------------------------------------------ */
/* Freeing: users, then reqs. */

static void free_ioctx(struct work_struct *work)
{
	struct kioctx *ctx = container_of(work, struct kioctx, free_work);

	pr_debug("freeing %p\n", ctx);
	aio_free_ring(ctx);
	free_percpu(ctx->cpu);
	kmem_cache_free(kioctx_cachep, ctx);
}

extern "C" void get_ioctx_reqs(struct kioctx *ctx)
{
	atomic_inc(&ctx->reqs);
}

/* The last request of a killed context is done (possibly in interrupt context). */
extern "C" void put_ioctx_reqs(struct kioctx *ctx)
{
	if (!atomic_dec_and_test(&ctx->reqs))
		return;
	/* Whoever killed the context waits for its last request. */
	if (ctx->rq_wait && atomic_dec_and_test(&ctx->rq_wait->count))
		complete(&ctx->rq_wait->comp);

	/* The ring file's release may sleep: free from the workqueue. */
	INIT_WORK(&ctx->free_work, free_ioctx);
	schedule_work(&ctx->free_work);
}

/* The last system call let go of a killed context: cancel what can be cancelled, then drain. */
static void free_ioctx_users(struct kioctx *ctx)
{
	{
		nv::guard<spinlock_t, nv::irq> g(&ctx->ctx_lock);
		while (!list_empty(&ctx->active_reqs)) {
			struct aio_kiocb *req =
				list_first_entry(&ctx->active_reqs, struct aio_kiocb, ki_list);

			req->ki_cancel(&req->rw);
			list_del_init(&req->ki_list);
		}
	}
	put_ioctx_reqs(ctx);
}

extern "C" void put_ioctx(struct kioctx *ctx)
{
	if (atomic_dec_and_test(&ctx->users))
		free_ioctx_users(ctx);
}

static int kill_ioctx(struct mm_struct *mm, struct kioctx *ctx, struct ctx_rq_wait *wait)
{
	{
		nv::guard<spinlock_t> g(&mm->ioctx_lock);
		if (atomic_xchg(&ctx->dead, 1))
			return -EINVAL;
		struct kioctx_table *table = mm->ioctx_table;

		WARN_ON(ctx != table->table[ctx->id]);
		table->table[ctx->id] = nullptr;
	}

	/* Waiters in io_getevents see dead and fail with -EINVAL. */
	wake_up_all(&ctx->wait);

	/* The charge goes at once, so a following io_setup is not refused while requests drain. */
	aio_nr_sub(ctx->max_reqs);

	if (ctx->mmap_size)
		vm_munmap(ctx->mmap_base, ctx->mmap_size);

	ctx->rq_wait = wait;
	put_ioctx(ctx); /* the table's reference */
	return 0;
}

/* ------------------------------------------------------------------ */
/* Allocation. */

static struct kioctx *ioctx_alloc(unsigned nr_events)
{
	struct mm_struct *mm = current->mm;
	struct kioctx *ctx;
	int err = -ENOMEM;
	unsigned max_reqs = nr_events;

	/* Up to half the slots may sit in per-CPU caches: double the count. */
	nr_events = max(nr_events, possible_cpus() * 4);
	nr_events *= 2;

	if (nr_events > AIO_MAX_NR_EVENTS) {
		pr_debug("ENOMEM: nr_events too high\n");
		return (struct kioctx *)ERR_PTR(-EINVAL);
	}
	if (!nr_events || (unsigned long)max_reqs > aio_max_nr)
		return (struct kioctx *)ERR_PTR(-EAGAIN);

	ctx = (struct kioctx *)kmem_cache_zalloc(kioctx_cachep, GFP_KERNEL);
	if (!ctx)
		return (struct kioctx *)ERR_PTR(-ENOMEM);

	ctx->max_reqs = max_reqs;
	spin_lock_init(&ctx->ctx_lock);
	spin_lock_init(&ctx->completion_lock);
	mutex_init(&ctx->ring_lock);
	/* Held until set-up ends, so nothing sees a half-built context. */
	mutex_lock(&ctx->ring_lock);
	init_waitqueue_head(&ctx->wait);
	{
		nv::guard<spinlock_t, nv::irq> g(&ctx->ctx_lock);
		INIT_LIST_HEAD(&ctx->active_reqs);
	}

	atomic_set(&ctx->users, 1); /* the table's */
	atomic_set(&ctx->reqs, 1);  /* held for users, dropped by free_ioctx_users */
	ctx->cpu = alloc_percpu(struct kioctx_cpu);
	if (!ctx->cpu)
		goto err;

	err = aio_setup_ring(ctx, nr_events);
	if (err < 0)
		goto err;

	atomic_set(&ctx->reqs_available, (int)ctx->nr_events - 1);
	ctx->req_batch = (ctx->nr_events - 1) / (possible_cpus() * 4);
	if (ctx->req_batch < 1)
		ctx->req_batch = 1;

	{
		nv::guard<spinlock_t> g(&aio_nr_lock);
		if (aio_nr + ctx->max_reqs > aio_max_nr || aio_nr + ctx->max_reqs < aio_nr) {
			err = -EAGAIN;
			goto err_ctx;
		}
		aio_nr += ctx->max_reqs;
	}

	atomic_inc(&ctx->users); /* io_setup drops this one */

	err = ioctx_add_table(ctx, mm);
	if (err)
		goto err_cleanup;

	mutex_unlock(&ctx->ring_lock);
	pr_debug("allocated ioctx %p[%ld]: mm=%p mask=0x%x\n", ctx, ctx->user_id, mm,
		 ctx->nr_events);
	return ctx;

err_cleanup:
	aio_nr_sub(ctx->max_reqs);
err_ctx:
	atomic_set(&ctx->dead, 1);
	if (ctx->mmap_size)
		vm_munmap(ctx->mmap_base, ctx->mmap_size);
	aio_free_ring(ctx);
err:
	mutex_unlock(&ctx->ring_lock);
	free_percpu(ctx->cpu);
	kmem_cache_free(kioctx_cachep, ctx);
	pr_debug("error allocating ioctx %d\n", err);
	return (struct kioctx *)ERR_PTR(err);
}

/* ------------------------------------------------------------------ */

extern "C" {

struct kioctx *lookup_ioctx(unsigned long ctx_id)
{
	struct aio_ring __user *ring = (struct aio_ring __user *)ctx_id;
	struct mm_struct *mm = current->mm;
	struct kioctx *ctx, *ret = nullptr;
	unsigned id;

	if (copy_from_user(&id, &ring->id, sizeof(id)))
		return nullptr;

	nv::guard<spinlock_t> g(&mm->ioctx_lock);
	struct kioctx_table *table = mm->ioctx_table;
	if (table && id < table->nr) {
		ctx = table->table[id];
		if (ctx && ctx->user_id == ctx_id && !atomic_read(&ctx->dead)) {
			atomic_inc(&ctx->users);
			ret = ctx;
		}
	}
	return ret;
}

void exit_aio(struct mm_struct *mm)
{
	struct kioctx_table *table = mm->ioctx_table;
	struct ctx_rq_wait wait;
	int skipped = 0;

	if (!table)
		return;

	atomic_set(&wait.count, (int)table->nr);
	init_completion(&wait.comp);

	for (unsigned i = 0; i < table->nr; ++i) {
		struct kioctx *ctx = table->table[i];

		if (!ctx) {
			skipped++;
			continue;
		}
		/* The mappings go with the address space, which may not be the current one. */
		ctx->mmap_size = 0;
		kill_ioctx(mm, ctx, &wait);
	}

	if (!atomic_sub_and_test(skipped, &wait.count))
		wait_for_completion(&wait.comp);

	mm->ioctx_table = nullptr;
	kfree(table);
}

long sys_io_setup(unsigned nr_events, aio_context_t __user *ctxp)
{
	aio_context_t ctx;

	if (copy_from_user(&ctx, ctxp, sizeof(ctx)))
		return -EFAULT;
	if (unlikely(ctx || nr_events == 0)) {
		pr_debug("EINVAL: ctx %lu nr_events %u\n", ctx, nr_events);
		return -EINVAL;
	}

	struct kioctx *ioctx = ioctx_alloc(nr_events);
	long ret = PTR_ERR(ioctx);
	if (!IS_ERR(ioctx)) {
		ret = copy_to_user(ctxp, &ioctx->user_id, sizeof(ioctx->user_id)) ? -EFAULT : 0;
		if (ret)
			kill_ioctx(current->mm, ioctx, nullptr);
		put_ioctx(ioctx);
	}
	return ret;
}

long sys_io_destroy(aio_context_t ctx)
{
	struct kioctx *ioctx = lookup_ioctx(ctx);

	if (likely(ioctx)) {
		struct ctx_rq_wait wait;

		init_completion(&wait.comp);
		atomic_set(&wait.count, 1);

		/* A racing io_destroy of the same context gets -EINVAL. */
		int ret = kill_ioctx(current->mm, ioctx, &wait);
		put_ioctx(ioctx);

		/* Once io_destroy returns, no request uses a user buffer any more. */
		if (!ret)
			wait_for_completion(&wait.comp);
		return ret;
	}
	pr_debug("EINVAL: invalid context id\n");
	return -EINVAL;
}

} /* extern "C" */

/* ------------------------------------------------------------------ */
/* Start-up. */

static struct dentry *aio_mount(struct file_system_type *fs_type, int flags, const char *dev_name,
				void *data)
{
	struct dentry *root = mount_pseudo(fs_type, "aio:", nullptr, nullptr, AIO_FS_MAGIC);

	if (!IS_ERR(root))
		root->d_sb->s_iflags |= SB_I_NOEXEC;
	return root;
}

static struct file_system_type aio_fs = {
	.name = "aio",
	.mount = aio_mount,
	.kill_sb = kill_anon_super,
};

static unsigned long aio_zero;
static unsigned long aio_ulong_max = ~0UL;

static struct ctl_table aio_sysctls[] = {
	{
		.procname = "aio-nr",
		.data = &aio_nr,
		.maxlen = sizeof(aio_nr),
		.mode = 0444,
		.proc_handler = proc_doulongvec_minmax,
	},
	{
		.procname = "aio-max-nr",
		.data = &aio_max_nr,
		.maxlen = sizeof(aio_max_nr),
		.mode = 0644,
		.proc_handler = proc_doulongvec_minmax,
		.extra1 = &aio_zero,
		.extra2 = &aio_ulong_max,
	},
	{}
};

static int __init aio_setup(void)
{
	aio_mnt = kern_mount(&aio_fs);
	if (IS_ERR(aio_mnt))
		panic("Failed to create aio fs mount.");

	kiocb_cachep = kmem_cache_create("aio_kiocb", sizeof(struct aio_kiocb), 0,
					 SLAB_HWCACHE_ALIGN | SLAB_PANIC, nullptr);
	kioctx_cachep = kmem_cache_create("kioctx", sizeof(struct kioctx), 0,
					  SLAB_HWCACHE_ALIGN | SLAB_PANIC, nullptr);
	if (!register_sysctl("fs", aio_sysctls))
		pr_warn("aio: no sysctl files\n");
	return 0;
}
device_initcall(aio_setup);
