// SPDX-License-Identifier: GPL-2.0
/*
 * An emulation of the APM BIOS interface for user-space power daemons:
 * the misc device "apm_bios" delivers event codes and takes a suspend
 * request or acknowledgement by ioctl; /proc/apm prints the power status;
 * the thread "kapmd" turns platform events (apm_queue_event) into suspends
 * or user notifications; a PM notifier asks privileged readers to
 * acknowledge a coming suspend and tells everyone about the resume.
 *
 * Lock order: state_lock, then user_list_lock.
 */
#include <norva/apm-emulation.h>
#include <norva/atomic.h>
#include <norva/capability.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/jiffies.h>
#include <norva/kthread.h>
#include <norva/list.h>
#include <norva/miscdevice.h>
#include <norva/mutex.h>
#include <norva/notifier.h>
#include <norva/poll.h>
#include <norva/printk.h>
#include <norva/proc_fs.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/seq_file.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/string.h>
#include <norva/suspend.h>
#include <norva/delay.h>
#include <norva/wait.h>
#include <uapi/norva/fcntl.h>
#include <asm/uaccess.h>

#define APM_DRIVER_VERSION "1.13"
#define APM_SUSPEND_IOCTL 0x4102

enum {
	APMEV_SYS_SUSPEND = 2,
	APMEV_NORMAL_RESUME = 3,
	APMEV_LOW_BATTERY = 5,
	APMEV_POWER_CHANGE = 6,
	APMEV_CRITICAL_SUSPEND = 8,
	APMEV_USER_SUSPEND = 10,
	APMEV_USER_HIBERNATE = 13,
	APMEV_HIBERNATE_RESUME = 14,
};

/* A ring of 16 slots holding at most 15 events; empty when head equals tail. */
#define APM_MAX_EVENTS 16

struct apm_queue {
	unsigned int event_head;
	unsigned int event_tail;
	apm_event_t events[APM_MAX_EVENTS];
};

enum apm_suspend_state {
	SUSPEND_NONE,
	SUSPEND_PENDING, /* asked to acknowledge */
	SUSPEND_READ,	 /* has read the suspend event */
	SUSPEND_ACKED,	 /* acknowledged, waiting for the resume */
	SUSPEND_ACKTO,	 /* did not acknowledge in time */
	SUSPEND_WAIT,	 /* requested the suspend itself */
	SUSPEND_DONE,	 /* resumed */
};

static DEFINE_MUTEX(state_lock);
static DECLARE_RWSEM(user_list_lock);

/* One per open file. */
struct apm_user {
	struct list_head list;
	unsigned int suser : 1;
	unsigned int writer : 1;
	unsigned int reader : 1;
	int suspend_result __guarded_by(state_lock);
	enum apm_suspend_state suspend_state __guarded_by(state_lock);
	struct apm_queue queue; /* changed under the list lock (writers) or by its reader */
};

static LIST_HEAD(apm_user_list);
static atomic_t suspend_acks_pending = ATOMIC_INIT(0);
static atomic_t userspace_notification_inhibit = ATOMIC_INIT(0);
static int apm_disabled;
static struct task_struct *kapmd_tsk;

static DECLARE_WAIT_QUEUE_HEAD(apm_waitqueue);
static DECLARE_WAIT_QUEUE_HEAD(apm_suspend_waitqueue);
static DECLARE_WAIT_QUEUE_HEAD(kapmd_wait);
static DEFINE_SPINLOCK(kapmd_queue_lock);
static struct apm_queue kapmd_queue __guarded_by(kapmd_queue_lock);

static void __apm_get_power_status(struct apm_power_info *info)
{
}

/* The platform's status hook: the default leaves the preset record. */
void (*apm_get_power_status)(struct apm_power_info *) = __apm_get_power_status;
EXPORT_SYMBOL(apm_get_power_status);

static inline int queue_empty(struct apm_queue *q)
{
	return q->event_head == q->event_tail;
}

static inline apm_event_t queue_get_event(struct apm_queue *q)
{
	q->event_tail = (q->event_tail + 1) % APM_MAX_EVENTS;
	return q->events[q->event_tail];
}

