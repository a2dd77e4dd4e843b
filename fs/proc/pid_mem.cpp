// SPDX-License-Identifier: GPL-2.0
/*
 * Files that read or write another process's user memory: cmdline,
 * environ, auxv, mem, and its core-dump filter. Memory is reached through
 * remote access, one bounce page at a time; never by mapping it. The
 * argument and environment bounds are read under mmap_sem, which their
 * writers hold.
 */
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/libfs.h>
#include <norva/sprintf.h>
#include <norva/gfp.h>
#include <norva/kstrtox.h>
#include <norva/mm.h>
#include <norva/ptrace.h>
#include <norva/sched/mm.h>
#include <norva/sched/task.h>
#include <norva/slab.h>
#include <norva/rwsem.h>
#include <norva/uaccess.h>

#include "pid_entry.h"

/* Bits 2..10 of the descriptor's flag word hold the nine core-dump filter bits. */
#define MMF_DUMP_FILTER_SHIFT 2
#define MMF_DUMP_FILTER_BITS 9
#define MMF_DUMP_FILTER_MASK (((1UL << MMF_DUMP_FILTER_BITS) - 1) << MMF_DUMP_FILTER_SHIFT)

extern "C" struct mm_struct *proc_mem_open(struct inode *inode, unsigned int mode)
{
	struct task_struct *task = get_proc_task(inode);
	struct mm_struct *mm = (struct mm_struct *)ERR_PTR(-ESRCH);

	if (task) {
		mm = mm_access(task, mode | PTRACE_MODE_FSCREDS);
		put_task_struct(task);
		if (!IS_ERR_OR_NULL(mm)) {
			/* Keep the structure, not the address space. */
			mmgrab(mm);
			mmput(mm);
		}
	}
	return mm;
}

static int __mem_open(struct inode *inode, struct file *file, unsigned int mode)
{
	struct mm_struct *mm = proc_mem_open(inode, mode);

	if (IS_ERR(mm))
		return PTR_ERR(mm);
	file->private_data = mm;
	return 0;
}

static int mem_open(struct inode *inode, struct file *file)
{
	int ret = __mem_open(inode, file, PTRACE_MODE_ATTACH);

	/* Positions are addresses. */
	file->f_mode |= FM_UNSIGNED_OFFSET;
	return ret;
}

extern "C" int mem_release(struct inode *inode, struct file *file)
{
	struct mm_struct *mm = (struct mm_struct *)file->private_data;

	if (mm)
		mmdrop(mm);
	return 0;
}

static ssize_t mem_rw(struct file *file, char __user *buf, size_t count, loff_t *ppos, int write)
{
	struct mm_struct *mm = (struct mm_struct *)file->private_data;
	unsigned long addr = (unsigned long)*ppos;
	ssize_t copied;
	char *page;
	unsigned int flags;

	if (!mm)
		return 0;
	page = (char *)__get_free_page(GFP_KERNEL);
	if (!page)
		return -ENOMEM;
	copied = 0;
	if (!mmget_not_zero(mm))
		goto free;
	flags = FOLL_FORCE | (write ? FOLL_WRITE : 0);
	while (count > 0) {
		int this_len = (int)min_t(size_t, count, PAGE_SIZE);

		if (write && copy_from_user(page, buf, (size_t)this_len)) {
			copied = -EFAULT;
			break;
		}
		this_len = access_remote_vm(mm, addr, page, this_len, flags);
		if (!this_len) {
			if (!copied)
				copied = -EIO;
			break;
		}
		if (!write && copy_to_user(buf, page, (size_t)this_len)) {
			copied = -EFAULT;
			break;
		}
		buf += this_len;
		addr += (unsigned long)this_len;
		copied += this_len;
		count -= (size_t)this_len;
	}
	*ppos = (loff_t)addr;
	mmput(mm);
free:
	free_page((unsigned long)page);
	return copied;
}

static ssize_t mem_read(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	return mem_rw(file, buf, count, ppos, 0);
}

static ssize_t mem_write(struct file *file, const char __user *buf, size_t count, loff_t *ppos)
{
	return mem_rw(file, (char __user *)buf, count, ppos, 1);
}

extern "C" loff_t mem_lseek(struct file *file, loff_t offset, int orig)
{
	switch (orig) {
	case 0:
		file->f_pos = offset;
		break;
	case 1:
		file->f_pos += offset;
		break;
	default:
		return -EINVAL;
	}
	return file->f_pos;
}

