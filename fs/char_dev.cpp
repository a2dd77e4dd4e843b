// SPDX-License-Identifier: GPL-2.0
/*
 * Character-device numbers and cdevs.
 *
 * Regions of device numbers are reserved by name in chrdevs (255 chains,
 * major % 255, each sorted by major and minor range); cdevs are entered in
 * the kobject map cdev_map, whose lock is the same chrdevs_lock. Opening a
 * character special file looks its number up once, caches the cdev in the
 * inode (linked on the cdev's list under cdev_lock) and switches the file
 * to the driver's operations.
 */
#include <norva/cdev.h>
#include <norva/err.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/kdev_t.h>
#include <norva/kmod.h>
#include <norva/kobj_map.h>
#include <norva/kobject.h>
#include <norva/device.h>
#include <norva/module.h>
#include <norva/mutex.h>
#include <norva/printk.h>
#include <norva/seq_file.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/string.h>

#define CHRDEV_NAME_LEN 64

struct char_device_struct {
	struct char_device_struct *next;
	unsigned int major;
	unsigned int baseminor;
	int minorct;
	char name[CHRDEV_NAME_LEN];
	struct cdev *cdev; /* registered by __register_chrdev */
};

static DEFINE_MUTEX(chrdevs_lock);
static struct char_device_struct *chrdevs[CHRDEV_MAJOR_HASH_SIZE] __guarded_by(chrdevs_lock);

static struct kobj_map *cdev_map;

/* Guards every inode's i_cdev and i_devices and every cdev's list. */
static DEFINE_SPINLOCK(cdev_lock);

static inline int major_to_index(unsigned int major)
{
	return major % CHRDEV_MAJOR_HASH_SIZE;
}

static int find_dynamic_major(void) __requires(chrdevs_lock)
{
	int i;

	for (i = CHRDEV_MAJOR_HASH_SIZE - 1; i >= CHRDEV_MAJOR_DYN_END; i--) {
		if (chrdevs[i] == nullptr)
			return i;
	}

	for (i = CHRDEV_MAJOR_DYN_EXT_START; i >= CHRDEV_MAJOR_DYN_EXT_END; i--) {
		struct char_device_struct *cd;

		for (cd = chrdevs[major_to_index(i)]; cd; cd = cd->next)
			if (cd->major == (unsigned int)i)
				break;
		if (cd == nullptr)
			return i;
	}
	return -EBUSY;
}

/* Reserves [MKDEV(major, baseminor), + minorct); major 0 picks a dynamic major. */
static struct char_device_struct *__register_chrdev_region(unsigned int major,
							   unsigned int baseminor, int minorct,
							   const char *name)
{
	struct char_device_struct *cd, *curr, *prev = nullptr;
	int ret;

	cd = (struct char_device_struct *)kzalloc(sizeof(*cd), GFP_KERNEL);
	if (cd == nullptr)
		return (struct char_device_struct *)ERR_PTR(-ENOMEM);

	nv::guard<struct mutex> g(&chrdevs_lock);

	if (major == 0) {
		ret = find_dynamic_major();
		if (ret < 0) {
			pr_err("CHRDEV \"%s\" dynamic allocation region is full\n", name);
			goto out;
		}
		major = (unsigned int)ret;
	}

	if (major >= CHRDEV_MAJOR_MAX) {
		pr_err("CHRDEV \"%s\" major requested (%u) is greater than the maximum (%u)\n", name,
		       major, CHRDEV_MAJOR_MAX - 1);
		ret = -EINVAL;
		goto out;
	}

	cd->major = major;
	cd->baseminor = baseminor;
	cd->minorct = minorct;
	strscpy(cd->name, name, sizeof(cd->name));

	{
		int i = major_to_index(major);

		for (curr = chrdevs[i]; curr; prev = curr, curr = curr->next) {
			if (curr->major < major)
				continue;
			if (curr->major > major)
				break;
			if (curr->baseminor + curr->minorct <= baseminor)
				continue;
			if (curr->baseminor >= baseminor + minorct)
				break;
			/* The ranges overlap. */
			ret = -EBUSY;
			goto out;
		}

		cd->next = curr;
		if (prev)
			prev->next = cd;
		else
			chrdevs[i] = cd;
	}
	return cd;
out:
	kfree(cd);
	return (struct char_device_struct *)ERR_PTR(ret);
}

static struct char_device_struct *__unregister_chrdev_region(unsigned major, unsigned baseminor,
							     int minorct)
{
	struct char_device_struct *cd = nullptr, **cp;
	int i = major_to_index(major);

	nv::guard<struct mutex> g(&chrdevs_lock);
	for (cp = &chrdevs[i]; *cp; cp = &(*cp)->next)
		if ((*cp)->major == major && (*cp)->baseminor == baseminor &&
		    (*cp)->minorct == minorct)
			break;
	if (*cp) {
		cd = *cp;
		*cp = cd->next;
	}
	return cd;
}