static void queue_add_event(struct apm_queue *q, apm_event_t event)
{
	q->event_head = (q->event_head + 1) % APM_MAX_EVENTS;
	if (q->event_head == q->event_tail) {
		static int notified;

		if (notified++ == 0)
			pr_err("apm: an event queue overflowed\n");
		q->event_tail = (q->event_tail + 1) % APM_MAX_EVENTS;
	}
	q->events[q->event_head] = event;
}

static void queue_event(apm_event_t event)
{
	struct apm_user *as;

	down_read(&user_list_lock);
	list_for_each_entry(as, &apm_user_list, list) {
		if (as->reader)
			queue_add_event(&as->queue, event);
	}
	up_read(&user_list_lock);
	wake_up_interruptible(&apm_waitqueue);
}

static ssize_t apm_read(struct file *fp, char __user *buf, size_t count, loff_t *ppos)
{
	struct apm_user *as = (struct apm_user *)fp->private_data;
	apm_event_t event;
	int i = (int)count, ret = 0;

	if (count < sizeof(apm_event_t))
		return -EINVAL;
	if (queue_empty(&as->queue) && fp->f_flags & O_NONBLOCK)
		return -EAGAIN;

	wait_event_interruptible(apm_waitqueue, !queue_empty(&as->queue));

	while ((i >= (int)sizeof(event)) && !queue_empty(&as->queue)) {
		event = queue_get_event(&as->queue);

		ret = -EFAULT;
		if (copy_to_user(buf, &event, sizeof(event)))
			break;

		{
			nv::guard<struct mutex> g(&state_lock);
			if (as->suspend_state == SUSPEND_PENDING &&
			    (event == APMEV_SYS_SUSPEND || event == APMEV_USER_SUSPEND))
				as->suspend_state = SUSPEND_READ;
		}

		buf += sizeof(event);
		i -= sizeof(event);
	}

	if (i < (int)count)
		ret = (int)count - i;
	return ret;
}

static __poll_t apm_poll(struct file *fp, poll_table *wait)
{
	struct apm_user *as = (struct apm_user *)fp->private_data;

	poll_wait(fp, &apm_waitqueue, wait);
	return queue_empty(&as->queue) ? 0 : EPOLLIN | EPOLLRDNORM;
}

static bool suspend_no_longer_acked(struct apm_user *as)
{
	nv::guard<struct mutex> g(&state_lock);
	return as->suspend_state != SUSPEND_ACKED;
}

/*
 * The suspend ioctl: an acknowledgement of a suspend the user was told
 * about (then waiting for the resume), a late one (-ETIMEDOUT), or a
 * request of the user's own.
 */
static long apm_ioctl(struct file *filp, unsigned int cmd, unsigned long arg)
{
	struct apm_user *as = (struct apm_user *)filp->private_data;
	int err = -EINVAL;

	if (!as->suser || !as->writer)
		return -EPERM;
	if (cmd != APM_SUSPEND_IOCTL)
		return -EINVAL;

	mutex_lock(&state_lock);
	as->suspend_result = -EINTR;

	switch (as->suspend_state) {
	case SUSPEND_READ:
		as->suspend_state = SUSPEND_ACKED;
		atomic_dec(&suspend_acks_pending);
		mutex_unlock(&state_lock);
		wake_up(&apm_suspend_waitqueue);

		/* Wait for the resume; a signal only delays the next look. */
		while (wait_event_interruptible(apm_suspend_waitqueue, suspend_no_longer_acked(as)))
			msleep(10);
		break;
	case SUSPEND_ACKTO:
		as->suspend_result = -ETIMEDOUT;
		mutex_unlock(&state_lock);
		break;
	default:
		as->suspend_state = SUSPEND_WAIT;
		mutex_unlock(&state_lock);
		{
			int result = pm_suspend(PM_SUSPEND_MEM);
			nv::guard<struct mutex> g(&state_lock);

			as->suspend_result = result;
		}
	}

	mutex_lock(&state_lock);
	err = as->suspend_result;
	as->suspend_state = SUSPEND_NONE;
	mutex_unlock(&state_lock);
	return err;
}

static int apm_release(struct inode *inode, struct file *filp)
{
	struct apm_user *as = (struct apm_user *)filp->private_data;

	filp->private_data = nullptr;

	down_write(&user_list_lock);
	list_del(&as->list);
	up_write(&user_list_lock);

	/* A pending acknowledgement goes with the user. */
	mutex_lock(&state_lock);
	if (as->suspend_state == SUSPEND_PENDING || as->suspend_state == SUSPEND_READ)
		atomic_dec(&suspend_acks_pending);
	mutex_unlock(&state_lock);

	wake_up(&apm_suspend_waitqueue);
	kfree(as);
	return 0;
}