const struct file_operations proc_mem_operations = {
	.llseek = mem_lseek,
	.read = mem_read,
	.write = mem_write,
	.open = mem_open,
	.release = mem_release,
};

/* environ and auxv: the address space of a task the opener may inspect. */
static int mem_inspect_open(struct inode *inode, struct file *file)
{
	return __mem_open(inode, file, PTRACE_MODE_READ);
}

static ssize_t environ_read(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	struct mm_struct *mm = (struct mm_struct *)file->private_data;
	unsigned long src = (unsigned long)*ppos, env_start, env_end;
	ssize_t ret = 0;
	char *page;

	if (!mm || !mm->env_end)
		return 0;
	page = (char *)__get_free_page(GFP_KERNEL);
	if (!page)
		return -ENOMEM;
	if (!mmget_not_zero(mm))
		goto free;
	down_read(&mm->mmap_sem);
	env_start = mm->env_start;
	env_end = mm->env_end;
	up_read(&mm->mmap_sem);
	while (count > 0) {
		size_t this_len, max_len;
		int retval;

		if (src >= env_end - env_start)
			break;
		this_len = env_end - (env_start + src);
		max_len = min_t(size_t, PAGE_SIZE, count);
		this_len = min(max_len, this_len);
		retval = access_remote_vm(mm, env_start + src, page, (int)this_len, FOLL_ANON);
		if (retval <= 0) {
			ret = retval;
			break;
		}
		if (copy_to_user(buf, page, (size_t)retval)) {
			ret = -EFAULT;
			break;
		}
		ret += retval;
		src += (unsigned long)retval;
		buf += retval;
		count -= (size_t)retval;
	}
	*ppos = (loff_t)src;
	mmput(mm);
free:
	free_page((unsigned long)page);
	return ret;
}

const struct file_operations proc_environ_operations = {
	.llseek = generic_file_llseek,
	.read = environ_read,
	.open = mem_inspect_open,
	.release = mem_release,
};

static ssize_t auxv_read(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	struct mm_struct *mm = (struct mm_struct *)file->private_data;
	unsigned int nwords = 0;

	if (!mm)
		return 0;
	/* The vector with its terminating pair (type 0). */
	do {
		nwords += 2;
	} while (mm->saved_auxv[nwords - 2] != 0 && nwords < ARRAY_SIZE(mm->saved_auxv));
	return simple_read_from_buffer(buf, count, ppos, mm->saved_auxv,
				       nwords * sizeof(mm->saved_auxv[0]));
}

const struct file_operations proc_auxv_operations = {
	.llseek = generic_file_llseek,
	.read = auxv_read,
	.open = mem_inspect_open,
	.release = mem_release,
};

/* The argument area of a process that has overwritten its last byte: text to the first NUL. */
static ssize_t get_mm_proctitle(struct mm_struct *mm, char __user *buf, size_t count,
				unsigned long pos, unsigned long arg_start)
{
	char *page;
	int ret, got;

	if (pos >= PAGE_SIZE)
		return 0;
	page = (char *)__get_free_page(GFP_KERNEL);
	if (!page)
		return -ENOMEM;
	ret = 0;
	got = access_remote_vm(mm, arg_start, page, PAGE_SIZE, FOLL_ANON);
	if (got > 0) {
		int len = (int)strnlen(page, (size_t)got);

		/* The NUL counts when one was found. */
		if (len < got)
			len++;
		if ((unsigned long)len > pos) {
			len -= (int)pos;
			if ((size_t)len > count)
				len = (int)count;
			len -= (int)copy_to_user(buf, page + pos, (size_t)len);
			if (!len)
				len = -EFAULT;
			ret = len;
		}
	}
	free_page((unsigned long)page);
	return ret;
}