int register_chrdev_region(dev_t from, unsigned count, const char *name)
{
	struct char_device_struct *cd;
	dev_t to = from + count;
	dev_t n, next;

	for (n = from; n < to; n = next) {
		next = MKDEV(MAJOR(n) + 1, 0);
		if (next > to)
			next = to;
		cd = __register_chrdev_region(MAJOR(n), MINOR(n), (int)(next - n), name);
		if (IS_ERR(cd))
			goto fail;
	}
	return 0;
fail:
	to = n;
	for (n = from; n < to; n = next) {
		next = MKDEV(MAJOR(n) + 1, 0);
		kfree(__unregister_chrdev_region(MAJOR(n), MINOR(n), (int)(next - n)));
	}
	return (int)PTR_ERR(cd);
}
EXPORT_SYMBOL(register_chrdev_region);

int alloc_chrdev_region(dev_t *dev, unsigned baseminor, unsigned count, const char *name)
{
	struct char_device_struct *cd = __register_chrdev_region(0, baseminor, (int)count, name);

	if (IS_ERR(cd))
		return (int)PTR_ERR(cd);
	*dev = MKDEV(cd->major, cd->baseminor);
	return 0;
}
EXPORT_SYMBOL(alloc_chrdev_region);

void unregister_chrdev_region(dev_t from, unsigned count)
{
	dev_t to = from + count;
	dev_t n, next;

	for (n = from; n < to; n = next) {
		next = MKDEV(MAJOR(n) + 1, 0);
		if (next > to)
			next = to;
		kfree(__unregister_chrdev_region(MAJOR(n), MINOR(n), (int)(next - n)));
	}
}
EXPORT_SYMBOL(unregister_chrdev_region);

int __register_chrdev(unsigned int major, unsigned int baseminor, unsigned int count,
		      const char *name, const struct file_operations *fops)
{
	struct char_device_struct *cd;
	struct cdev *cdev;
	int err = -ENOMEM;

	cd = __register_chrdev_region(major, baseminor, (int)count, name);
	if (IS_ERR(cd))
		return (int)PTR_ERR(cd);

	cdev = cdev_alloc();
	if (!cdev)
		goto out2;

	cdev->owner = fops->owner;
	cdev->ops = fops;
	if (kobject_set_name(&cdev->kobj, "%s", name))
		goto out;

	err = cdev_add(cdev, MKDEV(cd->major, baseminor), count);
	if (err)
		goto out;

	cd->cdev = cdev;
	return major ? 0 : (int)cd->major;
out:
	kobject_put(&cdev->kobj);
out2:
	kfree(__unregister_chrdev_region(cd->major, baseminor, (int)count));
	return err;
}
EXPORT_SYMBOL(__register_chrdev);

void __unregister_chrdev(unsigned int major, unsigned int baseminor, unsigned int count,
			 const char *name)
{
	struct char_device_struct *cd = __unregister_chrdev_region(major, baseminor, (int)count);

	if (cd && cd->cdev)
		cdev_del(cd->cdev);
	kfree(cd);
}
EXPORT_SYMBOL(__unregister_chrdev);

/* Pins the driver's module and takes a cdev reference; NULL when either is going away. */
static struct kobject *cdev_get(struct cdev *p)
{
	struct module *owner = p->owner;
	struct kobject *kobj;

	if (!module_ref_get(owner))
		return nullptr;
	kobj = kobject_get_unless_zero(&p->kobj);
	if (!kobj)
		module_ref_put(owner);
	return kobj;
}

void cdev_put(struct cdev *p)
{
	if (p) {
		struct module *owner = p->owner;

		kobject_put(&p->kobj);
		module_ref_put(owner);
	}
}

int chrdev_open(struct inode *inode, struct file *filp)
{
	const struct file_operations *fops;
	struct cdev *p;
	struct cdev *nw = nullptr;
	int ret = 0;

	spin_lock(&cdev_lock);
	p = inode->i_cdev;
	if (!p) {
		struct kobject *kobj;
		int idx;

		spin_unlock(&cdev_lock);
		kobj = kobj_lookup(cdev_map, inode->i_rdev, &idx);
		if (!kobj)
			return -ENXIO;
		nw = container_of(kobj, struct cdev, kobj);
		spin_lock(&cdev_lock);
		/* Another opener may have set i_cdev meanwhile: use that one. */
		p = inode->i_cdev;
		if (!p) {
			inode->i_cdev = p = nw;
			list_add(&inode->i_devices, &p->list);
			nw = nullptr;
		} else if (!cdev_get(p)) {
			ret = -ENXIO;
		}
	} else if (!cdev_get(p)) {
		ret = -ENXIO;
	}
	spin_unlock(&cdev_lock);
	cdev_put(nw);
	if (ret)
		return ret;

	ret = -ENXIO;
	fops = p->ops;
	if (!fops || !module_ref_get(fops->owner))
		goto out_cdev_put;

	/* Switch the file to the driver's operations, unpinning the old ones' module. */
	if (filp->f_op)
		module_ref_put(filp->f_op->owner);
	filp->f_op = fops;
	if (filp->f_op->open) {
		ret = filp->f_op->open(inode, filp);
		if (ret)
			goto out_cdev_put;
	}
	return 0;

out_cdev_put:
	cdev_put(p);
	return ret;
}

