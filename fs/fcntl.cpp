// SPDX-License-Identifier: GPL-2.0
/*
 * fcntl and signal-driven I/O: the command table, a file's owner and the
 * subscription lists drivers fire with kill_fasync. The notifier may run
 * in interrupt context: it walks a list under RCU and takes each entry's
 * lock for reading; removal clears fa_file under that lock first, so the
 * notifier either sees the file or skips the entry.
 */
#include <norva/bug.h>
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fcntl.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/pid.h>
#include <norva/printk.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/sched/task.h>
#include <norva/security.h>
#include <norva/signal.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/string.h>
#include <norva/uaccess.h>
#include <norva/uidgid.h>
#include <norva/user_namespace.h>

/* The status flags F_SETFL may change. */
#define SETFL_MASK (O_APPEND | O_NONBLOCK | O_NDELAY | O_DIRECT | O_NOATIME)

/* Every change of a subscription list. */
static DEFINE_SPINLOCK(fasync_lock);
static struct kmem_cache *fasync_cache;

extern "C" int setfl(int fd, struct file *filp, unsigned long arg)
{
	struct inode *inode = file_inode(filp);
	int error;

	/* O_APPEND cannot be cleared if the file is marked as append-only. */
	if (((arg ^ filp->f_flags) & O_APPEND) && IS_APPEND(inode))
		return -EPERM;
	/* O_NOATIME can only be set by the owner or superuser. */
	if ((arg & O_NOATIME) && !(filp->f_flags & O_NOATIME))
		if (!inode_owner_or_capable(inode))
			return -EPERM;
	/* On FIFOs the direct-I/O bit selects packet mode. */
	if ((arg & O_DIRECT) && !S_ISFIFO(inode->i_mode)) {
		if (!filp->f_mapping || !filp->f_mapping->a_ops || !filp->f_mapping->a_ops->direct_IO)
			return -EINVAL;
	}
	if (filp->f_op->check_flags) {
		error = filp->f_op->check_flags((int)arg);
		if (error)
			return error;
	}
	if (filp->f_op->setfl) {
		error = filp->f_op->setfl(filp, arg);
		if (error)
			return error;
	}
	/* The driver's fasync sets or clears FASYNC itself. */
	if (((arg ^ filp->f_flags) & FASYNC) && filp->f_op->fasync) {
		error = filp->f_op->fasync(fd, filp, (arg & FASYNC) != 0);
		if (error < 0)
			return error;
	}
	spin_lock(&filp->f_lock);
	filp->f_flags = (arg & SETFL_MASK) | (filp->f_flags & ~SETFL_MASK);
	spin_unlock(&filp->f_lock);
	return 0;
}
EXPORT_SYMBOL_GPL(setfl);

/* ---- Owners ---- */

extern "C" void f_modown(struct file *filp, struct pid *pid, int type, int force)
{
	write_lock_irq(&filp->f_owner.lock);
	if (force || !filp->f_owner.pid) {
		put_pid(filp->f_owner.pid);
		filp->f_owner.pid = get_pid(pid);
		filp->f_owner.pid_type = type;
		if (pid) {
			const struct cred *cred = current_cred();

			filp->f_owner.uid = cred->uid;
			filp->f_owner.euid = cred->euid;
		}
	}
	write_unlock_irq(&filp->f_owner.lock);
}

extern "C" void __f_setown(struct file *filp, struct pid *pid, int type, int force)
{
	security_file_set_fowner(filp);
	f_modown(filp, pid, type, force);
}
EXPORT_SYMBOL(__f_setown);

extern "C" int f_setown(struct file *filp, unsigned long arg, int force)
{
	int who = (int)arg;
	int type = PIDTYPE_TGID;
	struct pid *pid = nullptr;

	if (who < 0) {
		/* The group -INT_MIN does not exist. */
		if (who == (int)0x80000000)
			return -EINVAL;
		type = PIDTYPE_PGID;
		who = -who;
	}
	rcu_read_lock();
	if (who) {
		pid = find_vpid(who);
		if (!pid) {
			rcu_read_unlock();
			return -ESRCH;
		}
	}
	__f_setown(filp, pid, type, force);
	rcu_read_unlock();
	return 0;
}
EXPORT_SYMBOL(f_setown);

extern "C" void f_delown(struct file *filp)
{
	f_modown(filp, nullptr, PIDTYPE_TGID, 1);
}

