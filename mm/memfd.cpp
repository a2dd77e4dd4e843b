// SPDX-License-Identifier: GPL-2.0
/*
 * Memory file descriptors: anonymous shared-memory (or huge-page) files
 * made by memfd_create, and the seals that can be added to them. The file
 * systems enforce the seals on writes, mappings and size changes; here
 * they are added and read, and adding the write seal waits until no page
 * of the file is pinned by a transient reference any more.
 *
 * Pages join the LRU lists directly (there are no per-CPU page vectors),
 * so no page is pinned by a vector that a drain would empty. No transparent
 * huge pages exist, so every cached page holds one cache reference.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fcntl.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/hugetlb.h>
#include <norva/memfd.h>
#include <norva/mm.h>
#include <norva/namei.h>
#include <norva/pagemap.h>
#include <norva/radix-tree.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/shmem_fs.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/uaccess.h>

/* Pages found pinned while the write seal is added carry this tag. */
#define MEMFD_TAG_PINNED PCTAG_TOWRITE
/* Scans 0 to 4 of the wait for pins; the last gives up. */
#define LAST_SCAN 4

#define MFD_NAME_PREFIX "memfd:"
#define MFD_NAME_PREFIX_LEN (sizeof(MFD_NAME_PREFIX) - 1)
#define MFD_NAME_MAX_LEN (NAME_MAX - MFD_NAME_PREFIX_LEN)

#define MFD_ALL_FLAGS (MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_HUGETLB)
#define F_ALL_SEALS (F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE)

/* A page referenced beyond its cache reference and its mappings. */
static bool page_pinned(struct page *page)
{
	return page_count(page) - page_mapcount(page) != 1;
}

/* Tags every pinned page of the mapping, dropping the lock every 1,024 entries. */
static void memfd_tag_pins(struct address_space *mapping)
{
	struct radix_tree_iter iter;
	void __rcu **slot;
	pgoff_t start = 0;
	unsigned int seen = 0;

	spin_lock_irq(&mapping->i_pages.xa_lock);
	radix_tree_for_each_slot(slot, &mapping->i_pages, &iter, start) {
		struct page *page = (struct page *)radix_tree_deref_slot_protected(
			slot, &mapping->i_pages.xa_lock);

		if (page && !radix_tree_exception(page) && page_pinned(page))
			radix_tree_iter_tag_set(&mapping->i_pages, &iter, MEMFD_TAG_PINNED);
		if (++seen % 1024)
			continue;
		slot = radix_tree_iter_resume(slot, &iter);
		spin_unlock_irq(&mapping->i_pages.xa_lock);
		cond_resched();
		spin_lock_irq(&mapping->i_pages.xa_lock);
	}
	spin_unlock_irq(&mapping->i_pages.xa_lock);
}

/*
 * Waits up to about 150 ms for the tagged pages to lose their pins: 0 when
 * none is pinned any more, else -EBUSY (every tag is cleared either way).
 */
static int memfd_wait_for_pins(struct address_space *mapping)
{
	struct radix_tree_iter iter;
	void __rcu **slot;
	int error = 0, scan;

	memfd_tag_pins(mapping);
	for (scan = 0; scan <= LAST_SCAN; scan++) {
		if (!radix_tree_tagged(&mapping->i_pages, MEMFD_TAG_PINNED))
			break;
		/* 2, 5, 10 and 20 jiffies; a fatal signal makes this scan the last. */
		if (scan && schedule_timeout_killable((250L << scan) / 200))
			scan = LAST_SCAN;
		error = 0;
		rcu_read_lock();
		radix_tree_for_each_tagged(slot, &mapping->i_pages, &iter, 0, MEMFD_TAG_PINNED) {
			struct page *page = (struct page *)radix_tree_deref_slot(slot);
			bool clear = true;

			if (radix_tree_deref_retry(page)) {
				slot = radix_tree_iter_retry(&iter);
				continue;
			}
			if (page && !radix_tree_exception(page) && page_pinned(page)) {
				/* The last scan gives up on it. */
				if (scan == LAST_SCAN)
					error = -EBUSY;
				else
					clear = false;
			}
			if (clear) {
				spin_lock_irq(&mapping->i_pages.xa_lock);
				radix_tree_tag_clear(&mapping->i_pages, iter.index, MEMFD_TAG_PINNED);
				spin_unlock_irq(&mapping->i_pages.xa_lock);
			}
			if (need_resched()) {
				slot = radix_tree_iter_resume(slot, &iter);
				rcu_read_unlock();
				cond_resched();
				rcu_read_lock();
			}
		}
		rcu_read_unlock();
		if (!error && !radix_tree_tagged(&mapping->i_pages, MEMFD_TAG_PINNED))
			break;
		error = -EBUSY;
	}
	return error;
}