static int apm_open(struct inode *inode, struct file *filp)
{
	struct apm_user *as;

	as = (struct apm_user *)kzalloc(sizeof(*as), GFP_KERNEL);
	if (!as)
		return -ENOMEM;

	as->suser = capable(CAP_SYS_ADMIN);
	as->writer = (filp->f_mode & FM_WRITE) == FM_WRITE;
	as->reader = (filp->f_mode & FM_READ) == FM_READ;

	down_write(&user_list_lock);
	list_add(&as->list, &apm_user_list);
	up_write(&user_list_lock);

	filp->private_data = as;
	return 0;
}

static const struct file_operations apm_bios_fops = {
	.llseek = noop_llseek,
	.read = apm_read,
	.poll = apm_poll,
	.unlocked_ioctl = apm_ioctl,
	.open = apm_open,
	.release = apm_release,
};

static struct miscdevice apm_device = {
	.minor = APM_MINOR_DEV,
	.name = "apm_bios",
	.fops = &apm_bios_fops,
};

/*
 * The status line: driver version, BIOS version 1.2, the support flags,
 * AC line, battery status and flag, charge, time left and its units.
 */
static int proc_apm_show(struct seq_file *m, void *v)
{
	struct apm_power_info info;
	const char *units;

	info.ac_line_status = 0xff;
	info.battery_flag = 0xff;
	info.battery_status = 0xff;
	info.time = -1;
	info.battery_life = -1;
	info.units = -1;

	if (apm_get_power_status)
		apm_get_power_status(&info);

	switch (info.units) {
	case 0:
		units = "min";
		break;
	case 1:
		units = "sec";
		break;
	default:
		units = "?";
		break;
	}

	seq_printf(m, "%s 1.2 0x%02x 0x%02x 0x%02x 0x%02x %d%% %d %s\n", APM_DRIVER_VERSION,
		   0x02, info.ac_line_status, info.battery_status, info.battery_flag,
		   info.battery_life, info.time, units);
	return 0;
}

static bool kapmd_queue_nonempty(void)
{
	nv::guard<spinlock_t, nv::irq> g(&kapmd_queue_lock);
	return !queue_empty(&kapmd_queue);
}

static int kapmd(void *arg)
{
	do {
		apm_event_t event;

		wait_event_interruptible(kapmd_wait,
					 kapmd_queue_nonempty() || kthread_should_stop());
		if (kthread_should_stop())
			break;

		spin_lock_irq(&kapmd_queue_lock);
		event = 0;
		if (!queue_empty(&kapmd_queue))
			event = queue_get_event(&kapmd_queue);
		spin_unlock_irq(&kapmd_queue_lock);

		switch (event) {
		case 0:
			break;
		case APMEV_LOW_BATTERY:
		case APMEV_POWER_CHANGE:
			queue_event(event);
			break;
		case APMEV_USER_SUSPEND:
		case APMEV_SYS_SUSPEND:
			pm_suspend(PM_SUSPEND_MEM);
			break;
		case APMEV_CRITICAL_SUSPEND:
			/* No user is asked. */
			atomic_inc(&userspace_notification_inhibit);
			pm_suspend(PM_SUSPEND_MEM);
			atomic_dec(&userspace_notification_inhibit);
			break;
		}
	} while (1);

	return 0;
}