extern "C" pid_t f_getown(struct file *filp)
{
	pid_t pid;

	read_lock(&filp->f_owner.lock);
	pid = pid_vnr(filp->f_owner.pid);
	if (filp->f_owner.pid_type == PIDTYPE_PGID)
		pid = -pid;
	read_unlock(&filp->f_owner.lock);
	return pid;
}

static int f_setown_ex(struct file *filp, unsigned long arg)
{
	struct f_owner_ex owner;
	struct pid *pid;
	int type;

	if (copy_from_user(&owner, (void __user *)arg, sizeof(owner)))
		return -EFAULT;
	switch (owner.type) {
	case F_OWNER_TID:
		type = PIDTYPE_PID;
		break;
	case F_OWNER_PID:
		type = PIDTYPE_TGID;
		break;
	case F_OWNER_PGRP:
		type = PIDTYPE_PGID;
		break;
	default:
		return -EINVAL;
	}
	rcu_read_lock();
	pid = find_vpid(owner.pid);
	if (owner.pid && !pid) {
		rcu_read_unlock();
		return -ESRCH;
	}
	__f_setown(filp, pid, type, 1);
	rcu_read_unlock();
	return 0;
}

static int f_getown_ex(struct file *filp, unsigned long arg)
{
	struct f_owner_ex owner = {};
	int ret = 0;

	read_lock(&filp->f_owner.lock);
	owner.pid = pid_vnr(filp->f_owner.pid);
	switch (filp->f_owner.pid_type) {
	case PIDTYPE_PID:
		owner.type = F_OWNER_TID;
		break;
	case PIDTYPE_TGID:
		owner.type = F_OWNER_PID;
		break;
	case PIDTYPE_PGID:
		owner.type = F_OWNER_PGRP;
		break;
	default:
		WARN_ON(1);
		ret = -EINVAL;
		break;
	}
	read_unlock(&filp->f_owner.lock);
	if (!ret && copy_to_user((void __user *)arg, &owner, sizeof(owner)))
		ret = -EFAULT;
	return ret;
}

static int f_getowner_uids(struct file *filp, unsigned long arg)
{
	struct user_namespace *user_ns = current_user_ns();
	uid_t src[2];

	read_lock(&filp->f_owner.lock);
	src[0] = from_kuid(user_ns, filp->f_owner.uid);
	src[1] = from_kuid(user_ns, filp->f_owner.euid);
	read_unlock(&filp->f_owner.lock);
	if (copy_to_user((void __user *)arg, src, sizeof(src)))
		return -EFAULT;
	return 0;
}

/* ---- Write-lifetime hints ---- */

static bool rw_hint_valid(enum rw_hint hint)
{
	return (unsigned int)hint <= WRITE_LIFE_EXTREME;
}

/* A hint from user memory: only its low 32 bits count. */
static int get_rw_hint(u64 __user *argp, enum rw_hint *hint)
{
	u64 h;

	if (copy_from_user(&h, argp, sizeof(h)))
		return -EFAULT;
	*hint = (enum rw_hint)(u32)h;
	return rw_hint_valid(*hint) ? 0 : -EINVAL;
}

static long put_rw_hint(u64 __user *argp, u64 h)
{
	return copy_to_user(argp, &h, sizeof(*argp)) ? -EFAULT : 0;
}

static long fcntl_rw_hint(struct file *file, unsigned int cmd, unsigned long arg)
{
	struct inode *inode = file_inode(file);
	u64 __user *argp = (u64 __user *)arg;
	enum rw_hint hint;
	int error;

	switch (cmd) {
	case F_GET_FILE_RW_HINT:
		if (file->f_write_hint != WRITE_LIFE_NOT_SET)
			return put_rw_hint(argp, file->f_write_hint);
		return put_rw_hint(argp, inode->i_write_hint);
	case F_SET_FILE_RW_HINT:
		error = get_rw_hint(argp, &hint);
		if (error)
			return error;
		spin_lock(&file->f_lock);
		file->f_write_hint = hint;
		spin_unlock(&file->f_lock);
		return 0;
	case F_GET_RW_HINT:
		return put_rw_hint(argp, inode->i_write_hint);
	case F_SET_RW_HINT:
		error = get_rw_hint(argp, &hint);
		if (error)
			return error;
		inode_lock(inode);
		inode->i_write_hint = hint;
		inode_unlock(inode);
		return 0;
	default:
		return -EINVAL;
	}
}

/* ---- The command table ---- */

