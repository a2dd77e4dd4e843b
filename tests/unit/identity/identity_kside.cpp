// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel-side fixture of the identity tests: the boot task, which the
 * tests run as, with the credentials and the security framework started
 * (the capability module gives set*uid its capability fix-ups).
 */
#include <norva/binfmts.h>
#include <norva/bug.h>
#include <norva/capability.h>
#include <norva/errno.h>
#include <norva/file.h>
#include <norva/namei.h>
#include <norva/sched/mm.h>
#include <norva/mm.h>
#include <norva/mm_types.h>
#include <norva/rwsem.h>
#include <norva/init.h>
#include <norva/cred.h>
#include <norva/pid.h>
#include <norva/preempt.h>
#include <norva/rwlock.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/seccomp.h>
#include <norva/security.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/sys.h>
#include <uapi/norva/resource.h>
#include <uapi/norva/sysinfo.h>

#include "identity_view.h"

extern "C" {

struct task_struct *get_current(void)
{
	return &init_task;
}

/* The task here is never confined: prctl's secure-computing options report the disabled mode. */
long prctl_get_seccomp(void)
{
	return init_task.seccomp.mode;
}

long prctl_set_seccomp(unsigned long mode, char __user *filter)
{
	return -EINVAL;
}

/* The task has no address space here; the mode sits in the flags' low bits, as in the memory code. */
void set_dumpable(struct mm_struct *mm, int value)
{
	mm->flags = (mm->flags & ~3UL) | (unsigned long)value;
}

/* No program is executed here: no file has capabilities. */
int bprm_read_file_caps(struct norva_binprm *bprm, struct cpu_vfs_cap_data *caps)
{
	return -ENODATA;
}

void __set_task_comm(struct task_struct *tsk, const char *buf, bool exec)
{
	task_lock(tsk);
	strscpy(tsk->comm, buf, sizeof(tsk->comm));
	task_unlock(tsk);
}

char *__get_task_comm(char *buf, size_t buf_size, struct task_struct *tsk)
{
	task_lock(tsk);
	strncpy(buf, tsk->comm, buf_size);
	task_unlock(tsk);
	return buf;
}

/* The fixture task has no children: the walk visits nothing. */
int walk_process_tree(struct task_struct *top, int (*visitor)(struct task_struct *, void *), void *data)
{
	struct task_struct *child;

	list_for_each_entry(child, &top->children, sibling)
		visitor(child, data);
	return 0;
}

struct vm_area_struct *find_vma(struct mm_struct *mm, unsigned long addr)
{
	for (struct vm_area_struct *vma = mm->mmap; vma; vma = vma->vm_next)
		if (vma->vm_end > addr)
			return vma;
	return nullptr;
}

/* The fixture task has an empty descriptor table: no file is ever open here. */
unsigned long __fdget(unsigned int fd)
{
	return 0;
}

void fput(struct file *file)
{
	BUG();
}

struct file *get_mm_exe_file(struct mm_struct *mm)
{
	BUG();
	return nullptr;
}

int inode_permission(struct inode *inode, int mask)
{
	BUG();
	return 0;
}

bool path_noexec(const struct path *path)
{
	BUG();
	return true;
}

DEFINE_RWLOCK(tasklist_lock);

/* Bottom halves never run here: ending a disabled section only counts down. */
void __local_bh_enable_ip(unsigned long ip, unsigned int cnt)
{
	__preempt_count_sub((int)cnt);
}

/* The scheduler's nice value, without run queues: the one task is never queued here. */
int task_nice(const struct task_struct *p)
{
	return p->static_prio - DEFAULT_PRIO;
}

void set_user_nice(struct task_struct *p, long nice)
{
	p->static_prio = NICE_TO_PRIO(nice);
}

int can_nice(const struct task_struct *p, const int nice)
{
	return (unsigned long)(20 - nice) <= task_rlimit(p, RLIMIT_NICE) || capable(CAP_SYS_NICE);
}

/* One task, which never waits for a lock: nothing sleeps or is woken. */
int _cond_resched(void)
{
	return 0;
}

void schedule(void)
{
	BUG();
}

int wake_up_process(struct task_struct *tsk)
{
	BUG();
	return 0;
}

/* The subsystem-level start functions linked in (initcalls.ld gathers them). */
extern initcall_t __initcall4_start[], __initcall4_end[];

void iv_boot(void)
{
	static bool booted;

	if (!booted) {
		booted = true;
		init_task.thread_pid = &init_struct_pid;
		cred_init();
		security_init();
		for (initcall_t *fn = __initcall4_start; fn < __initcall4_end; fn++)
			(*fn)();
	}
}

void iv_become(const struct iv_ids *ids, int privileged)
{
	struct cred *n = prepare_creds();
	const struct cred *old_real = init_task.real_cred, *old = init_task.cred;

	n->uid = KUIDT_INIT(ids->uid);
	n->euid = KUIDT_INIT(ids->euid);
	n->suid = KUIDT_INIT(ids->suid);
	n->fsuid = KUIDT_INIT(ids->fsuid);
	n->gid = KGIDT_INIT(ids->gid);
	n->egid = KGIDT_INIT(ids->egid);
	n->sgid = KGIDT_INIT(ids->sgid);
	n->fsgid = KGIDT_INIT(ids->fsgid);
	n->cap_permitted = n->cap_effective = privileged ? CAP_FULL_SET : CAP_EMPTY_SET;
	/* Installed as is, without commit_creds's side effects. */
	init_task.real_cred = get_cred(n);
	init_task.cred = n;
	put_cred(old_real);
	put_cred(old);
	init_task.flags &= ~PF_NPROC_EXCEEDED;
}

void iv_ids_now(struct iv_ids *ids)
{
	const struct cred *c = init_task.cred;

	*ids = {__kuid_val(c->uid), __kuid_val(c->euid), __kuid_val(c->suid), __kuid_val(c->fsuid),
		__kgid_val(c->gid), __kgid_val(c->egid), __kgid_val(c->sgid), __kgid_val(c->fsgid)};
}

long iv_setuid(unsigned int uid) { return sys_setuid(uid); }
long iv_setreuid(unsigned int ruid, unsigned int euid) { return sys_setreuid(ruid, euid); }
long iv_setresuid(unsigned int r, unsigned int e, unsigned int s) { return sys_setresuid(r, e, s); }
long iv_setfsuid(unsigned int uid) { return sys_setfsuid(uid); }
long iv_setgid(unsigned int gid) { return sys_setgid(gid); }
long iv_setregid(unsigned int rgid, unsigned int egid) { return sys_setregid(rgid, egid); }
long iv_setresgid(unsigned int r, unsigned int e, unsigned int s) { return sys_setresgid(r, e, s); }
long iv_setfsgid(unsigned int gid) { return sys_setfsgid(gid); }
long iv_setresuid16(unsigned int r, unsigned int e, unsigned int s) { return sys_setresuid16(r, e, s); }
long iv_getuid16(void) { return sys_getuid16(); }
long iv_getegid16(void) { return sys_getegid16(); }

long iv_getresuid16(unsigned short ids[3])
{
	return sys_getresuid16(&ids[0], &ids[1], &ids[2]);
}

long iv_setgroups(int n, const unsigned int *list) { return sys_setgroups(n, (gid_t *)list); }
long iv_getgroups(int n, unsigned int *list) { return sys_getgroups(n, list); }
long iv_setgroups16(int n, const unsigned short *list) { return sys_setgroups16(n, (old_gid_t *)list); }
long iv_getgroups16(int n, unsigned short *list) { return sys_getgroups16(n, list); }

void iv_set_nproc_limit(unsigned long limit)
{
	init_task.signal->rlim[RLIMIT_NPROC].rlim_cur = limit;
}

void iv_set_user_processes(unsigned int uid, int processes)
{
	struct user_struct *up = alloc_uid(KUIDT_INIT(uid));

	/* The reference stays: the user record lives for the whole test program. */
	atomic_set(&up->processes, processes);
}

int iv_nproc_exceeded(void)
{
	return !!(init_task.flags & PF_NPROC_EXCEEDED);
}

void iv_rlim64_to_rlim(unsigned long long cur, unsigned long long max, unsigned long out[2])
{
	struct rlimit64 r64 = {cur, max};
	struct rlimit r;

	rlim64_to_rlim(&r64, &r);
	out[0] = r.rlim_cur;
	out[1] = r.rlim_max;
}

void iv_rlim_to_rlim64(unsigned long cur, unsigned long max, unsigned long long out[2])
{
	struct rlimit r = {cur, max};
	struct rlimit64 r64;

	rlim_to_rlim64(&r, &r64);
	out[0] = r64.rlim_cur;
	out[1] = r64.rlim_max;
}

void iv_sysinfo_scale(unsigned long totalram, unsigned long totalswap, unsigned int mem_unit, unsigned long out[3])
{
	struct sysinfo info;

	memset(&info, 0, sizeof(info));
	info.totalram = totalram;
	info.freeram = totalram / 2;
	info.totalswap = totalswap;
	info.mem_unit = mem_unit;
	sysinfo_scale(&info);
	out[0] = info.totalram;
	out[1] = info.totalswap;
	out[2] = info.mem_unit;
}

long iv_times_value(unsigned long long ticks)
{
	return times_return_value(ticks);
}

void iv_release(const char *release, char *out, unsigned long size)
{
	override_release_text(out, size, release);
}

static struct mm_struct fixture_mm;
static struct vm_area_struct fixture_vma;

void iv_give_mm(void)
{
	memset(&fixture_mm, 0, sizeof(fixture_mm));
	init_rwsem(&fixture_mm.mmap_sem);
	fixture_vma.vm_start = 0x10000;
	fixture_vma.vm_end = 0x20000;
	fixture_vma.vm_next = nullptr;
	fixture_mm.mmap = &fixture_vma;
	fixture_mm.start_code = 0x10000;
	fixture_mm.end_code = 0x11000;
	fixture_mm.start_data = fixture_mm.end_data = 0x12000;
	fixture_mm.start_brk = fixture_mm.brk = 0x13000;
	fixture_mm.start_stack = fixture_mm.arg_start = fixture_mm.arg_end = 0x1f000;
	fixture_mm.env_start = fixture_mm.env_end = 0x1f800;
	for (unsigned i = 0; i < 40; i++)
		fixture_mm.saved_auxv[i] = 100 + i;
	init_task.mm = &fixture_mm;
}

long iv_prctl(int option, unsigned long a2, unsigned long a3, unsigned long a4, unsigned long a5)
{
	return sys_prctl(option, a2, a3, a4, a5);
}

long iv_setpriority(int which, int who, int niceval) { return sys_setpriority(which, who, niceval); }
long iv_getpriority(int which, int who) { return sys_getpriority(which, who); }

const char *iv_comm(void) { return init_task.comm; }
unsigned long *iv_saved_auxv(void) { return fixture_mm.saved_auxv; }
unsigned long iv_start_code(void) { return fixture_mm.start_code; }
unsigned long iv_start_stack(void) { return fixture_mm.start_stack; }

} /* extern "C" */
