// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel-side half of the device-model tests: the sysfs tree seen through
 * kernfs, kobjects and devices whose release and probe record what they
 * did, a test bus "tb" that matches by a compatible string, and the device
 * tree loaded from a dtc-compiled blob. The tests see opaque records
 * through the dmx_ calls.
 */
#include <asm/page.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/kdev_t.h>
#include <norva/irqdomain.h>
#include <norva/kernfs.h>
#include <norva/kobject.h>
#include <norva/of.h>
#include <norva/of_fdt.h>
#include <norva/of_platform.h>
#include <norva/platform_device.h>
#include <norva/radix-tree.h>
#include <norva/sched.h>
#include <norva/seq_file.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <host_services.h>

#include "../../../drivers/base/base.h"


static char trace_buf[8192];

static __printf(1, 2) void trace(const char *fmt, ...)
{
	size_t used = strlen(trace_buf);
	va_list args;
	va_start(args, fmt);
	vsnprintf(trace_buf + used, sizeof(trace_buf) - used, fmt, args);
	va_end(args);
	used = strlen(trace_buf);
	if (used + 1 < sizeof(trace_buf))
		strcat(trace_buf, ";");
}

extern "C" {

/*
 * No task ever waits here (a node drains with no active reference out), and
 * no sysfs is mounted: sysfs_init registers the type, which is all it needs.
 */
int try_to_wake_up(struct task_struct *p, unsigned int state, int wake_flags) { BUG(); }
int register_filesystem(struct file_system_type *fs) { return 0; }
struct dentry *kernfs_mount_ns(struct file_system_type *fs_type, int flags, struct kernfs_root *root,
			       unsigned long magic, bool *new_sb_created, const void *ns) { BUG(); }
void kernfs_kill_sb(struct super_block *sb) { BUG(); }
const void *kernfs_super_ns(struct super_block *sb) { BUG(); }

const char *dmx_trace(void) { return trace_buf; }
void dmx_trace_clear(void) { trace_buf[0] = '\0'; }

uint64_t dmx_seqnum(void) __no_thread_safety_analysis /* a single-threaded test reads it */
{
	return uevent_seqnum;
}

void dmx_boot(void)
{
	static bool booted;
	if (booted)
		return;
	booted = true;
	/* Every kernfs node takes a number from its root's idr. */
	radix_tree_init();
	sysfs_init();
	devices_init();
	buses_init();
	classes_init();
	firmware_init();
	platform_bus_init();
}

static struct kernfs_node *walk(const char *path)
{
	return kernfs_walk_and_get_ns(sysfs_root_kn, path, nullptr);
}

int dmx_sysfs_kind(const char *path)
{
	struct kernfs_node *kn = walk(path);
	int kind = kn ? kernfs_type(kn) : 0;
	kernfs_put(kn);
	return kind;
}

int dmx_sysfs_read(const char *path, char *buf, int len)
{
	struct kernfs_node *kn = walk(path);
	if (!kn)
		return -ENOENT;
	int ret = -EINVAL;
	if (kernfs_type(kn) == KERNFS_FILE && kn->attr.ops && kn->attr.ops->seq_show) {
		/* One record of an attribute's seq_file, as a read at position 0 makes it. */
		struct kernfs_open_file of = {};
		struct seq_file sf = {};
		of.kn = kn;
		sf.buf = (char *)kzalloc(PAGE_SIZE, GFP_KERNEL);
		sf.size = PAGE_SIZE;
		sf.private_ = &of;
		ret = kn->attr.ops->seq_show(&sf, nullptr);
		if (ret == 0) {
			ret = sf.count < (size_t)len ? (int)sf.count : len - 1;
			memcpy(buf, sf.buf, ret);
			buf[ret] = '\0';
		}
		kfree(sf.buf);
	}
	kernfs_put(kn);
	return ret;
}

int dmx_sysfs_write(const char *path, const char *text)
{
	struct kernfs_node *kn = walk(path);
	if (!kn)
		return -ENOENT;
	int ret = -EINVAL;
	if (kernfs_type(kn) == KERNFS_FILE && kn->attr.ops && kn->attr.ops->write) {
		struct kernfs_open_file of = {};
		of.kn = kn;
		char *page = (char *)kzalloc(PAGE_SIZE, GFP_KERNEL);
		strscpy(page, text, PAGE_SIZE);
		ret = kn->attr.ops->write(&of, page, strlen(page), 0);
		kfree(page);
	}
	kernfs_put(kn);
	return ret;
}

const char *dmx_sysfs_link(const char *path)
{
	static char buf[256];
	buf[0] = '\0';
	struct kernfs_node *kn = walk(path);
	if (kn && kernfs_type(kn) == KERNFS_LINK)
		kernfs_path(kn->symlink.target_kn, buf, sizeof(buf));
	kernfs_put(kn);
	return buf;
}

/* ---- kobjects ---- */

static void dmx_kobj_release(struct kobject *kobj)
{
	trace("release %s insysfs=%d", kobject_name(kobj), kobj->state_in_sysfs);
	kfree(kobj);
}

static struct kobj_type dmx_ktype = {
	.release = dmx_kobj_release,
	.sysfs_ops = &kobj_sysfs_ops,
};

struct kobject *dmx_kobj_alloc(void)
{
	struct kobject *k = (struct kobject *)kzalloc(sizeof(*k), GFP_KERNEL);
	kobject_init(k, &dmx_ktype);
	return k;
}

int dmx_kobj_add(struct kobject *k, struct kobject *parent, const char *fmt, const char *arg)
{
	return kobject_add(k, parent, fmt, arg);
}

int dmx_kobj_rename(struct kobject *k, const char *name) { return kobject_rename(k, name); }
const char *dmx_kobj_name(struct kobject *k) { return kobject_name(k); }

const char *dmx_kobj_path(struct kobject *k)
{
	static char buf[256];
	char *path = kobject_get_path(k, GFP_KERNEL);
	strscpy(buf, path ? path : "(null)", sizeof(buf));
	kfree(path);
	return buf;
}

void dmx_kobj_get(struct kobject *k) { kobject_get(k); }
void dmx_kobj_put(struct kobject *k) { kobject_put(k); }
void dmx_kobj_del(struct kobject *k) { kobject_del(k); }
int dmx_kobj_refs(struct kobject *k) { return kref_read(&k->kref); }
bool dmx_kobj_in_sysfs(struct kobject *k) { return k->state_in_sysfs; }
struct kobject *dmx_kobj_parent(struct kobject *k) { return k->parent; }
int dmx_kobj_uevent(struct kobject *k, int action) { return kobject_uevent(k, (enum kobject_action)action); }
void dmx_kobj_set_kset(struct kobject *k, struct kset *set) { k->kset = set; }
struct kset *dmx_kset_create(const char *name, struct kobject *parent) { return kset_create_and_add(name, nullptr, parent); }
struct kobject *dmx_kset_kobj(struct kset *set) { return &set->kobj; }
struct kobject *dmx_kset_find(struct kset *set, const char *name) { return kset_find_obj(set, name); }

int dmx_kset_members(struct kset *set) __no_thread_safety_analysis /* single-threaded test */
{
	int n = 0;
	struct kobject *k;
	list_for_each_entry(k, &set->list, entry)
		n++;
	return n;
}

int dmx_ns_type_register(int type)
{
	static struct kobj_ns_type_operations ops[3];
	ops[type].type = (enum kobj_ns_type)type;
	return kobj_ns_type_register(&ops[type]);
}

/* ---- the test bus ---- */

struct dmx_driver {
	struct device_driver drv;
	const char *compat;
	int result;
	int nres;
};

struct dmx_device {
	struct device dev;
	const char *compat;
};

static void dmx_devres_trace(void *data)
{
	trace("devres %s", (const char *)data);
}

static int tb_match(struct device *dev, struct device_driver *drv)
{
	struct dmx_device *d = container_of(dev, struct dmx_device, dev);
	struct dmx_driver *t = container_of(drv, struct dmx_driver, drv);
	return d->compat && !strcmp(d->compat, t->compat);
}

static int tb_drv_probe(struct device *dev)
{
	struct dmx_driver *t = container_of(dev->driver, struct dmx_driver, drv);
	trace("probe %s %s", t->drv.name, dev_name(dev));
	for (int i = 0; i < t->nres; i++) {
		char *tag = devm_kasprintf(dev, GFP_KERNEL, "%s.%d", t->drv.name, i);
		devm_add_action(dev, dmx_devres_trace, tag);
	}
	return t->result;
}

static int tb_drv_remove(struct device *dev)
{
	trace("remove %s %s", dev->driver->name, dev_name(dev));
	return 0;
}

static int tb_online(struct device *dev)
{
	trace("online %s", dev_name(dev));
	return 0;
}

static int tb_offline(struct device *dev)
{
	trace("offline %s", dev_name(dev));
	return 0;
}

static struct bus_type tb_bus = {
	.name = "tb",
	.dev_name = "tb",
	.match = tb_match,
	.online = tb_online,
	.offline = tb_offline,
};

static int tb_registered_error = 1;

static void tb_bus_once(void)
{
	if (tb_registered_error > 0)
		tb_registered_error = bus_register(&tb_bus);
}

int dmx_drv_register_error(void) { return tb_registered_error; }

static void dmx_dev_release(struct device *dev)
{
	trace("release %s", dev_name(dev));
	kfree(container_of(dev, struct dmx_device, dev));
}

struct device *dmx_dev_alloc(const char *name, const char *compat, struct device *parent, struct class_ *cls,
			     unsigned int devt)
{
	tb_bus_once();
	struct dmx_device *d = (struct dmx_device *)kzalloc(sizeof(*d), GFP_KERNEL);
	device_initialize(&d->dev);
	d->compat = compat;
	d->dev.init_name = name;
	d->dev.parent = parent;
	d->dev.class_ = cls;
	d->dev.devt = devt;
	d->dev.bus = cls ? nullptr : &tb_bus;
	d->dev.release = dmx_dev_release;
	return &d->dev;
}

void dmx_dev_set_id(struct device *dev, unsigned int id) { dev->id = id; }
int dmx_dev_add(struct device *dev) { return device_add(dev); }
void dmx_dev_put(struct device *dev) { put_device(dev); }
void dmx_dev_unregister(struct device *dev) { device_unregister(dev); }
const char *dmx_dev_name(struct device *dev) { return dev_name(dev) ? dev_name(dev) : "(null)"; }
const char *dmx_dev_driver(struct device *dev) { return dev->driver ? dev->driver->name : ""; }
bool dmx_dev_has_private(struct device *dev) { return dev->p != nullptr; }
int dmx_dev_attach(struct device *dev) { return device_attach(dev); }
void dmx_dev_release_driver(struct device *dev) { device_release_driver(dev); }
int dmx_dev_move(struct device *dev, struct device *new_parent) { return device_move(dev, new_parent, DPM_ORDER_DEV_AFTER_PARENT); }

int dmx_dev_devres_action(struct device *dev, const char *tag) { return devm_add_action(dev, dmx_devres_trace, (void *)tag); }
int dmx_dev_devres_release_all(struct device *dev) { return devres_release_all(dev); }
void *dmx_devres_open_group(struct device *dev) { return devres_open_group(dev, nullptr, GFP_KERNEL); }
void dmx_devres_close_group(struct device *dev, void *id) { devres_close_group(dev, id); }
int dmx_devres_release_group(struct device *dev, void *id) { return devres_release_group(dev, id); }

struct dmx_driver *dmx_drv_register(const char *name, const char *compat, int result, int nres)
{
	tb_bus_once();
	struct dmx_driver *t = (struct dmx_driver *)kzalloc(sizeof(*t), GFP_KERNEL);
	t->drv.name = name;
	t->drv.bus = &tb_bus;
	t->drv.probe = tb_drv_probe;
	t->drv.remove = tb_drv_remove;
	t->compat = compat;
	t->result = result;
	t->nres = nres;
	int err = driver_register(&t->drv);
	if (err) {
		tb_registered_error = err;
		kfree(t);
		return nullptr;
	}
	return t;
}

void dmx_drv_set_result(struct dmx_driver *t, int result) { t->result = result; }

void dmx_drv_unregister(struct dmx_driver *t)
{
	driver_unregister(&t->drv);
	kfree(t);
}

int dmx_deferred_initcall(void) { return deferred_probe_initcall(); }
int dmx_pump(void) { return host_workqueue_pump(100); }

/* ---- classes ---- */

struct class_ *dmx_class_create(const char *name)
{
	dmx_boot();
	struct class_ *cls = class_create(THIS_MODULE, name);
	return IS_ERR(cls) ? nullptr : cls;
}

void dmx_class_destroy(struct class_ *cls) { class_destroy(cls); }

struct device *dmx_device_create(struct class_ *cls, struct device *parent, unsigned int devt, const char *name)
{
	struct device *dev = device_create(cls, parent, devt, nullptr, "%s", name);
	return IS_ERR(dev) ? nullptr : dev;
}

void dmx_device_destroy(struct class_ *cls, unsigned int devt) { device_destroy(cls, devt); }

/* ---- platform ---- */

struct platform_device *dmx_pdev_add(const char *name, int id, uint64_t start, uint64_t end, int *err)
{
	struct platform_device *pdev = platform_device_alloc(name, id);
	if (end >= start) {
		struct resource r = {};
		r.start = start;
		r.end = end;
		r.flags = IORESOURCE_MEM;
		platform_device_add_resources(pdev, &r, 1);
	}
	*err = platform_device_add(pdev);
	if (*err) {
		platform_device_put(pdev);
		return nullptr;
	}
	return pdev;
}

void dmx_pdev_unregister(struct platform_device *pdev) { platform_device_unregister(pdev); }
const char *dmx_pdev_name(struct platform_device *pdev) { return dev_name(&pdev->dev); }
struct device *dmx_pdev_dev(struct platform_device *pdev) { return &pdev->dev; }

struct dmx_pdrv {
	struct platform_driver pdrv;
	struct platform_device_id ids[2];
};

static int dmx_pdrv_probe(struct platform_device *pdev)
{
	trace("pprobe %s %s", pdev->dev.driver->name, dev_name(&pdev->dev));
	return 0;
}

struct platform_driver *dmx_pdrv_register(const char *name, const char *id_name)
{
	struct dmx_pdrv *d = (struct dmx_pdrv *)kzalloc(sizeof(*d), GFP_KERNEL);
	d->pdrv.driver.name = name;
	d->pdrv.probe = dmx_pdrv_probe;
	if (id_name) {
		strscpy(d->ids[0].name, id_name, sizeof(d->ids[0].name));
		d->pdrv.id_table = d->ids;
	}
	if (platform_driver_register(&d->pdrv)) {
		kfree(d);
		return nullptr;
	}
	return &d->pdrv;
}

int dmx_pdrv_probe_once(const char *name, struct platform_driver **out)
{
	struct dmx_pdrv *d = (struct dmx_pdrv *)kzalloc(sizeof(*d), GFP_KERNEL);
	d->pdrv.driver.name = name;
	int ret = platform_driver_probe(&d->pdrv, dmx_pdrv_probe);
	if (ret) {
		kfree(d);
		d = nullptr;
	}
	*out = d ? &d->pdrv : nullptr;
	return ret;
}

void dmx_pdrv_unregister(struct platform_driver *drv)
{
	platform_driver_unregister(drv);
	kfree(container_of(drv, struct dmx_pdrv, pdrv));
}

/* ---- the device tree ---- */

bool dmx_dt_load(const char *blob)
{
	return of_fdt_unflatten_tree((const unsigned long *)blob, nullptr, &of_root) && of_root;
}

int dmx_dt_populate(void) { return of_platform_default_populate(nullptr, nullptr, nullptr); }

struct device *dmx_platform_find(const char *name) { return bus_find_device_by_name(&platform_bus_type, nullptr, name); }

int dmx_platform_resource(struct device *dev, unsigned int type, unsigned int n, uint64_t *start, uint64_t *end)
{
	struct resource *r = platform_get_resource(to_platform_device(dev), type, n);
	if (!r)
		return -ENOENT;
	*start = r->start;
	*end = r->end;
	return 0;
}

void dmx_dt_depopulate(struct device *dev) { of_platform_depopulate(dev); }

/* ---- the one task, which never waits ---- */

struct task_struct *get_current(void) { return &init_task; }

/* Nothing is contended or waited for in these tests. */
void schedule(void) { BUG(); }
/* klist_remove waits for its own release: waking the one running task does nothing. */
int wake_up_process(struct task_struct *tsk)
{
	BUG_ON(tsk != &init_task);
	return 0;
}
void msleep(unsigned int msecs) { BUG(); }

/* Device messages go to the test log; their dictionary is not kept here. */
int vprintk_emit(int facility, int level, const char *dict, size_t dictlen, const char *fmt, va_list args)
{
	return vprintk(fmt, args);
}

struct fwnode_handle *of_node_to_fwnode(struct device_node *node)
{
	return node ? &node->fwnode : nullptr;
}

/* ---- what a tree without interrupt controllers answers ---- */

/* No interrupt domain is registered in these tests. */
struct irq_domain *irq_find_matching_fwspec(struct irq_fwspec *fwspec, enum irq_domain_bus_token bus_token)
{
	return nullptr;
}

unsigned int irq_create_of_mapping(struct of_phandle_args *irq_data)
{
	return 0;
}

/* ---- device connections ---- */

struct device_connection *dmx_devcon_add(const char *ep0, const char *ep1, const char *id)
{
	struct device_connection *con = (struct device_connection *)kzalloc(sizeof(*con), GFP_KERNEL);

	con->endpoint[0] = ep0;
	con->endpoint[1] = ep1;
	con->id = id;
	device_connection_add(con);
	return con;
}

void dmx_devcon_remove(struct device_connection *con)
{
	device_connection_remove(con);
	kfree(con);
}

/* The other end's device (a reference), NULL, or NULL with *err set from an error pointer. */
struct device *dmx_devcon_find(struct device *dev, const char *con_id, int *err)
{
	struct device *other = device_connection_find(dev, con_id);

	*err = IS_ERR(other) ? (int)PTR_ERR(other) : 0;
	return IS_ERR(other) ? nullptr : other;
}

} /* extern "C" */