extern "C" long do_fcntl(int fd, unsigned int cmd, unsigned long arg, struct file *filp)
{
	struct flock flock;
	long err = -EINVAL;

	switch (cmd) {
	case F_DUPFD:
		err = f_dupfd(arg, filp, 0);
		break;
	case F_DUPFD_CLOEXEC:
		err = f_dupfd(arg, filp, O_CLOEXEC);
		break;
	case F_GETFD:
		err = get_close_on_exec(fd) ? FD_CLOEXEC : 0;
		break;
	case F_SETFD:
		err = 0;
		set_close_on_exec(fd, arg & FD_CLOEXEC);
		break;
	case F_GETFL:
		err = filp->f_flags;
		break;
	case F_SETFL:
		err = setfl(fd, filp, arg);
		break;
	case F_GETLK:
	case F_OFD_GETLK:
		if (copy_from_user(&flock, (void __user *)arg, sizeof(flock)))
			return -EFAULT;
		err = fcntl_getlk(filp, cmd, &flock);
		if (!err && copy_to_user((void __user *)arg, &flock, sizeof(flock)))
			return -EFAULT;
		break;
	case F_SETLK:
	case F_SETLKW:
	case F_OFD_SETLK:
	case F_OFD_SETLKW:
		if (copy_from_user(&flock, (void __user *)arg, sizeof(flock)))
			return -EFAULT;
		err = fcntl_setlk(fd, filp, cmd, &flock);
		break;
	case F_GETOWN:
		err = f_getown(filp);
		break;
	case F_SETOWN:
		err = f_setown(filp, arg, 1);
		break;
	case F_GETOWN_EX:
		err = f_getown_ex(filp, arg);
		break;
	case F_SETOWN_EX:
		err = f_setown_ex(filp, arg);
		break;
	case F_GETOWNER_UIDS:
		err = f_getowner_uids(filp, arg);
		break;
	case F_GETSIG:
		err = filp->f_owner.signum;
		break;
	case F_SETSIG:
		/* 0 restores plain SIGIO. */
		if (arg > _NSIG)
			break;
		err = 0;
		filp->f_owner.signum = (int)arg;
		break;
	case F_GETLEASE:
		err = fcntl_getlease(filp);
		break;
	case F_SETLEASE:
		err = fcntl_setlease(fd, filp, arg);
		break;
	case F_NOTIFY:
		err = fcntl_dirnotify(fd, filp, arg);
		break;
	case F_SETPIPE_SZ:
	case F_GETPIPE_SZ:
		err = pipe_fcntl(filp, cmd, arg);
		break;
	case F_ADD_SEALS:
	case F_GET_SEALS:
		err = memfd_fcntl(filp, cmd, arg);
		break;
	case F_GET_RW_HINT:
	case F_SET_RW_HINT:
	case F_GET_FILE_RW_HINT:
	case F_SET_FILE_RW_HINT:
		err = fcntl_rw_hint(filp, cmd, arg);
		break;
	default:
		break;
	}
	return err;
}

/* A path-only file answers only the descriptor commands. */
static bool check_fcntl_cmd(unsigned int cmd)
{
	switch (cmd) {
	case F_DUPFD:
	case F_DUPFD_CLOEXEC:
	case F_GETFD:
	case F_SETFD:
	case F_GETFL:
		return true;
	}
	return false;
}

/* The checks both entries make before a command runs: 0 or the error. */
static long fcntl_may(struct fd f, unsigned int cmd, unsigned long arg)
{
	if (!f.file)
		return -EBADF;
	if (unlikely(f.file->f_mode & FM_PATH) && !check_fcntl_cmd(cmd))
		return -EBADF;
	return security_file_fcntl(f.file, cmd, arg);
}

extern "C" long sys_fcntl(unsigned int fd, unsigned int cmd, unsigned long arg)
{
	struct fd f = fdget_raw(fd);
	long err = fcntl_may(f, cmd, arg);

	if (!err)
		err = do_fcntl((int)fd, cmd, arg, f.file);
	if (f.file)
		fdput(f);
	return err;
}

extern "C" long sys_fcntl64(unsigned int fd, unsigned int cmd, unsigned long arg)
{
	void __user *argp = (void __user *)arg;
	struct fd f = fdget_raw(fd);
	struct flock64 flock;
	long err = fcntl_may(f, cmd, arg);

	if (err)
		goto out;

	switch (cmd) {
	case F_GETLK64:
	case F_OFD_GETLK:
		err = -EFAULT;
		if (copy_from_user(&flock, argp, sizeof(flock)))
			break;
		err = fcntl_getlk64(f.file, cmd, &flock);
		if (!err && copy_to_user(argp, &flock, sizeof(flock)))
			err = -EFAULT;
		break;
	case F_SETLK64:
	case F_SETLKW64:
	case F_OFD_SETLK:
	case F_OFD_SETLKW:
		err = -EFAULT;
		if (copy_from_user(&flock, argp, sizeof(flock)))
			break;
		err = fcntl_setlk64(fd, f.file, cmd, &flock);
		break;
	default:
		err = do_fcntl((int)fd, cmd, arg, f.file);
		break;
	}
out:
	if (f.file)
		fdput(f);
	return err;
}