/* Takes the writable-mapping count from 0 or below one further down; -EBUSY if positive. */
static int mapping_deny_writable(struct address_space *mapping)
{
	return atomic_dec_unless_positive(&mapping->i_mmap_writable) ? 0 : -EBUSY;
}

static void mapping_allow_writable(struct address_space *mapping)
{
	atomic_inc(&mapping->i_mmap_writable);
}

static int memfd_add_seals(struct file *file, unsigned int seals)
{
	struct inode *inode = file_inode(file);
	unsigned int *file_seals;
	int error;

	if (!(file->f_mode & FM_WRITE))
		return -EPERM;
	if (seals & ~(unsigned int)F_ALL_SEALS)
		return -EINVAL;

	inode_lock(inode);
	file_seals = memfd_file_seals_ptr(file);
	if (!file_seals) {
		error = -EINVAL;
		goto unlock;
	}
	if (*file_seals & F_SEAL_SEAL) {
		error = -EPERM;
		goto unlock;
	}
	if ((seals & F_SEAL_WRITE) && !(*file_seals & F_SEAL_WRITE)) {
		error = mapping_deny_writable(file->f_mapping);
		if (error)
			goto unlock;
		error = memfd_wait_for_pins(file->f_mapping);
		if (error) {
			mapping_allow_writable(file->f_mapping);
			goto unlock;
		}
	}
	*file_seals |= seals;
	error = 0;
unlock:
	inode_unlock(inode);
	return error;
}

extern "C" {

unsigned int *memfd_file_seals_ptr(struct file *file)
{
	if (file->f_mapping && shmem_mapping(file->f_mapping))
		return &SHMEM_I(file_inode(file))->seals;
	/* No System V shared memory exists, so huge-page files are hugetlbfs's alone. */
	if (is_file_hugepages(file))
		return &HUGETLBFS_I(file_inode(file))->seals;
	return NULL;
}

long memfd_fcntl(struct file *file, unsigned int cmd, unsigned long arg)
{
	unsigned int *seals;

	switch (cmd) {
	case F_ADD_SEALS:
		if (arg > UINT_MAX)
			return -EINVAL;
		return memfd_add_seals(file, (unsigned int)arg);
	case F_GET_SEALS:
		seals = memfd_file_seals_ptr(file);
		return seals ? (long)*seals : -EINVAL;
	default:
		return -EINVAL;
	}
}

long sys_memfd_create(const char __user *uname, unsigned int flags)
{
	struct user_struct *user = NULL;
	unsigned int *file_seals;
	struct file *file;
	long len;
	char *name;
	int fd, error;

	if (!(flags & MFD_HUGETLB)) {
		if (flags & ~(unsigned int)MFD_ALL_FLAGS)
			return -EINVAL;
	} else if (flags & ~(unsigned int)(MFD_ALL_FLAGS | (MFD_HUGE_MASK << MFD_HUGE_SHIFT))) {
		return -EINVAL;
	}

	/* The measured length includes the terminating zero. */
	len = strnlen_user(uname, MFD_NAME_MAX_LEN + 1);
	if (len <= 0)
		return -EFAULT;
	if (len > (long)MFD_NAME_MAX_LEN + 1)
		return -EINVAL;

	name = (char *)kmalloc(len + MFD_NAME_PREFIX_LEN, GFP_KERNEL);
	if (!name)
		return -ENOMEM;
	strcpy(name, MFD_NAME_PREFIX);
	if (copy_from_user(&name[MFD_NAME_PREFIX_LEN], uname, len)) {
		error = -EFAULT;
		goto err_name;
	}
	/* The name changed after it was measured. */
	if (name[len + MFD_NAME_PREFIX_LEN - 1]) {
		error = -EFAULT;
		goto err_name;
	}

	fd = get_unused_fd_flags((flags & MFD_CLOEXEC) ? O_CLOEXEC : 0);
	if (fd < 0) {
		error = fd;
		goto err_name;
	}

	if (flags & MFD_HUGETLB)
		file = hugetlb_file_setup(name, 0, VM_NORESERVE, &user, HUGETLB_ANONHUGE_INODE,
					  (int)((flags >> MFD_HUGE_SHIFT) & MFD_HUGE_MASK));
	else
		file = shmem_file_setup(name, 0, VM_NORESERVE);
	if (IS_ERR(file)) {
		error = (int)PTR_ERR(file);
		goto err_fd;
	}
	file->f_mode |= FM_LSEEK | FM_PREAD | FM_PWRITE;
	file->f_flags |= O_LARGEFILE;

	if (flags & MFD_ALLOW_SEALING) {
		file_seals = memfd_file_seals_ptr(file);
		*file_seals &= ~(unsigned int)F_SEAL_SEAL;
	}

	fd_install((unsigned int)fd, file);
	kfree(name);
	return fd;

err_fd:
	put_unused_fd((unsigned int)fd);
err_name:
	kfree(name);
	return error;
}

} /* extern "C" */
