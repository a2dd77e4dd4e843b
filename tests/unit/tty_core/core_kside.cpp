// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel side of the terminal-core tests. One task, no scheduler: nothing
 * ever sleeps on a wait queue, so wake-ups find nobody. The device model
 * is a recording double (every added class device is kept with its name,
 * so the tests see the node names); the terminal file operations and the
 * console list are empty; a module request is recorded and fails.
 */
#include <norva/bug.h>
#include <norva/cdev.h>
#include <norva/console.h>
#include <norva/device.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/kdev_t.h>
#include <norva/kmod.h>
#include <norva/kobject.h>
#include <norva/sched.h>
#include <norva/sched/task.h>
#include <norva/seq_file.h>
#include <norva/spinlock.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/stdarg.h>
#include <norva/string.h>
#include <norva/sysctl.h>
#include <norva/tty.h>
#include <norva/tty_flip.h>

extern "C" {

union thread_union init_thread_union __aligned(THREAD_SIZE);
static struct task_struct cfx_task;
struct task_struct *get_current(void) { return &cfx_task; }
int _cond_resched(void) { return 0; }
void __init_waitqueue_head(struct wait_queue_head *wq_head, const char *name, void *key)
{
	spin_lock_init(&wq_head->lock);
	INIT_LIST_HEAD(&wq_head->head);
}
void __wake_up(struct wait_queue_head *wq_head, unsigned int mode, int nr, void *key) {}

/* Reached only when a lock is contended or a task sleeps: one task never does. */
void schedule(void) { BUG(); }
long schedule_timeout(long timeout) { BUG(); }
int wake_up_process(struct task_struct *p) { BUG(); }

/* Reached only through paths these tests do not take. */
loff_t noop_llseek(struct file *file, loff_t offset, int whence) { BUG(); }
void seq_printf(struct seq_file *m, const char *fmt, ...) { BUG(); }
struct device *device_create(struct class_ *cls, struct device *parent, dev_t devt,
			     void *drvdata, const char *fmt, ...)
{
	BUG();
}
struct device *device_create_with_groups(struct class_ *cls, struct device *parent, dev_t devt,
					 void *drvdata, const struct attribute_group **groups,
					 const char *fmt, ...)
{
	BUG();
}
struct class_ *__class_create(struct module *owner, const char *name, struct lock_class_key *key)
{
	BUG();
}

/* ---- the device model, recorded ---- */

#define CFX_DEVS 300
struct cfx_dev {
	dev_t devt;
	char name[64];
	struct device *dev;
};
static struct cfx_dev cfx_devs[CFX_DEVS];
static int cfx_fail_add_at = -1; /* the n-th device_add from now fails */

static void cfx_kobj_release(struct kref *kref)
{
	struct kobject *kobj = container_of(kref, struct kobject, kref);

	if (kobj->ktype && kobj->ktype->release)
		kobj->ktype->release(kobj);
}

void kobject_init(struct kobject *kobj, struct kobj_type *ktype)
{
	kref_init(&kobj->kref);
	kobj->ktype = ktype;
	kobj->state_initialized = 1;
}

int kobject_set_name(struct kobject *kobj, const char *name, ...) { return 0; }

struct kobject *kobject_get(struct kobject *kobj)
{
	if (kobj)
		kref_get(&kobj->kref);
	return kobj;
}

struct kobject *kobject_get_unless_zero(struct kobject *kobj)
{
	if (kobj && !kref_get_unless_zero(&kobj->kref))
		return nullptr;
	return kobj;
}

void kobject_put(struct kobject *kobj)
{
	if (kobj)
		kref_put(&kobj->kref, cfx_kobj_release);
}

int kobject_uevent(struct kobject *kobj, enum kobject_action action) { return 0; }
void sysfs_notify(struct kobject *kobj, const char *dir, const char *attr) {}

static void cfx_device_release(struct kobject *kobj)
{
	struct device *dev = container_of(kobj, struct device, kobj);

	kfree(dev->kobj.name);
	if (dev->release)
		dev->release(dev);
}

static struct kobj_type cfx_device_ktype = {.release = cfx_device_release};

void device_initialize(struct device *dev) { kobject_init(&dev->kobj, &cfx_device_ktype); }

int dev_set_name(struct device *dev, const char *fmt, ...)
{
	char buf[64];
	va_list args;

	va_start(args, fmt);
	vsnprintf(buf, sizeof(buf), fmt, args);
	va_end(args);
	dev->kobj.name = kstrdup(buf, GFP_KERNEL);
	return 0;
}

int device_add(struct device *dev)
{
	if (cfx_fail_add_at >= 0 && cfx_fail_add_at-- == 0)
		return -ENOMEM;
	for (int i = 0; i < CFX_DEVS; i++) {
		if (!cfx_devs[i].dev) {
			cfx_devs[i].dev = dev;
			cfx_devs[i].devt = dev->devt;
			strscpy(cfx_devs[i].name, dev->kobj.name, sizeof(cfx_devs[i].name));
			return 0;
		}
	}
	return -ENOSPC;
}

void device_del(struct device *dev)
{
	for (int i = 0; i < CFX_DEVS; i++)
		if (cfx_devs[i].dev == dev)
			cfx_devs[i].dev = nullptr;
}

void put_device(struct device *dev)
{
	if (dev)
		kobject_put(&dev->kobj);
}

void device_destroy(struct class_ *cls, dev_t devt)
{
	for (int i = 0; i < CFX_DEVS; i++) {
		struct device *dev = cfx_devs[i].dev;

		if (dev && cfx_devs[i].devt == devt) {
			device_del(dev);
			put_device(dev);
		}
	}
}

struct device *class_find_device(struct class_ *cls, struct device *start, const void *data,
				 int (*match)(struct device *, const void *))
{
	return nullptr;
}

/* The node name registered for devt, or NULL. */
const char *cfx_node_name(dev_t devt)
{
	for (int i = 0; i < CFX_DEVS; i++)
		if (cfx_devs[i].dev && cfx_devs[i].devt == devt)
			return cfx_devs[i].name;
	return nullptr;
}

int cfx_nodes(void)
{
	int n = 0;

	for (int i = 0; i < CFX_DEVS; i++)
		n += cfx_devs[i].dev != nullptr;
	return n;
}

void cfx_fail_device_add(int after) { cfx_fail_add_at = after; }

/* ---- neighbours of the terminal core ---- */

const struct file_operations tty_fops = {};
const struct file_operations console_fops = {};
struct tty_driver *console_device(int *index) { return nullptr; }
void console_lock(void) {}
void console_unlock(void) {}
struct console *console_drivers;
struct tty_driver *console_driver;
int fg_console;
void vty_init(const struct file_operations *fops) {}
void proc_tty_register_driver(struct tty_driver *driver) {}
void proc_tty_unregister_driver(struct tty_driver *driver) {}
struct ctl_table_header *register_sysctl(const char *path, struct ctl_table *table)
{
	return nullptr;
}

static char cfx_requested[64];
int __request_module(bool wait, const char *fmt, ...)
{
	va_list args;

	va_start(args, fmt);
	vsnprintf(cfx_requested, sizeof(cfx_requested), fmt, args);
	va_end(args);
	return -ENOSYS;
}
const char *cfx_requested_module(void) { return cfx_requested; }

void tty_buffer_flush(struct tty_struct *tty, struct tty_ldisc *ld) {}
void tty_buffer_restart_work(struct tty_port *port) {}
void tty_driver_flush_buffer(struct tty_struct *tty) {}
speed_t tty_termios_baud_rate(const struct ktermios *termios) { return termios->c_ospeed; }
speed_t tty_termios_input_baud_rate(const struct ktermios *termios)
{
	return termios->c_ispeed;
}

/* ---- terminals for the discipline tests ---- */

static void cfx_tty_release(struct kref *kref) {}

void tty_kref_put(struct tty_struct *tty)
{
	if (tty)
		kref_put(&tty->kref, cfx_tty_release);
}

static int cfx_set_ldisc_calls;
static void cfx_set_ldisc(struct tty_struct *tty) { cfx_set_ldisc_calls++; }
int cfx_set_ldisc_count(void) { return cfx_set_ldisc_calls; }

static const struct tty_operations cfx_tty_ops = {.set_ldisc = cfx_set_ldisc};
static struct tty_driver cfx_tty_driver = {.name = "cfx", .ops = &cfx_tty_ops};

/* A terminal as first creation leaves it: discipline 0 attached and opened. */
struct tty_struct *cfx_tty_new(void)
{
	struct tty_struct *tty = (struct tty_struct *)kzalloc(sizeof(*tty), GFP_KERNEL);

	kref_init(&tty->kref);
	tty->magic = TTY_MAGIC;
	mutex_init(&tty->legacy_mutex);
	init_rwsem(&tty->termios_rwsem);
	init_ldsem(&tty->ldisc_sem);
	init_waitqueue_head(&tty->read_wait);
	init_waitqueue_head(&tty->write_wait);
	tty->driver = &cfx_tty_driver;
	tty->ops = &cfx_tty_ops;
	strscpy(tty->name, "cfx0", sizeof(tty->name));
	cfx_set_ldisc_calls = 0;
	if (tty_ldisc_init(tty) || tty_ldisc_setup(tty, nullptr)) {
		kfree(tty);
		return nullptr;
	}
	return tty;
}

void cfx_tty_free(struct tty_struct *tty)
{
	tty_ldisc_release(tty);
	tty_ldisc_deinit(tty);
	kfree(tty);
}

int cfx_tty_ldisc_num(struct tty_struct *tty) { return tty->ldisc ? tty->ldisc->ops->num : -1; }
int cfx_tty_line(struct tty_struct *tty) { return tty->termios.c_line; }

/* Disciplines whose open result the tests choose. */
struct cfx_ldisc {
	struct tty_ldisc_ops ops;
	int open_result;
	int opens, closes;
};
static struct cfx_ldisc cfx_ldiscs[NR_LDISCS];

static struct cfx_ldisc *cfx_of(struct tty_struct *tty)
{
	return container_of(tty->ldisc->ops, struct cfx_ldisc, ops);
}

static int cfx_ldisc_open(struct tty_struct *tty)
{
	struct cfx_ldisc *l = cfx_of(tty);

	l->opens++;
	return l->open_result;
}

static void cfx_ldisc_close(struct tty_struct *tty) { cfx_of(tty)->closes++; }

int cfx_register_ldisc(int num, const char *name)
{
	struct cfx_ldisc *l = &cfx_ldiscs[num];

	memset(l, 0, sizeof(*l));
	l->ops.name = name;
	l->ops.open = cfx_ldisc_open;
	l->ops.close = cfx_ldisc_close;
	return tty_register_ldisc(num, &l->ops);
}

void cfx_ldisc_open_result(int num, int result) { cfx_ldiscs[num].open_result = result; }
int cfx_ldisc_opens(int num) { return cfx_ldiscs[num].opens; }
int cfx_ldisc_refcount(int num) { return cfx_ldiscs[num].ops.refcount; }

/* ---- drivers listed without registration, for the lookup tables ---- */

struct tty_driver *cfx_list_driver(const char *name, int major, int minor_start, unsigned int num)
{
	struct tty_driver *d = __tty_alloc_driver(num, nullptr, 0);

	if (IS_ERR(d))
		return d;
	d->name = name;
	d->major = major;
	d->minor_start = minor_start;
	mutex_lock(&tty_mutex);
	list_add(&d->tty_drivers, &tty_drivers);
	mutex_unlock(&tty_mutex);
	return d;
}

void cfx_unlist_driver(struct tty_driver *d)
{
	mutex_lock(&tty_mutex);
	list_del(&d->tty_drivers);
	mutex_unlock(&tty_mutex);
	tty_driver_kref_put(d);
}

void cfx_driver_set(struct tty_driver *d, const char *name, int name_base, int major, short type,
		    short subtype)
{
	d->name = name;
	d->name_base = name_base;
	d->major = major;
	d->type = type;
	d->subtype = subtype;
}

bool cfx_driver_has_tables(struct tty_driver *d, bool *ttys, bool *termios, bool *ports)
	__no_thread_safety_analysis /* a pointer test, no access to the table */
{
	*ttys = d->ttys != nullptr;
	*termios = d->termios != nullptr;
	*ports = d->ports != nullptr;
	return true;
}

/* tty_lookup_driver under tty_mutex; the reference it gives is dropped. */
struct tty_driver *cfx_lookup(dev_t dev, int *index)
{
	struct tty_driver *d;

	mutex_lock(&tty_mutex);
	d = tty_lookup_driver(dev, nullptr, index);
	mutex_unlock(&tty_mutex);
	if (!IS_ERR(d))
		tty_driver_kref_put(d);
	return d;
}

} /* extern "C" */