/* ---- Signalling the owner ---- */

/* The band of each reason, indexed by reason - POLL_IN. */
static const long band_table[6] = {
	0x41,  /* POLL_IN: readable, normal data */
	0x304, /* POLL_OUT: writable, normal and priority band */
	0x441, /* POLL_MSG: readable, normal data, message */
	0x8,   /* POLL_ERR */
	0x82,  /* POLL_PRI: urgent data, priority band */
	0x18,  /* POLL_HUP: hang-up, error */
};

/* The owner (or anyone as root's effective id) may signal a task of its own user. */
static int sigio_perm(struct task_struct *p, struct fown_struct *fown, int sig)
{
	const struct cred *cred = __task_cred(p);
	int ret;

	rcu_read_lock();
	ret = ((uid_eq(fown->euid, GLOBAL_ROOT_UID) || uid_eq(fown->euid, cred->suid) ||
		uid_eq(fown->euid, cred->uid) || uid_eq(fown->uid, cred->suid) || uid_eq(fown->uid, cred->uid)) &&
	       !security_file_send_sigiotask(p, fown, sig));
	rcu_read_unlock();
	return ret;
}

/* The siginfo of a notification: the poll fields sit where the record's union starts. */
struct sigpoll_fields {
	long band;
	int fd;
};

static bool sig_has_own_codes(int signum)
{
	switch (signum) {
	case SIGILL:
	case SIGTRAP:
	case SIGBUS:
	case SIGFPE:
	case SIGSEGV:
	case SIGCHLD:
	case SIGSYS:
		return true;
	}
	return false;
}

static void send_sigio_to_task(struct task_struct *p, struct fown_struct *fown, int fd, int reason)
{
	int signum = READ_ONCE(fown->signum);

	if (!sigio_perm(p, fown, signum))
		return;
	if (signum) {
		struct kernel_siginfo si;
		struct sigpoll_fields poll;

		memset(&si, 0, sizeof(si));
		si.si_signo = signum;
		si.si_errno = 0;
		si.si_code = sig_has_own_codes(signum) ? SI_SIGIO : reason;
		BUG_ON(reason < POLL_IN || reason > POLL_HUP);
		poll.band = band_table[reason - POLL_IN];
		poll.fd = fd;
		memcpy(&si._sifields, &poll, sizeof(poll));
		if (!force_sig_info(signum, &si, p))
			return;
		/* Could not be queued: fall back to plain SIGIO. */
	}
	send_sig(SIGIO, p, 1);
}

/* Every task the owner names: the thread, the process, or each member of the group. */
template <typename F>
static void for_each_owner_task(struct fown_struct *fown, F fn) __no_thread_safety_analysis
{
	struct pid *pid = fown->pid;
	enum pid_type type = (enum pid_type)fown->pid_type;

	if (!pid)
		return;
	if (type <= PIDTYPE_TGID) {
		rcu_read_lock();
		struct task_struct *p = pid_task(pid, PIDTYPE_PID);
		if (p)
			fn(p, type);
		rcu_read_unlock();
	} else {
		struct task_struct *p;

		read_lock(&tasklist_lock);
		hlist_for_each_entry(p, &pid->tasks[PIDTYPE_PGID], pid_links[PIDTYPE_PGID])
			fn(p, type);
		read_unlock(&tasklist_lock);
	}
}

extern "C" void send_sigio(struct fown_struct *fown, int fd, int band)
{
	unsigned long flags;

	read_lock_irqsave(&fown->lock, flags);
	for_each_owner_task(fown, [&](struct task_struct *p, enum pid_type) { send_sigio_to_task(p, fown, fd, band); });
	read_unlock_irqrestore(&fown->lock, flags);
}

extern "C" int send_sigurg(struct fown_struct *fown)
{
	unsigned long flags;
	int ret = 0;

	read_lock_irqsave(&fown->lock, flags);
	if (fown->pid) {
		ret = 1;
		for_each_owner_task(fown, [&](struct task_struct *p, enum pid_type) {
			if (sigio_perm(p, fown, SIGURG))
				send_sig(SIGURG, p, 1);
		});
	}
	read_unlock_irqrestore(&fown->lock, flags);
	return ret;
}