/* The operations of a character special file before it is opened. */
const struct file_operations def_chr_fops = {
	.llseek = noop_llseek,
	.open = chrdev_open,
};

void cd_forget(struct inode *inode)
{
	nv::guard<spinlock_t> g(&cdev_lock);
	list_del_init(&inode->i_devices);
	inode->i_cdev = nullptr;
	inode->i_mapping = &inode->i_data;
}

/* Detaches every inode still pointing at a cdev that is being released. */
static void cdev_purge(struct cdev *cdev)
{
	nv::guard<spinlock_t> g(&cdev_lock);
	while (!list_empty(&cdev->list)) {
		struct inode *inode = container_of(cdev->list.next, struct inode, i_devices);

		list_del_init(&inode->i_devices);
		inode->i_cdev = nullptr;
	}
}

static struct kobject *exact_match(dev_t dev, int *part, void *data)
{
	struct cdev *p = (struct cdev *)data;

	return &p->kobj;
}

static int exact_lock(dev_t dev, void *data)
{
	struct cdev *p = (struct cdev *)data;

	return cdev_get(p) ? 0 : -1;
}

int cdev_add(struct cdev *p, dev_t dev, unsigned count)
{
	int error;

	p->dev = dev;
	p->count = count;

	error = kobj_map(cdev_map, dev, count, nullptr, exact_match, exact_lock, p);
	if (error)
		return error;

	kobject_get(p->kobj.parent);
	return 0;
}
EXPORT_SYMBOL(cdev_add);

void cdev_set_parent(struct cdev *p, struct kobject *kobj)
{
	WARN_ON(!kobj->state_initialized);
	p->kobj.parent = kobj;
}
EXPORT_SYMBOL(cdev_set_parent);

int cdev_device_add(struct cdev *cdev, struct device *dev)
{
	int rc = 0;

	if (dev->devt) {
		cdev_set_parent(cdev, &dev->kobj);
		rc = cdev_add(cdev, dev->devt, 1);
		if (rc)
			return rc;
	}

	rc = device_add(dev);
	if (rc && dev->devt)
		cdev_del(cdev);
	return rc;
}
EXPORT_SYMBOL(cdev_device_add);

void cdev_device_del(struct cdev *cdev, struct device *dev)
{
	device_del(dev);
	if (dev->devt)
		cdev_del(cdev);
}
EXPORT_SYMBOL(cdev_device_del);

void cdev_del(struct cdev *p)
{
	kobj_unmap(cdev_map, p->dev, p->count);
	kobject_put(&p->kobj);
}
EXPORT_SYMBOL(cdev_del);

static void cdev_default_release(struct kobject *kobj)
{
	struct cdev *p = container_of(kobj, struct cdev, kobj);
	struct kobject *parent = kobj->parent;

	cdev_purge(p);
	kobject_put(parent);
}

static void cdev_dynamic_release(struct kobject *kobj)
{
	struct cdev *p = container_of(kobj, struct cdev, kobj);
	struct kobject *parent = kobj->parent;

	cdev_purge(p);
	kfree(p);
	kobject_put(parent);
}

static struct kobj_type ktype_cdev_default = {
	.release = cdev_default_release,
};

static struct kobj_type ktype_cdev_dynamic = {
	.release = cdev_dynamic_release,
};

struct cdev *cdev_alloc(void)
{
	struct cdev *p = (struct cdev *)kzalloc(sizeof(struct cdev), GFP_KERNEL);

	if (p) {
		INIT_LIST_HEAD(&p->list);
		kobject_init(&p->kobj, &ktype_cdev_dynamic);
	}
	return p;
}
EXPORT_SYMBOL(cdev_alloc);

void cdev_init(struct cdev *cdev, const struct file_operations *fops)
{
	memset(cdev, 0, sizeof(*cdev));
	INIT_LIST_HEAD(&cdev->list);
	kobject_init(&cdev->kobj, &ktype_cdev_default);
	cdev->ops = fops;
}
EXPORT_SYMBOL(cdev_init);

void chrdev_show(struct seq_file *f, off_t offset)
{
	nv::guard<struct mutex> g(&chrdevs_lock);
	for (struct char_device_struct *cd = chrdevs[major_to_index((unsigned int)offset)]; cd;
	     cd = cd->next) {
		if (cd->major == (unsigned int)offset)
			seq_printf(f, "%3d %s\n", cd->major, cd->name);
	}
}

/*
 * The catch-all probe: asks for a module that serves the number; the lookup
 * then reports whatever that module registered.
 */
static struct kobject *base_probe(dev_t dev, int *part, void *data)
{
	if (request_module("char-major-%d-%d", MAJOR(dev), MINOR(dev)) != 0)
		request_module("char-major-%d", MAJOR(dev));
	return nullptr;
}

void __init chrdev_init(void)
{
	cdev_map = kobj_map_init(base_probe, &chrdevs_lock);
}