static int apm_suspend_notifier(struct notifier_block *nb, unsigned long event, void *dummy)
{
	struct apm_user *as;
	int err;
	unsigned long apm_event;

	/* Short-cut emergency suspends. */
	if (atomic_read(&userspace_notification_inhibit))
		return NOTIFY_DONE;

	switch (event) {
	case PM_SUSPEND_PREPARE:
	case PM_HIBERNATION_PREPARE:
		apm_event = (event == PM_SUSPEND_PREPARE) ? APMEV_USER_SUSPEND : APMEV_USER_HIBERNATE;

		/* Ask every privileged reader-writer that did not ask for this itself. */
		mutex_lock(&state_lock);
		down_read(&user_list_lock);
		list_for_each_entry(as, &apm_user_list, list) {
			if (as->suspend_state != SUSPEND_WAIT && as->reader && as->writer &&
			    as->suser) {
				as->suspend_state = SUSPEND_PENDING;
				atomic_inc(&suspend_acks_pending);
				queue_add_event(&as->queue, (apm_event_t)apm_event);
			}
		}
		up_read(&user_list_lock);
		mutex_unlock(&state_lock);
		wake_up_interruptible(&apm_waitqueue);

		/* Up to 5 s for the acknowledgements. */
		err = (int)wait_event_interruptible_timeout(
			apm_suspend_waitqueue, atomic_read(&suspend_acks_pending) == 0, 5 * HZ);

		if (err == 0) {
			/* The late ones are told at their next ioctl. */
			mutex_lock(&state_lock);
			down_read(&user_list_lock);
			list_for_each_entry(as, &apm_user_list, list) {
				if (as->suspend_state == SUSPEND_PENDING ||
				    as->suspend_state == SUSPEND_READ) {
					as->suspend_state = SUSPEND_ACKTO;
					atomic_dec(&suspend_acks_pending);
				}
			}
			up_read(&user_list_lock);
			mutex_unlock(&state_lock);
		}

		/* An interrupted wait vetoes the transition. */
		if (err >= 0)
			return NOTIFY_OK;
		return notifier_from_errno(err);

	case PM_POST_SUSPEND:
	case PM_POST_HIBERNATION:
		apm_event = (event == PM_POST_SUSPEND) ? APMEV_NORMAL_RESUME : APMEV_HIBERNATE_RESUME;

		queue_event((apm_event_t)apm_event);

		mutex_lock(&state_lock);
		down_read(&user_list_lock);
		list_for_each_entry(as, &apm_user_list, list) {
			if (as->suspend_state == SUSPEND_ACKED) {
				as->suspend_result = 0;
				as->suspend_state = SUSPEND_DONE;
			}
		}
		up_read(&user_list_lock);
		mutex_unlock(&state_lock);

		wake_up(&apm_suspend_waitqueue);
		return NOTIFY_OK;

	default:
		return NOTIFY_DONE;
	}
}

static struct notifier_block apm_notif_block = {
	.notifier_call = apm_suspend_notifier,
};

static int __init apm_init(void)
{
	int ret;

	if (apm_disabled) {
		pr_notice("apm: disabled on user request.\n");
		return -ENODEV;
	}

	kapmd_tsk = kthread_run(kapmd, nullptr, "kapmd");
	if (IS_ERR(kapmd_tsk)) {
		ret = PTR_ERR(kapmd_tsk);
		kapmd_tsk = nullptr;
		goto out;
	}

	proc_create_single("apm", 0, nullptr, proc_apm_show);

	ret = misc_register(&apm_device);
	if (ret)
		goto out_stop;

	ret = register_pm_notifier(&apm_notif_block);
	if (ret)
		goto out_unregister;
	return 0;

out_unregister:
	misc_deregister(&apm_device);
out_stop:
	remove_proc_entry("apm", nullptr);
	kthread_stop(kapmd_tsk);
out:
	return ret;
}
device_initcall(apm_init);

static void __exit apm_exit(void)
{
	unregister_pm_notifier(&apm_notif_block);
	misc_deregister(&apm_device);
	remove_proc_entry("apm", nullptr);
	kthread_stop(kapmd_tsk);
}
__exitcall(apm_exit);

/*
 * "apm=": words separated by commas; "off..." disables the emulation,
 * "on..." enables it. The option is always accepted.
 */
static int __init apm_setup(char *str)
{
	while ((str != nullptr) && (*str != '\0')) {
		if (strncmp(str, "off", 3) == 0)
			apm_disabled = 1;
		if (strncmp(str, "on", 2) == 0)
			apm_disabled = 0;
		str = strchr(str, ',');
		if (str != nullptr)
			str += strspn(str, ", \t");
	}
	return 1;
}
__setup("apm=", apm_setup);

extern "C" void apm_queue_event(apm_event_t event)
{
	unsigned long flags;

	spin_lock_irqsave(&kapmd_queue_lock, flags);
	queue_add_event(&kapmd_queue, event);
	spin_unlock_irqrestore(&kapmd_queue_lock, flags);

	wake_up_interruptible(&kapmd_wait);
}
EXPORT_SYMBOL(apm_queue_event);