/* ---- Subscription lists ---- */

extern "C" int fasync_remove_entry(struct file *filp, struct fasync_struct **fapp)
{
	struct fasync_struct *fa, **fp;
	int result = 0;

	spin_lock(&filp->f_lock);
	spin_lock(&fasync_lock);
	for (fp = fapp; (fa = *fp) != nullptr; fp = &fa->fa_next) {
		if (fa->fa_file != filp)
			continue;
		write_lock_irq(&fa->fa_lock);
		fa->fa_file = nullptr;
		write_unlock_irq(&fa->fa_lock);

		*fp = fa->fa_next;
		call_rcu_sched(&fa->fa_rcu, [](struct rcu_head *head) {
			kmem_cache_free(fasync_cache, container_of(head, struct fasync_struct, fa_rcu));
		});
		filp->f_flags &= ~FASYNC;
		result = 1;
		break;
	}
	spin_unlock(&fasync_lock);
	spin_unlock(&filp->f_lock);
	return result;
}

extern "C" struct fasync_struct *fasync_alloc(void)
{
	return (struct fasync_struct *)kmem_cache_alloc(fasync_cache, GFP_KERNEL);
}

/* For an entry never published on a list: freed at once. */
extern "C" void fasync_free(struct fasync_struct *fa)
{
	kmem_cache_free(fasync_cache, fa);
}

/* The existing entry of filp (its descriptor updated), or null when new was linked in. */
extern "C" struct fasync_struct *fasync_insert_entry(int fd, struct file *filp, struct fasync_struct **fapp,
						     struct fasync_struct *new_fa)
{
	struct fasync_struct *fa, **fp;

	spin_lock(&filp->f_lock);
	spin_lock(&fasync_lock);
	for (fp = fapp; (fa = *fp) != nullptr; fp = &fa->fa_next) {
		if (fa->fa_file != filp)
			continue;
		write_lock_irq(&fa->fa_lock);
		fa->fa_fd = fd;
		write_unlock_irq(&fa->fa_lock);
		goto out;
	}

	rwlock_init(&new_fa->fa_lock);
	new_fa->magic = FASYNC_MAGIC;
	new_fa->fa_file = filp;
	new_fa->fa_fd = fd;
	new_fa->fa_next = *fapp;
	rcu_assign_pointer(*fapp, new_fa);
	filp->f_flags |= FASYNC;
out:
	spin_unlock(&fasync_lock);
	spin_unlock(&filp->f_lock);
	return fa;
}

static int fasync_add_entry(int fd, struct file *filp, struct fasync_struct **fapp)
{
	struct fasync_struct *new_fa = fasync_alloc();

	if (!new_fa)
		return -ENOMEM;
	if (fasync_insert_entry(fd, filp, fapp, new_fa)) {
		fasync_free(new_fa);
		return 0;
	}
	return 1;
}

extern "C" int fasync_helper(int fd, struct file *filp, int on, struct fasync_struct **fapp)
{
	if (!on)
		return fasync_remove_entry(filp, fapp);
	return fasync_add_entry(fd, filp, fapp);
}
EXPORT_SYMBOL(fasync_helper);

extern "C" void kill_fasync(struct fasync_struct **fp, int sig, int band)
{
	struct fasync_struct *fa;

	/* Checked without locking: most lists are empty. */
	if (!*fp)
		return;
	rcu_read_lock();
	fa = rcu_dereference(*fp);
	while (fa) {
		struct fown_struct *fown;
		unsigned long flags;

		if (fa->magic != FASYNC_MAGIC) {
			printk(KERN_ERR "kill_fasync: bad magic number in fasync_struct!\n");
			break;
		}
		read_lock_irqsave(&fa->fa_lock, flags);
		if (fa->fa_file) {
			fown = &fa->fa_file->f_owner;
			/* SIGURG goes only to files that chose a signal; send_sigurg reaches the rest. */
			if (!(sig == SIGURG && fown->signum == 0))
				send_sigio(fown, fa->fa_fd, band);
		}
		read_unlock_irqrestore(&fa->fa_lock, flags);
		fa = rcu_dereference(fa->fa_next);
	}
	rcu_read_unlock();
}
EXPORT_SYMBOL(kill_fasync);

extern "C" int __init fcntl_init(void)
{
	fasync_cache = kmem_cache_create("fasync_cache", sizeof(struct fasync_struct), 0, SLAB_PANIC, nullptr);
	return 0;
}
device_initcall(fcntl_init);
