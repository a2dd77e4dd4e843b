// SPDX-License-Identifier: GPL-2.0
/*
 * The map_files directory of a process: one link per file-backed mapping,
 * named "start-end" in hexadecimal, leading to the mapped file. Listing
 * and following need ptrace read access; following also needs the
 * administration capability.
 */
#include <norva/capability.h>
#include <norva/dcache.h>
#include <norva/errno.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/hexdump.h>
#include <norva/libfs.h>
#include <norva/mm.h>
#include <norva/namei.h>
#include <norva/ptrace.h>
#include <norva/readdir.h>
#include <norva/rwsem.h>
#include <norva/sched/mm.h>
#include <norva/sched/task.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/stat.h>
#include <norva/string.h>
#include <norva/user_namespace.h>

#include "pid_entry.h"

struct map_files_info {
	unsigned long start;
	unsigned long end;
	fmode_t mode;
};

/* One hexadecimal number of a mapping name; a leading 0 only for "0" itself. */
static const char *parse_hex(const char *p, const char *end, unsigned long *out)
{
	unsigned long long v = 0;
	const char *start = p;

	if (p < end && *p == '0' && p + 1 < end && p[1] != '-')
		return nullptr;
	for (; p < end && *p != '-'; p++) {
		int d = hex_to_bin(*p);

		if (d < 0)
			return nullptr;
		v = v * 16 + (unsigned int)d;
		if (v > 0xffffffffULL)
			return nullptr;
	}
	if (p == start)
		return nullptr;
	*out = (unsigned long)v;
	return p;
}

static int dname_to_vma_addr(struct dentry *dentry, unsigned long *start, unsigned long *end)
{
	const char *str = (const char *)dentry->d_name.name;
	const char *stop = str + dentry->d_name.len, *p;

	p = parse_hex(str, stop, start);
	if (!p || p == stop || *p != '-')
		return -EINVAL;
	p = parse_hex(p + 1, stop, end);
	if (!p || p != stop)
		return -EINVAL;
	return 0;
}

static struct vm_area_struct *find_exact_vma(struct mm_struct *mm, unsigned long start,
					     unsigned long end)
{
	struct vm_area_struct *vma = find_vma(mm, start);

	if (vma && (vma->vm_start != start || vma->vm_end != end))
		vma = nullptr;
	return vma;
}

static struct file *vma_do_pr_or_file(struct vm_area_struct *vma)
{
	return vma->vm_prfile ? vma->vm_prfile : vma->vm_file;
}

static int map_files_d_revalidate(struct dentry *dentry, unsigned int flags)
{
	unsigned long vm_start, vm_end;
	bool exact_vma_exists = false;
	struct mm_struct *mm = nullptr;
	struct task_struct *task;
	struct inode *inode;
	int status = 0;

	if (flags & LK_RCU)
		return -ECHILD;
	inode = d_inode(dentry);
	task = get_proc_task(inode);
	if (!task)
		goto out_notask;
	mm = mm_access(task, PTRACE_MODE_READ_FSCREDS);
	if (IS_ERR_OR_NULL(mm))
		goto out;
	if (!dname_to_vma_addr(dentry, &vm_start, &vm_end)) {
		status = down_read_killable(&mm->mmap_sem);
		if (!status) {
			exact_vma_exists = !!find_exact_vma(mm, vm_start, vm_end);
			up_read(&mm->mmap_sem);
		}
	}
	mmput(mm);
	if (exact_vma_exists) {
		task_dump_owner(task, 0, &inode->i_uid, &inode->i_gid);
		status = 1;
	}
out:
	put_task_struct(task);
out_notask:
	return status;
}

static const struct dentry_operations tid_map_files_dentry_operations = {
	.d_revalidate = map_files_d_revalidate,
	.d_delete = pid_delete_dentry,
};

static int map_files_get_link(struct dentry *dentry, struct path *path)
{
	unsigned long vm_start, vm_end;
	struct vm_area_struct *vma;
	struct task_struct *task;
	struct mm_struct *mm;
	int rc;

	rc = -ENOENT;
	task = get_proc_task(d_inode(dentry));
	if (!task)
		goto out;
	mm = get_task_mm(task);
	put_task_struct(task);
	if (!mm)
		goto out;
	rc = dname_to_vma_addr(dentry, &vm_start, &vm_end);
	if (rc)
		goto out_mmput;
	rc = down_read_killable(&mm->mmap_sem);
	if (rc)
		goto out_mmput;
	rc = -ENOENT;
	vma = find_exact_vma(mm, vm_start, vm_end);
	if (vma && vma->vm_file) {
		*path = vma_do_pr_or_file(vma)->f_path;
		path_get(path);
		rc = 0;
	}
	up_read(&mm->mmap_sem);
out_mmput:
	mmput(mm);
out:
	return rc;
}

/* Following a mapping link names a file the process may no longer open: administrators only. */
static const char *proc_map_files_get_link(struct dentry *dentry, struct inode *inode,
					   struct delayed_call *done)
{
	if (!capable(CAP_SYS_ADMIN))
		return (const char *)ERR_PTR(-EPERM);
	return proc_pid_link_inode_operations.get_link(dentry, inode, done);
}

static int proc_map_files_readlink(struct dentry *dentry, char __user *buffer, int buflen)
{
	if (!capable(CAP_SYS_ADMIN))
		return -EPERM;
	return proc_pid_link_inode_operations.readlink(dentry, buffer, buflen);
}

