// SPDX-License-Identifier: GPL-2.0
/*
 * Resource limits, resource usage, process times, the system summary, the
 * file-creation mask and the CPU a thread runs on. Limits live in the
 * group's signal_struct and are read and written under the group leader's
 * task lock with tasklist_lock read, so that the record cannot go away.
 *
 * CPU times are the adjusted ones: the tick samples scaled to the precise
 * runtime, never going backwards.
 */
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/fdtable.h>
#include <norva/fs.h>
#include <norva/fs_struct.h>
#include <norva/guard.h>
#include <norva/jiffies.h>
#include <norva/mm.h>
#include <norva/pid.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/sched/cputime.h>
#include <norva/sched/loadavg.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/security.h>
#include <norva/string.h>
#include <norva/sys.h>
#include <norva/time.h>
#include <norva/timekeeping.h>
#include <norva/uaccess.h>
#include <uapi/norva/resource.h>
#include <uapi/norva/sysinfo.h>
#include <uapi/norva/times.h>

extern "C" {

int do_prlimit(struct task_struct *tsk, unsigned int resource, struct rlimit *new_rlim, struct rlimit *old_rlim)
{
	struct rlimit *rlim;
	int retval = 0;

	if (resource >= RLIM_NLIMITS)
		return -EINVAL;
	if (new_rlim) {
		if (new_rlim->rlim_cur > new_rlim->rlim_max)
			return -EINVAL;
		if (resource == RLIMIT_NOFILE && new_rlim->rlim_max > sysctl_nr_open)
			return -EPERM;
	}

	nv::read_guard<rwlock_t> tl(&tasklist_lock);
	/* Reaped already: its signal_struct may be gone. */
	if (!tsk->sighand)
		return -ESRCH;
	rlim = tsk->signal->rlim + resource;
	{
		nv::guard<spinlock_t> g(&tsk->group_leader->alloc_lock);

		if (new_rlim) {
			if (new_rlim->rlim_max > rlim->rlim_max && !capable(CAP_SYS_RESOURCE))
				retval = -EPERM;
			if (!retval)
				retval = security_task_setrlimit(tsk, resource, new_rlim);
			/* 0 would read as a CPU timer never set. */
			if (resource == RLIMIT_CPU && new_rlim->rlim_cur == 0)
				new_rlim->rlim_cur = 1;
		}
		if (!retval) {
			if (old_rlim)
				*old_rlim = *rlim;
			if (new_rlim)
				*rlim = *new_rlim;
		}
	}
	/* The group's CPU timer watches the new soft limit. */
	if (!retval && new_rlim && resource == RLIMIT_CPU && new_rlim->rlim_cur != RLIM_INFINITY)
		update_rlimit_cpu(tsk, new_rlim->rlim_cur);
	return retval;
}

long sys_getrlimit(unsigned int resource, struct rlimit __user *rlim)
{
	struct rlimit value;
	int ret = do_prlimit(current, resource, nullptr, &value);

	if (!ret && copy_to_user(rlim, &value, sizeof(value)))
		ret = -EFAULT;
	return ret;
}

long sys_setrlimit(unsigned int resource, struct rlimit __user *rlim)
{
	struct rlimit new_rlim;

	if (copy_from_user(&new_rlim, rlim, sizeof(new_rlim)))
		return -EFAULT;
	return do_prlimit(current, resource, &new_rlim, nullptr);
}

void rlim_to_rlim64(const struct rlimit *rlim, struct rlimit64 *rlim64)
{
	rlim64->rlim_cur = rlim->rlim_cur == RLIM_INFINITY ? RLIM64_INFINITY : rlim->rlim_cur;
	rlim64->rlim_max = rlim->rlim_max == RLIM_INFINITY ? RLIM64_INFINITY : rlim->rlim_max;
}

void rlim64_to_rlim(const struct rlimit64 *rlim64, struct rlimit *rlim)
{
	rlim->rlim_cur = rlim64->rlim_cur >= (u64)RLIM_INFINITY ? RLIM_INFINITY : (unsigned long)rlim64->rlim_cur;
	rlim->rlim_max = rlim64->rlim_max >= (u64)RLIM_INFINITY ? RLIM_INFINITY : (unsigned long)rlim64->rlim_max;
}

/* Another task's limits: all its user and group IDs must be the caller's real ones, or CAP_SYS_RESOURCE. */
static int check_prlimit_permission(struct task_struct *task, unsigned int flags)
{
	const struct cred *cred = current_cred(), *tcred;
	bool id_match;

	if (current == task)
		return 0;
	tcred = __task_cred(task);
	id_match = uid_eq(cred->uid, tcred->euid) && uid_eq(cred->uid, tcred->suid) && uid_eq(cred->uid, tcred->uid) &&
		   gid_eq(cred->gid, tcred->egid) && gid_eq(cred->gid, tcred->sgid) && gid_eq(cred->gid, tcred->gid);
	if (!id_match && !ns_capable(tcred->user_ns, CAP_SYS_RESOURCE))
		return -EPERM;
	return security_task_prlimit(cred, tcred, flags);
}

long sys_prlimit64(pid_t pid, unsigned int resource, const struct rlimit64 __user *new_rlim,
		   struct rlimit64 __user *old_rlim)
{
	struct rlimit64 old64, new64;
	struct rlimit old, new_value;
	struct task_struct *tsk;
	unsigned int checkflags = 0;
	int ret;

	if (old_rlim)
		checkflags |= 1;
	if (new_rlim) {
		if (copy_from_user(&new64, new_rlim, sizeof(new64)))
			return -EFAULT;
		rlim64_to_rlim(&new64, &new_value);
		checkflags |= 2;
	}

	rcu_read_lock();
	tsk = pid ? find_task_by_vpid(pid) : current;
	if (!tsk) {
		rcu_read_unlock();
		return -ESRCH;
	}
	ret = check_prlimit_permission(tsk, checkflags);
	if (ret) {
		rcu_read_unlock();
		return ret;
	}
	get_task_struct(tsk);
	rcu_read_unlock();

	ret = do_prlimit(tsk, resource, new_rlim ? &new_value : nullptr, old_rlim ? &old : nullptr);
	if (!ret && old_rlim) {
		rlim_to_rlim64(&old, &old64);
		if (copy_to_user(old_rlim, &old64, sizeof(old64)))
			ret = -EFAULT;
	}
	put_task_struct(tsk);
	return ret;
}

static void accumulate_thread_rusage(struct task_struct *t, struct rusage *r)
{
	r->ru_nvcsw += t->nvcsw;
	r->ru_nivcsw += t->nivcsw;
	r->ru_minflt += t->min_flt;
	r->ru_majflt += t->maj_flt;
	/* Block I/O is not counted per task: ru_inblock and ru_oublock hold the group's totals only. */
}

void getrusage(struct task_struct *p, int who, struct rusage *r)
{
	struct signal_struct *sig = p->signal;
	struct task_struct *t;
	unsigned long maxrss = 0;
	u64 utime = 0, stime = 0;

	memset(r, 0, sizeof(*r));
	if (who == RUSAGE_THREAD) {
		task_cputime_adjusted(current, &utime, &stime);
		accumulate_thread_rusage(p, r);
		maxrss = sig->maxrss;
	} else {
		if (!p->sighand)
			return;
		nv::guard<spinlock_t, nv::irqsave> g(&p->sighand->siglock);

		if (who == RUSAGE_CHILDREN || who == RUSAGE_BOTH) {
			utime = sig->cutime;
			stime = sig->cstime;
			r->ru_nvcsw = sig->cnvcsw;
			r->ru_nivcsw = sig->cnivcsw;
			r->ru_minflt = sig->cmin_flt;
			r->ru_majflt = sig->cmaj_flt;
			r->ru_inblock = sig->cinblock;
			r->ru_oublock = sig->coublock;
			maxrss = sig->cmaxrss;
		}
		if (who == RUSAGE_SELF || who == RUSAGE_BOTH) {
			u64 tgutime, tgstime;

			thread_group_cputime_adjusted(p, &tgutime, &tgstime);
			utime += tgutime;
			stime += tgstime;
			r->ru_nvcsw += sig->nvcsw;
			r->ru_nivcsw += sig->nivcsw;
			r->ru_minflt += sig->min_flt;
			r->ru_majflt += sig->maj_flt;
			r->ru_inblock += sig->inblock;
			r->ru_oublock += sig->oublock;
			if (maxrss < sig->maxrss)
				maxrss = sig->maxrss;
			rcu_read_lock();
			for_each_thread(p, t)
				accumulate_thread_rusage(t, r);
			rcu_read_unlock();
		}
	}
	r->ru_utime = ns_to_timeval((s64)utime);
	r->ru_stime = ns_to_timeval((s64)stime);

	if (who != RUSAGE_CHILDREN) {
		/* The task lock keeps p's address space until it is read. */
		nv::guard<spinlock_t> g(&p->alloc_lock);
		struct mm_struct *mm = p->mm;

		if (mm) {
			unsigned long hiwater = max(mm->hiwater_rss, get_mm_rss(mm));

			if (maxrss < hiwater)
				maxrss = hiwater;
		}
	}
	r->ru_maxrss = (long)(maxrss * (PAGE_SIZE / 1024));
}

long sys_getrusage(int who, struct rusage __user *ru)
{
	struct rusage r;

	if (who != RUSAGE_SELF && who != RUSAGE_CHILDREN && who != RUSAGE_THREAD)
		return -EINVAL;
	getrusage(current, who, &r);
	return copy_to_user(ru, &r, sizeof(r)) ? -EFAULT : 0;
}

/*
 * The tick count wraps through the negative numbers; the C library reads
 * -4095..-1 as an error number, so for those 41 seconds (once in 497 days)
 * the count stays at -4096, which it reads as a count.
 */
long times_return_value(u64 ticks)
{
	long value = (long)(unsigned long)ticks;

	if (value < 0 && value >= -4095)
		return -4096;
	return value;
}

long sys_times(struct tms __user *tbuf)
{
	if (tbuf) {
		struct signal_struct *sig = current->signal;
		struct tms tmp;
		u64 tgutime, tgstime, cutime, cstime;

		{
			nv::guard<spinlock_t, nv::irq> g(&current->sighand->siglock);
			thread_group_cputime_adjusted(current, &tgutime, &tgstime);
			cutime = sig->cutime;
			cstime = sig->cstime;
		}
		tmp.tms_utime = (long)nsec_to_clock_t(tgutime);
		tmp.tms_stime = (long)nsec_to_clock_t(tgstime);
		tmp.tms_cutime = (long)nsec_to_clock_t(cutime);
		tmp.tms_cstime = (long)nsec_to_clock_t(cstime);
		if (copy_to_user(tbuf, &tmp, sizeof(tmp)))
			return -EFAULT;
	}
	return times_return_value(jiffies_64_to_clock_t(get_jiffies_64()));
}

void sysinfo_scale(struct sysinfo *info)
{
	unsigned long mem_total, sav_total;
	unsigned int mem_unit, bitcount = 0;

	mem_total = info->totalram + info->totalswap;
	if (mem_total < info->totalram || mem_total < info->totalswap)
		return;
	mem_unit = info->mem_unit;
	while (mem_unit > 1) {
		bitcount++;
		mem_unit >>= 1;
		sav_total = mem_total;
		mem_total <<= 1;
		if (mem_total < sav_total)
			return;
	}
	info->mem_unit = 1;
	info->totalram <<= bitcount;
	info->freeram <<= bitcount;
	info->sharedram <<= bitcount;
	info->bufferram <<= bitcount;
	info->totalswap <<= bitcount;
	info->freeswap <<= bitcount;
	info->totalhigh <<= bitcount;
	info->freehigh <<= bitcount;
}

long sys_sysinfo(struct sysinfo __user *info)
{
	struct sysinfo val;
	u64 boot_ns = ktime_get_boot_ns();

	memset(&val, 0, sizeof(val));
	val.uptime = (long)(boot_ns / NSEC_PER_SEC) + (boot_ns % NSEC_PER_SEC ? 1 : 0);
	get_avenrun(val.loads, 0, SI_LOAD_SHIFT - FSHIFT);
	val.procs = (__u16)nr_threads;
	si_meminfo(&val);
	/* No swap area exists (the swap code is not built): totalswap and freeswap stay 0. */
	sysinfo_scale(&val);
	return copy_to_user(info, &val, sizeof(val)) ? -EFAULT : 0;
}

long sys_umask(int mask)
{
	return __atomic_exchange_n(&current->fs->umask, mask & S_IRWXUGO, __ATOMIC_SEQ_CST);
}

/* A single-node system: the node is 0. cache is not used. */
long sys_getcpu(unsigned __user *cpup, unsigned __user *nodep, void __user *cache)
{
	unsigned int cpu = raw_smp_processor_id(), node = 0;
	int err = 0;

	if (cpup && copy_to_user(cpup, &cpu, sizeof(cpu)))
		err = -EFAULT;
	if (nodep && copy_to_user(nodep, &node, sizeof(node)))
		err = -EFAULT;
	return err;
}

} /* extern "C" */
