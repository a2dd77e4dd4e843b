// SPDX-License-Identifier: GPL-2.0
/*
 * prctl: per-task and per-process attributes (parent-death signal,
 * dumpability, name, timer slack, memory-error kill policy, subreaper,
 * no-new-privileges, huge-page opt-out) and the layout description of the
 * address space that checkpoint/restore tools set. The security modules
 * see every option first; -ENOSYS from all of them leaves it to this file.
 */
#include <norva/binfmts.h>
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/namei.h>
#include <norva/path.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/perf_event.h>
#include <norva/pid.h>
#include <norva/pid_namespace.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/sched/mm.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/seccomp.h>
#include <norva/security.h>
#include <norva/string.h>
#include <norva/sys.h>
#include <norva/uaccess.h>
#include <uapi/norva/prctl.h>
#include <uapi/norva/resource.h>

extern "C" {

/* Task flags of the memory-error kill policy: a policy of its own, and kill early. */
#define PF_MCE_PROCESS 0x00000080
#define PF_MCE_EARLY 0x08000000

/* The dumpable mode in the low two bits of mm->flags. */
#define MMF_DUMPABLE_MASK 3UL

static int put_user_int(int __user *dst, int value)
{
	return copy_to_user(dst, &value, sizeof(value)) ? -EFAULT : 0;
}

/* Marks the descendants' groups as having a subreaper, stopping at a marked group or a namespace's init. */
static int propagate_has_child_subreaper(struct task_struct *p, void *data)
{
	if (p->signal->has_child_subreaper || is_child_reaper(p->thread_pid))
		return 0;
	p->signal->has_child_subreaper = 1;
	return 1;
}

static int prctl_mce_kill(unsigned long arg2, unsigned long arg3, unsigned long arg4, unsigned long arg5)
{
	if (arg4 | arg5)
		return -EINVAL;
	switch (arg2) {
	case 0:
		if (arg3 != 0)
			return -EINVAL;
		current->flags &= ~PF_MCE_PROCESS;
		return 0;
	case 1:
		current->flags |= PF_MCE_PROCESS;
		if (arg3 == 1)
			current->flags |= PF_MCE_EARLY;
		else if (arg3 == 0)
			current->flags &= ~PF_MCE_EARLY;
		else if (arg3 == 2)
			current->flags &= ~(PF_MCE_EARLY | PF_MCE_PROCESS);
		else
			return -EINVAL;
		return 0;
	default:
		return -EINVAL;
	}
}

/* The eleven layout fields of a prctl_mm_map: each must lie in user space above mmap_min_addr. */
static int validate_prctl_map(const struct prctl_mm_map *map)
{
	const __u64 *addrs = &map->start_code;
	unsigned long rlim;

	for (int i = 0; i < 11; i++)
		if ((unsigned long)addrs[i] >= TASK_SIZE || (unsigned long)addrs[i] < mmap_min_addr)
			return -EINVAL;
	if ((unsigned long)map->start_code >= (unsigned long)map->end_code ||
	    (unsigned long)map->start_data > (unsigned long)map->end_data ||
	    (unsigned long)map->start_brk > (unsigned long)map->brk ||
	    (unsigned long)map->arg_start > (unsigned long)map->arg_end ||
	    (unsigned long)map->env_start > (unsigned long)map->env_end)
		return -EINVAL;
	rlim = rlimit(RLIMIT_DATA);
	if (rlim != RLIM_INFINITY &&
	    ((unsigned long)map->brk - (unsigned long)map->start_brk) +
			    ((unsigned long)map->end_data - (unsigned long)map->start_data) >
		    rlim)
		return -EINVAL;
	if (map->auxv_size && (!map->auxv || map->auxv_size > sizeof(current->mm->saved_auxv)))
		return -EINVAL;
	if (map->exe_fd != 0xFFFFFFFFu && !ns_capable(current_user_ns(), CAP_SYS_ADMIN))
		return -EINVAL;
	return 0;
}

static void mm_to_map(const struct mm_struct *mm, struct prctl_mm_map *map)
{
	memset(map, 0, sizeof(*map));
	map->start_code = mm->start_code;
	map->end_code = mm->end_code;
	map->start_data = mm->start_data;
	map->end_data = mm->end_data;
	map->start_brk = mm->start_brk;
	map->brk = mm->brk;
	map->start_stack = mm->start_stack;
	map->arg_start = mm->arg_start;
	map->arg_end = mm->arg_end;
	map->env_start = mm->env_start;
	map->env_end = mm->env_end;
	map->exe_fd = 0xFFFFFFFFu;
}

static void map_to_mm(const struct prctl_mm_map *map, struct mm_struct *mm)
{
	mm->start_code = (unsigned long)map->start_code;
	mm->end_code = (unsigned long)map->end_code;
	mm->start_data = (unsigned long)map->start_data;
	mm->end_data = (unsigned long)map->end_data;
	mm->start_brk = (unsigned long)map->start_brk;
	mm->brk = (unsigned long)map->brk;
	mm->start_stack = (unsigned long)map->start_stack;
	mm->arg_start = (unsigned long)map->arg_start;
	mm->arg_end = (unsigned long)map->arg_end;
	mm->env_start = (unsigned long)map->env_start;
	mm->env_end = (unsigned long)map->env_end;
}

/*
 * A whole auxiliary vector from len bytes of user memory: the rest zero and
 * the last pair the terminator, so a shorter vector leaves nothing of the
 * one it replaces.
 */
static int read_auxv(unsigned long auxv[42], const void __user *addr, unsigned long len)
{
	memset(auxv, 0, 42 * sizeof(unsigned long));
	if (len && copy_from_user(auxv, addr, len))
		return -EFAULT;
	auxv[40] = auxv[41] = 0;
	return 0;
}

/* The whole vector is stored, not only len bytes: a stale tail would stay visible in the proc files and core dumps. */
static int prctl_set_auxv(struct mm_struct *mm, unsigned long addr, unsigned long len)
{
	unsigned long user_auxv[42];
	int error;

	if (len > sizeof(user_auxv))
		return -EINVAL;
	error = read_auxv(user_auxv, (const void __user *)addr, len);
	if (error)
		return error;
	task_lock(current);
	memcpy(mm->saved_auxv, user_auxv, sizeof(user_auxv));
	task_unlock(current);
	return 0;
}

/*
 * The executable the address space names (its proc link): a regular file
 * on an executable mount that the caller may execute, and only while the
 * old one is no longer mapped.
 */
static int prctl_set_mm_exe_file(struct mm_struct *mm, unsigned int fd)
{
	struct fd exe = fdget(fd);
	struct file *old_exe;
	struct inode *inode;
	int err;

	if (!exe.file)
		return -EBADF;
	inode = file_inode(exe.file);
	err = -EACCES;
	if (!S_ISREG(inode->i_mode) || path_noexec(&exe.file->f_path))
		goto exit;
	err = inode_permission(inode, MASK_EXEC);
	if (err)
		goto exit;

	old_exe = get_mm_exe_file(mm);
	if (old_exe) {
		down_read(&mm->mmap_sem);
		for (struct vm_area_struct *vma = mm->mmap; vma; vma = vma->vm_next)
			if (vma->vm_file && path_equal(&vma->vm_file->f_path, &old_exe->f_path)) {
				err = -EBUSY;
				break;
			}
		up_read(&mm->mmap_sem);
		fput(old_exe);
		if (err)
			goto exit;
	}
	get_file(exe.file);
	old_exe = __atomic_exchange_n(&mm->exe_file, exe.file, __ATOMIC_SEQ_CST);
	if (old_exe)
		fput(old_exe);
exit:
	fdput(exe);
	return err;
}

static int prctl_set_mm_map(int opt, unsigned long addr, unsigned long data_size)
{
	struct mm_struct *mm = current->mm;
	struct prctl_mm_map prctl_map;
	unsigned long user_auxv[42];
	int error;

	if (opt == PRCTL_MM_MAP_SIZE) {
		unsigned int size = sizeof(prctl_map);

		return copy_to_user((void __user *)addr, &size, sizeof(size)) ? -EFAULT : 0;
	}
	if (data_size != sizeof(prctl_map))
		return -EINVAL;
	if (copy_from_user(&prctl_map, (const void __user *)addr, sizeof(prctl_map)))
		return -EFAULT;
	error = validate_prctl_map(&prctl_map);
	if (error)
		return error;
	if (prctl_map.auxv_size) {
		error = read_auxv(user_auxv, (const void __user *)(unsigned long)prctl_map.auxv, prctl_map.auxv_size);
		if (error)
			return error;
	}
	if (prctl_map.exe_fd != 0xFFFFFFFFu) {
		error = prctl_set_mm_exe_file(mm, prctl_map.exe_fd);
		if (error)
			return error;
	}

	/* mmap_sem written: readers of the layout see the whole record or none of it. */
	down_write(&mm->mmap_sem);
	map_to_mm(&prctl_map, mm);
	if (prctl_map.auxv_size)
		memcpy(mm->saved_auxv, user_auxv, sizeof(user_auxv));
	up_write(&mm->mmap_sem);
	return 0;
}

static int prctl_set_mm(int opt, unsigned long addr, unsigned long arg4, unsigned long arg5)
{
	struct mm_struct *mm = current->mm;
	struct prctl_mm_map prctl_map;
	struct vm_area_struct *vma;
	int error;

	if (arg5 || (arg4 && opt != PRCTL_MM_AUXV && opt != PRCTL_MM_MAP && opt != PRCTL_MM_MAP_SIZE))
		return -EINVAL;
	if (!mm)
		return -EINVAL;
	if (opt == PRCTL_MM_MAP || opt == PRCTL_MM_MAP_SIZE)
		return prctl_set_mm_map(opt, addr, arg4);
	if (!capable(CAP_SYS_RESOURCE))
		return -EPERM;
	if (opt == PRCTL_MM_EXE_FILE)
		return prctl_set_mm_exe_file(mm, (unsigned int)addr);
	if (opt == PRCTL_MM_AUXV)
		return prctl_set_auxv(mm, addr, arg4);
	if (addr >= TASK_SIZE || addr < mmap_min_addr)
		return -EINVAL;

	error = -EINVAL;
	down_write(&mm->mmap_sem);
	vma = find_vma(mm, addr);
	mm_to_map(mm, &prctl_map);
	switch (opt) {
	case PRCTL_MM_START_CODE:
		prctl_map.start_code = addr;
		break;
	case PRCTL_MM_END_CODE:
		prctl_map.end_code = addr;
		break;
	case PRCTL_MM_START_DATA:
		prctl_map.start_data = addr;
		break;
	case PRCTL_MM_END_DATA:
		prctl_map.end_data = addr;
		break;
	case PRCTL_MM_START_STACK:
		prctl_map.start_stack = addr;
		break;
	case PRCTL_MM_START_BRK:
		prctl_map.start_brk = addr;
		break;
	case PRCTL_MM_BRK:
		prctl_map.brk = addr;
		break;
	case PRCTL_MM_ARG_START:
		prctl_map.arg_start = addr;
		break;
	case PRCTL_MM_ARG_END:
		prctl_map.arg_end = addr;
		break;
	case PRCTL_MM_ENV_START:
		prctl_map.env_start = addr;
		break;
	case PRCTL_MM_ENV_END:
		prctl_map.env_end = addr;
		break;
	default:
		goto out;
	}
	error = validate_prctl_map(&prctl_map);
	if (error)
		goto out;
	switch (opt) {
	case PRCTL_MM_START_STACK:
	case PRCTL_MM_ARG_START:
	case PRCTL_MM_ARG_END:
	case PRCTL_MM_ENV_START:
	case PRCTL_MM_ENV_END:
		if (!vma) {
			error = -EFAULT;
			goto out;
		}
	}
	map_to_mm(&prctl_map, mm);
	error = 0;
out:
	up_write(&mm->mmap_sem);
	return error;
}

long sys_prctl(int option, unsigned long arg2, unsigned long arg3, unsigned long arg4, unsigned long arg5)
{
	struct task_struct *me = current;
	char comm[TASK_COMM_LEN];
	long error;

	error = security_task_prctl(option, arg2, arg3, arg4, arg5);
	if (error != -ENOSYS)
		return error;

	error = 0;
	switch (option) {
	case PRCTL_SET_PDEATHSIG:
		if (arg2 > 64)
			return -EINVAL;
		me->pdeath_signal = (int)arg2;
		break;
	case PRCTL_GET_PDEATHSIG:
		error = put_user_int((int __user *)arg2, me->pdeath_signal);
		break;
	case PRCTL_GET_DUMPABLE:
		error = me->mm ? (long)(me->mm->flags & MMF_DUMPABLE_MASK) : 0;
		break;
	case PRCTL_SET_DUMPABLE:
		if (arg2 != 0 && arg2 != 1)
			return -EINVAL;
		set_dumpable(me->mm, (int)arg2);
		break;
	case PRCTL_GET_TIMING:
		error = 0; /* statistical timing */
		break;
	case PRCTL_SET_TIMING:
		if (arg2 != 0)
			error = -EINVAL;
		break;
	case PRCTL_SET_NAME: {
		long len;

		memset(comm, 0, sizeof(comm));
		len = strncpy_from_user(comm, (const char __user *)arg2, sizeof(comm) - 1);
		if (len < 0)
			return -EFAULT;
		comm[sizeof(comm) - 1] = 0;
		__set_task_comm(me, comm, false);
		break;
	}
	case PRCTL_GET_NAME:
		__get_task_comm(comm, sizeof(comm), me);
		if (copy_to_user((void __user *)arg2, comm, sizeof(comm)))
			return -EFAULT;
		break;
	case PRCTL_GET_SECCOMP:
		error = prctl_get_seccomp();
		break;
	case PRCTL_SET_SECCOMP:
		error = prctl_set_seccomp(arg2, (char __user *)arg3);
		break;
	case PRCTL_SET_TIMERSLACK:
		me->timer_slack_ns = arg2 ? arg2 : me->default_timer_slack_ns;
		break;
	case PRCTL_GET_TIMERSLACK:
		error = me->timer_slack_ns > 0xFFFFFFFFULL ? (long)0xFFFFFFFFUL : (long)me->timer_slack_ns;
		break;
	case PRCTL_TASK_PERF_EVENTS_DISABLE:
		error = perf_event_task_disable();
		break;
	case PRCTL_TASK_PERF_EVENTS_ENABLE:
		error = perf_event_task_enable();
		break;
	case PRCTL_MCE_KILL:
		error = prctl_mce_kill(arg2, arg3, arg4, arg5);
		break;
	case PRCTL_MCE_KILL_GET:
		if (arg2 | arg3 | arg4 | arg5)
			return -EINVAL;
		if (me->flags & PF_MCE_PROCESS)
			error = (me->flags & PF_MCE_EARLY) ? 1 : 0;
		else
			error = 2;
		break;
	case PRCTL_SET_MM:
		error = prctl_set_mm((int)arg2, arg3, arg4, arg5);
		break;
	case PRCTL_SET_CHILD_SUBREAPER:
		me->signal->is_child_subreaper = !!arg2;
		if (arg2)
			walk_process_tree(me, propagate_has_child_subreaper, nullptr);
		break;
	case PRCTL_GET_CHILD_SUBREAPER:
		error = put_user_int((int __user *)arg2, me->signal->is_child_subreaper);
		break;
	case PRCTL_SET_NO_NEW_PRIVS:
		if (arg2 != 1 || arg3 || arg4 || arg5)
			return -EINVAL;
		task_set_no_new_privs(me);
		break;
	case PRCTL_GET_NO_NEW_PRIVS:
		if (arg2 || arg3 || arg4 || arg5)
			return -EINVAL;
		return task_no_new_privs(me) ? 1 : 0;
	case PRCTL_GET_TID_ADDRESS: {
		unsigned long tid = (unsigned long)me->clear_child_tid;

		error = copy_to_user((void __user *)arg2, &tid, sizeof(tid)) ? -EFAULT : 0;
		break;
	}
	case PRCTL_SET_THP_DISABLE:
		if (arg3 || arg4 || arg5)
			return -EINVAL;
		if (!me->mm)
			return -EINVAL;
		if (down_write_killable(&me->mm->mmap_sem))
			return -EINTR;
		if (arg2)
			me->mm->flags |= 1UL << MMF_DISABLE_THP;
		else
			me->mm->flags &= ~(1UL << MMF_DISABLE_THP);
		up_write(&me->mm->mmap_sem);
		break;
	case PRCTL_GET_THP_DISABLE:
		if (arg2 || arg3 || arg4 || arg5)
			return -EINVAL;
		error = me->mm ? (long)((me->mm->flags >> MMF_DISABLE_THP) & 1) : 0;
		break;
	case PRCTL_GET_SPECULATION_CTRL:
		if (arg3 || arg4 || arg5)
			return -EINVAL;
		error = -EINVAL; /* no speculation controls on this processor */
		break;
	case PRCTL_SET_SPECULATION_CTRL:
		if (arg4 || arg5)
			return -EINVAL;
		error = -EINVAL;
		break;
	default:
		error = -EINVAL;
		break;
	}
	return error;
}

} /* extern "C" */