static const struct inode_operations proc_map_files_link_inode_operations = {
	.get_link = proc_map_files_get_link,
	.readlink = proc_map_files_readlink,
	.setattr = proc_setattr,
};

static struct dentry *proc_map_files_instantiate(struct dentry *dentry, struct task_struct *task,
						 const void *ptr)
{
	fmode_t mode = (fmode_t)(unsigned long)ptr;
	struct proc_inode *ei;
	struct inode *inode;

	inode = proc_pid_make_inode(dentry->d_sb, task,
				    S_IFLNK | ((mode & FM_READ) ? S_IRUSR : 0) |
					    ((mode & FM_WRITE) ? S_IWUSR : 0));
	if (!inode)
		return (struct dentry *)ERR_PTR(-ENOENT);
	ei = PROC_I(inode);
	ei->op.proc_get_link = map_files_get_link;
	inode->i_op = &proc_map_files_link_inode_operations;
	inode->i_size = 64;
	d_set_d_op(dentry, &tid_map_files_dentry_operations);
	return d_splice_alias(inode, dentry);
}

static struct dentry *proc_map_files_lookup(struct inode *dir, struct dentry *dentry,
					    unsigned int flags)
{
	unsigned long vm_start, vm_end;
	struct vm_area_struct *vma;
	struct task_struct *task;
	struct dentry *result;
	struct mm_struct *mm;

	result = (struct dentry *)ERR_PTR(-ENOENT);
	task = get_proc_task(dir);
	if (!task)
		goto out;
	result = (struct dentry *)ERR_PTR(-EACCES);
	if (!ptrace_may_access(task, PTRACE_MODE_READ_FSCREDS))
		goto out_put_task;
	result = (struct dentry *)ERR_PTR(-ENOENT);
	if (dname_to_vma_addr(dentry, &vm_start, &vm_end))
		goto out_put_task;
	mm = get_task_mm(task);
	if (!mm)
		goto out_put_task;
	result = (struct dentry *)ERR_PTR(-EINTR);
	if (down_read_killable(&mm->mmap_sem))
		goto out_put_mm;
	result = (struct dentry *)ERR_PTR(-ENOENT);
	vma = find_exact_vma(mm, vm_start, vm_end);
	if (vma && vma->vm_file)
		result = proc_map_files_instantiate(dentry, task,
						    (void *)(unsigned long)vma->vm_file->f_mode);
	up_read(&mm->mmap_sem);
out_put_mm:
	mmput(mm);
out_put_task:
	put_task_struct(task);
out:
	return result;
}

static int proc_map_files_readdir(struct file *file, struct dir_context *ctx)
{
	struct vm_area_struct *vma;
	struct task_struct *task;
	struct mm_struct *mm;
	struct map_files_info *p = nullptr;
	unsigned long nr_files = 0, pos, i;
	int ret;

	ret = -ENOENT;
	task = get_proc_task(file_inode(file));
	if (!task)
		goto out;
	ret = -EACCES;
	if (!ptrace_may_access(task, PTRACE_MODE_READ_FSCREDS))
		goto out_put_task;
	ret = 0;
	if (!dir_emit_dots(file, ctx))
		goto out_put_task;
	mm = get_task_mm(task);
	if (!mm)
		goto out_put_task;
	ret = down_read_killable(&mm->mmap_sem);
	if (ret) {
		mmput(mm);
		goto out_put_task;
	}
	/* Collected under the lock, emitted after it: emitting may fault and take it again. */
	for (vma = mm->mmap, pos = 2; vma; vma = vma->vm_next) {
		if (vma->vm_file && ++pos > (unsigned long)ctx->pos)
			nr_files++;
	}
	if (nr_files) {
		p = (struct map_files_info *)kmalloc_array(nr_files, sizeof(*p), GFP_KERNEL);
		if (!p) {
			ret = -ENOMEM;
			up_read(&mm->mmap_sem);
			mmput(mm);
			goto out_put_task;
		}
		i = 0;
		for (vma = mm->mmap, pos = 2; vma; vma = vma->vm_next) {
			if (!vma->vm_file || ++pos <= (unsigned long)ctx->pos)
				continue;
			p[i].start = vma->vm_start;
			p[i].end = vma->vm_end;
			p[i].mode = vma->vm_file->f_mode;
			i++;
		}
	}
	up_read(&mm->mmap_sem);
	mmput(mm);
	for (i = 0; i < nr_files; i++) {
		char buf[4 * sizeof(long) + 2];
		unsigned int len;

		len = (unsigned int)snprintf(buf, sizeof(buf), "%lx-%lx", p[i].start, p[i].end);
		if (!proc_fill_cache(file, ctx, buf, len, proc_map_files_instantiate, task,
				     (void *)(unsigned long)p[i].mode))
			break;
		ctx->pos++;
	}
	kfree(p);
out_put_task:
	put_task_struct(task);
out:
	return ret;
}

const struct inode_operations proc_map_files_inode_operations = {
	.lookup = proc_map_files_lookup,
	.permission = proc_fd_permission,
	.setattr = proc_setattr,
};

const struct file_operations proc_map_files_operations = {
	.llseek = generic_file_llseek,
	.read = generic_read_dir,
	.iterate_shared = proc_map_files_readdir,
};