static ssize_t get_mm_cmdline(struct mm_struct *mm, char __user *buf, size_t count, loff_t *ppos)
{
	unsigned long arg_start, arg_end, env_start, env_end, len, pos;
	ssize_t len_done = 0;
	char *page;
	char c;

	if (!mm->env_end)
		return 0;
	down_read(&mm->mmap_sem);
	arg_start = mm->arg_start;
	arg_end = mm->arg_end;
	env_start = mm->env_start;
	env_end = mm->env_end;
	up_read(&mm->mmap_sem);
	if (arg_start >= arg_end)
		return 0;
	/* The title may run into the environment when it follows directly. */
	if (env_start != arg_end || env_end < env_start)
		env_start = env_end = arg_end;
	len = env_end - arg_start;
	pos = (unsigned long)*ppos;
	if (pos >= len)
		return 0;
	if (count > len - pos)
		count = len - pos;
	if (!count)
		return 0;
	if (access_remote_vm(mm, arg_end - 1, &c, 1, FOLL_ANON) == 1 && c)
		return get_mm_proctitle(mm, buf, count, pos, arg_start);
	if (pos >= arg_end - arg_start)
		return 0;
	if (count > arg_end - arg_start - pos)
		count = arg_end - arg_start - pos;
	page = (char *)__get_free_page(GFP_KERNEL);
	if (!page)
		return -ENOMEM;
	while (count) {
		size_t size = min_t(size_t, PAGE_SIZE, count);
		int got = access_remote_vm(mm, arg_start + pos, page, (int)size, FOLL_ANON);

		if (got <= 0)
			break;
		got -= (int)copy_to_user(buf, page, (size_t)got);
		if (unlikely(!got)) {
			if (!len_done)
				len_done = -EFAULT;
			break;
		}
		pos += (unsigned long)got;
		buf += got;
		len_done += got;
		count -= (size_t)got;
	}
	free_page((unsigned long)page);
	return len_done;
}

static ssize_t proc_pid_cmdline_read(struct file *file, char __user *buf, size_t count,
				     loff_t *pos)
{
	struct task_struct *tsk = get_proc_task(file_inode(file));
	struct mm_struct *mm;
	ssize_t ret;

	if (!tsk)
		return -ESRCH;
	mm = get_task_mm(tsk);
	put_task_struct(tsk);
	if (!mm)
		return 0;
	/* Only the low 32 bits of the position count. */
	*pos &= 0xffffffffLL;
	ret = get_mm_cmdline(mm, buf, count, pos);
	mmput(mm);
	if (ret > 0)
		*pos += ret;
	return ret;
}

const struct file_operations proc_pid_cmdline_ops = {
	.llseek = generic_file_llseek,
	.read = proc_pid_cmdline_read,
};

static ssize_t proc_coredump_filter_read(struct file *file, char __user *buf, size_t count,
					 loff_t *ppos)
{
	struct task_struct *task = get_proc_task(file_inode(file));
	struct mm_struct *mm;
	char buffer[16];
	size_t len;
	ssize_t ret = 0;

	if (!task)
		return -ESRCH;
	mm = get_task_mm(task);
	if (mm) {
		len = (size_t)snprintf(buffer, sizeof(buffer), "%08lx\n",
				       (mm->flags & MMF_DUMP_FILTER_MASK) >> MMF_DUMP_FILTER_SHIFT);
		mmput(mm);
		ret = simple_read_from_buffer(buf, count, ppos, buffer, len);
	}
	put_task_struct(task);
	return ret;
}

static ssize_t proc_coredump_filter_write(struct file *file, const char __user *buf, size_t count,
					  loff_t *ppos)
{
	struct task_struct *task;
	struct mm_struct *mm;
	unsigned int val;
	int ret;

	ret = kstrtouint_from_user(buf, count, 0, &val);
	if (ret < 0)
		return ret;
	task = get_proc_task(file_inode(file));
	if (!task)
		return -ESRCH;
	ret = -ESRCH;
	mm = get_task_mm(task);
	if (mm) {
		for (unsigned int i = 0; i < MMF_DUMP_FILTER_BITS; i++) {
			unsigned long bit = 1UL << (i + MMF_DUMP_FILTER_SHIFT);

			if (val & (1U << i))
				__atomic_fetch_or(&mm->flags, bit, __ATOMIC_SEQ_CST);
			else
				__atomic_fetch_and(&mm->flags, ~bit, __ATOMIC_SEQ_CST);
		}
		mmput(mm);
		ret = (int)count;
	}
	put_task_struct(task);
	return ret;
}

const struct file_operations proc_coredump_filter_operations = {
	.llseek = generic_file_llseek,
	.read = proc_coredump_filter_read,
	.write = proc_coredump_filter_write,
};
