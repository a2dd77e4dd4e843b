/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The device model: devices, their types, buses, drivers and classes, the
 * attribute files of each, managed device resources and device messages.
 *
 * "class" and "namespace" are C++ keywords: the class record is
 * struct class_ and the device's field class_.
 */
#ifndef _NORVA_DEVICE_H
#define _NORVA_DEVICE_H

#include <norva/compiler.h>
#include <norva/dynamic_debug.h>
#include <norva/export.h>
#include <norva/gfp.h>
#include <norva/ioport.h>
#include <norva/klist.h>
#include <norva/kobject.h>
#include <norva/list.h>
#include <norva/mutex.h>
#include <norva/printk.h>
#include <norva/spinlock.h>
#include <norva/stdarg.h>
#include <norva/types.h>
#include <norva/uidgid.h>

struct device;
struct device_private;
struct device_driver;
struct driver_private;
struct module;
struct class_;
struct subsys_private;
struct bus_type;
struct device_node;
struct fwnode_handle;
struct iommu_ops;
struct iommu_group;
struct iommu_fwspec;
struct dev_pin_info;
struct dev_pm_ops;
struct dev_pm_domain;
struct device_dma_parameters;
struct dma_map_ops;
struct dma_coherent_mem;
struct cma;
struct irq_domain;
struct notifier_block;
struct property_entry;


typedef struct pm_message {
	int event;
} pm_message_t;

/* Bus notifier events, passed with the device to a bus's notifier chain. */
#define BUS_EVENT_ADD_DEVICE 0x00000001
#define BUS_EVENT_DEL_DEVICE 0x00000002
#define BUS_EVENT_REMOVED_DEVICE 0x00000003
#define BUS_EVENT_BIND_DRIVER 0x00000004
#define BUS_EVENT_BOUND_DRIVER 0x00000005
#define BUS_EVENT_UNBIND_DRIVER 0x00000006
#define BUS_EVENT_UNBOUND_DRIVER 0x00000007
#define BUS_EVENT_DRIVER_NOT_BOUND 0x00000008

/* ---- buses ---- */

struct bus_type {
	const char *name;
	const char *dev_name; /* "%s%u" with dev->id names unnamed devices */
	struct device *dev_root;

	const struct attribute_group **bus_groups;
	const struct attribute_group **dev_groups;
	const struct attribute_group **drv_groups;

	int (*match)(struct device *dev, struct device_driver *drv);
	int (*uevent)(struct device *dev, struct kobj_uevent_env *env);
	int (*probe)(struct device *dev);
	int (*remove)(struct device *dev);
	void (*shutdown)(struct device *dev);

	int (*online)(struct device *dev);
	int (*offline)(struct device *dev);

	int (*suspend)(struct device *dev, pm_message_t state);
	int (*resume)(struct device *dev);

	int (*num_vf)(struct device *dev);
	int (*dma_configure)(struct device *dev);

	const struct dev_pm_ops *pm;
	const struct iommu_ops *iommu_ops;

	struct subsys_private *p;
	bool need_parent_lock;
};

struct bus_attribute {
	struct attribute attr;
	ssize_t (*show)(struct bus_type *bus, char *buf);
	ssize_t (*store)(struct bus_type *bus, const char *buf, size_t count);
};

#define BUS_ATTR_RW(_name) struct bus_attribute bus_attr_##_name = __ATTR_RW(_name)
#define BUS_ATTR_RO(_name) struct bus_attribute bus_attr_##_name = __ATTR_RO(_name)
#define BUS_ATTR_WO(_name) struct bus_attribute bus_attr_##_name = __ATTR_WO(_name)

/* A listener for the devices of a subsystem. */
struct subsys_interface {
	const char *name;
	struct bus_type *subsys;
	struct list_head node;
	int (*add_dev)(struct device *dev, struct subsys_interface *sif);
	void (*remove_dev)(struct device *dev, struct subsys_interface *sif);
};

struct subsys_dev_iter {
	struct klist_iter ki;
	const struct device_type *type;
};

/* ---- drivers ---- */

enum probe_type {
	PROBE_DEFAULT_STRATEGY,
	PROBE_PREFER_ASYNCHRONOUS,
	PROBE_FORCE_SYNCHRONOUS,
};

struct of_device_id;
struct acpi_device_id;

struct device_driver {
	const char *name;
	struct bus_type *bus;

	struct module *owner;
	const char *mod_name; /* module name of a built-in driver */

	bool suppress_bind_attrs; /* no "bind"/"unbind" files */
	enum probe_type probe_type;

	const struct of_device_id *of_match_table;
	const struct acpi_device_id *acpi_match_table;

	int (*probe)(struct device *dev);
	int (*remove)(struct device *dev);
	void (*shutdown)(struct device *dev);
	int (*suspend)(struct device *dev, pm_message_t state);
	int (*resume)(struct device *dev);
	const struct attribute_group **groups;

	const struct dev_pm_ops *pm;
	void (*coredump)(struct device *dev);

	struct driver_private *p;
};

struct driver_attribute {
	struct attribute attr;
	ssize_t (*show)(struct device_driver *driver, char *buf);
	ssize_t (*store)(struct device_driver *driver, const char *buf, size_t count);
};

#define DRIVER_ATTR_RW(_name) struct driver_attribute driver_attr_##_name = __ATTR_RW(_name)
#define DRIVER_ATTR_RO(_name) struct driver_attribute driver_attr_##_name = __ATTR_RO(_name)
#define DRIVER_ATTR_WO(_name) struct driver_attribute driver_attr_##_name = __ATTR_WO(_name)

/* ---- classes ---- */

struct class_ {
	const char *name;
	struct module *owner;

	const struct attribute_group **class_groups;
	const struct attribute_group **dev_groups;
	struct kobject *dev_kobj; /* where the "%u:%u" links of members go */

	int (*dev_uevent)(struct device *dev, struct kobj_uevent_env *env);
	char *(*devnode)(struct device *dev, umode_t *mode);

	void (*class_release)(struct class_ *cls);
	void (*dev_release)(struct device *dev);

	int (*shutdown_pre)(struct device *dev);

	const struct kobj_ns_type_operations *ns_type;
	const void *(*namespace_)(struct device *dev);

	void (*get_ownership)(struct device *dev, kuid_t *uid, kgid_t *gid);

	const struct dev_pm_ops *pm;

	struct subsys_private *p;
};

struct class_dev_iter {
	struct klist_iter ki;
	const struct device_type *type;
};

struct class_attribute {
	struct attribute attr;
	ssize_t (*show)(struct class_ *cls, struct class_attribute *attr, char *buf);
	ssize_t (*store)(struct class_ *cls, struct class_attribute *attr, const char *buf, size_t count);
};

#define CLASS_ATTR_RW(_name) struct class_attribute class_attr_##_name = __ATTR_RW(_name)
#define CLASS_ATTR_RO(_name) struct class_attribute class_attr_##_name = __ATTR_RO(_name)
#define CLASS_ATTR_WO(_name) struct class_attribute class_attr_##_name = __ATTR_WO(_name)

struct class_attribute_string {
	struct class_attribute attr;
	char *str;
};

struct class_interface {
	struct list_head node;
	struct class_ *class_;
	int (*add_dev)(struct device *dev, struct class_interface *intf);
	void (*remove_dev)(struct device *dev, struct class_interface *intf);
};

struct class_compat;

/* ---- devices ---- */

struct device_type {
	const char *name;
	const struct attribute_group **groups;
	int (*uevent)(struct device *dev, struct kobj_uevent_env *env);
	char *(*devnode)(struct device *dev, umode_t *mode, kuid_t *uid, kgid_t *gid);
	void (*release)(struct device *dev);
	const struct dev_pm_ops *pm;
};

struct device_attribute {
	struct attribute attr;
	ssize_t (*show)(struct device *dev, struct device_attribute *attr, char *buf);
	ssize_t (*store)(struct device *dev, struct device_attribute *attr, const char *buf, size_t count);
};

struct dev_ext_attribute {
	struct device_attribute attr;
	void *var;
};

#define DEVICE_ATTR(_name, _mode, _show, _store) \
	struct device_attribute dev_attr_##_name = __ATTR(_name, _mode, _show, _store)
#define DEVICE_ATTR_RW(_name) struct device_attribute dev_attr_##_name = __ATTR_RW(_name)
#define DEVICE_ATTR_RO(_name) struct device_attribute dev_attr_##_name = __ATTR_RO(_name)
#define DEVICE_ATTR_WO(_name) struct device_attribute dev_attr_##_name = __ATTR_WO(_name)

/* Driver presence, as device links see it. */
enum dl_dev_state {
	DL_DEV_NO_DRIVER = 0,
	DL_DEV_PROBING,
	DL_DEV_DRIVER_BOUND,
	DL_DEV_UNBINDING,
};

struct dev_links_info {
	struct list_head suppliers;
	struct list_head consumers;
	enum dl_dev_state status;
};

/* How device_move reorders the power-management and device lists. */
enum dpm_order {
	DPM_ORDER_NONE,
	DPM_ORDER_DEV_AFTER_PARENT,
	DPM_ORDER_PARENT_BEFORE_DEV,
	DPM_ORDER_DEV_LAST,
};

struct dev_archdata {
	int unused;
};

struct device {
	struct device *parent;
	struct device_private *p;
	struct kobject kobj;
	const char *init_name;
	const struct device_type *type;

	struct mutex mutex; /* the device lock: binding, unbinding, shutdown, online */

	struct bus_type *bus;
	struct device_driver *driver;
	void *platform_data;
	void *driver_data;

	struct dev_links_info links;
	struct dev_pm_domain *pm_domain;
	struct irq_domain *msi_domain;
	struct dev_pin_info *pins;
	struct list_head msi_list;

	const struct dma_map_ops *dma_ops;
	u64 *dma_mask;
	u64 coherent_dma_mask;
	u64 bus_dma_mask;
	unsigned long dma_pfn_offset;
	struct device_dma_parameters *dma_parms;
	struct list_head dma_pools;
	struct dma_coherent_mem *dma_mem;
	struct cma *cma_area;
	struct dev_archdata archdata;

	struct device_node *of_node;
	struct fwnode_handle *fwnode;

	dev_t devt;
	u32 id;

	spinlock_t devres_lock;
	struct list_head devres_head __guarded_by(devres_lock);

	struct klist_node knode_class;
	struct class_ *class_;
	const struct attribute_group **groups;

	void (*release)(struct device *dev);
	struct iommu_group *iommu_group;
	struct iommu_fwspec *iommu_fwspec;

	bool offline_disabled : 1;
	bool offline : 1;
	bool of_node_reused : 1;
};

static inline struct device *kobj_to_dev(struct kobject *kobj)
{
	return container_of(kobj, struct device, kobj);
}

static inline const char *dev_name(const struct device *dev)
{
	/* Use the init name until the kobject takes it over. */
	if (dev->init_name)
		return dev->init_name;
	return kobject_name(&dev->kobj);
}

static inline bool device_is_registered(struct device *dev)
{
	return dev->kobj.state_in_sysfs;
}

static inline void *dev_get_drvdata(const struct device *dev)
{
	return dev->driver_data;
}

static inline void dev_set_drvdata(struct device *dev, void *data)
{
	dev->driver_data = data;
}

static inline void *dev_get_platdata(const struct device *dev)
{
	return dev->platform_data;
}

static inline void device_lock(struct device *dev) __acquire_cap(dev->mutex) { mutex_lock(&dev->mutex); }
static inline int device_trylock(struct device *dev) __try_acquire_cap(1, dev->mutex)
{
	return mutex_trylock(&dev->mutex);
}
static inline void device_unlock(struct device *dev) __release_cap(dev->mutex) { mutex_unlock(&dev->mutex); }

/* A top-level device for a driver or board: devices/<name>. */
struct root_device {
	struct device dev;
	struct module *owner;
};

/* Managed resources: a record's release function and a lookup's match. */
typedef void (*dr_release_t)(struct device *dev, void *res);
typedef int (*dr_match_t)(struct device *dev, void *res, void *match_data);

enum devm_ioremap_type {
	DEVM_IOREMAP = 0,
	DEVM_IOREMAP_NC,
	DEVM_IOREMAP_UC,
	DEVM_IOREMAP_WC,
};

extern struct kset *devices_kset;
extern struct kobject *sysfs_dev_block_kobj;
extern struct kobject *sysfs_dev_char_kobj;
extern struct kset *bus_kset;
extern struct kset *system_kset;
extern struct kset *class_kset;
extern struct kobject *dev_kobj;
extern void (*platform_notify)(struct device *dev);
extern void (*platform_notify_remove)(struct device *dev);

__BEGIN_DECLS

/* Devices. */
void device_initialize(struct device *dev);
int __must_check device_add(struct device *dev);
int __must_check device_register(struct device *dev);
void device_del(struct device *dev);
void device_unregister(struct device *dev);
struct device *get_device(struct device *dev);
void put_device(struct device *dev);
bool kill_device(struct device *dev);
__printf(2, 3) int dev_set_name(struct device *dev, const char *name, ...);

int device_for_each_child(struct device *parent, void *data, int (*fn)(struct device *dev, void *data));
int device_for_each_child_reverse(struct device *parent, void *data,
				  int (*fn)(struct device *dev, void *data));
struct device *device_find_child(struct device *parent, void *data,
				 int (*match)(struct device *dev, void *data));
int device_rename(struct device *dev, const char *new_name);
int device_move(struct device *dev, struct device *new_parent, enum dpm_order dpm_order);
const char *device_get_devnode(struct device *dev, umode_t *mode, kuid_t *uid, kgid_t *gid,
			       const char **tmp);
struct kobject *virtual_device_parent(struct device *dev);

/* devtmpfs: nodes follow the devices with numbers; 0 while it does not run. */
int devtmpfs_init(void);
int devtmpfs_create_node(struct device *dev);
int devtmpfs_delete_node(struct device *dev);
int devtmpfs_mount(const char *mntdir);
void set_primary_fwnode(struct device *dev, struct fwnode_handle *fwnode);
void set_secondary_fwnode(struct device *dev, struct fwnode_handle *fwnode);
void device_set_of_node_from_dev(struct device *dev, const struct device *dev2);

__printf(5, 0) struct device *device_create_vargs(struct class_ *cls, struct device *parent, dev_t devt,
						  void *drvdata, const char *fmt, va_list vargs);
__printf(5, 6) struct device *device_create(struct class_ *cls, struct device *parent, dev_t devt,
					    void *drvdata, const char *fmt, ...);
__printf(6, 7) struct device *device_create_with_groups(struct class_ *cls, struct device *parent, dev_t devt,
							void *drvdata, const struct attribute_group **groups,
							const char *fmt, ...);
__printf(6, 0) struct device *device_create_groups_vargs(struct class_ *cls, struct device *parent,
							 dev_t devt, void *drvdata,
							 const struct attribute_group **groups,
							 const char *fmt, va_list args);
void device_destroy(struct class_ *cls, dev_t devt);

/* Root devices and online state. */
struct device *__root_device_register(const char *name, struct module *owner);
void root_device_unregister(struct device *root);
int device_online(struct device *dev);
int device_offline(struct device *dev);
void lock_device_hotplug(void);
void unlock_device_hotplug(void);
int lock_device_hotplug_sysfs(void);
void device_shutdown(void);
void driver_init(void);

/* Attribute files. */
int device_create_file(struct device *device, const struct device_attribute *entry);
void device_remove_file(struct device *dev, const struct device_attribute *attr);
bool device_remove_file_self(struct device *dev, const struct device_attribute *attr);
int __must_check device_create_bin_file(struct device *dev, const struct bin_attribute *attr);
void device_remove_bin_file(struct device *dev, const struct bin_attribute *attr);
int __must_check device_add_groups(struct device *dev, const struct attribute_group **groups);
void device_remove_groups(struct device *dev, const struct attribute_group **groups);
int __must_check devm_device_add_group(struct device *dev, const struct attribute_group *grp);
void devm_device_remove_group(struct device *dev, const struct attribute_group *grp);
int __must_check devm_device_add_groups(struct device *dev, const struct attribute_group **groups);
void devm_device_remove_groups(struct device *dev, const struct attribute_group **groups);

ssize_t device_show_ulong(struct device *dev, struct device_attribute *attr, char *buf);
ssize_t device_store_ulong(struct device *dev, struct device_attribute *attr, const char *buf, size_t count);
ssize_t device_show_int(struct device *dev, struct device_attribute *attr, char *buf);
ssize_t device_store_int(struct device *dev, struct device_attribute *attr, const char *buf, size_t count);
ssize_t device_show_bool(struct device *dev, struct device_attribute *attr, char *buf);
ssize_t device_store_bool(struct device *dev, struct device_attribute *attr, const char *buf, size_t count);

/* Buses. */
int __must_check bus_register(struct bus_type *bus);
void bus_unregister(struct bus_type *bus);
int __must_check bus_rescan_devices(struct bus_type *bus);
int bus_register_notifier(struct bus_type *bus, struct notifier_block *nb);
int bus_unregister_notifier(struct bus_type *bus, struct notifier_block *nb);
int __must_check bus_create_file(struct bus_type *bus, struct bus_attribute *attr);
void bus_remove_file(struct bus_type *bus, struct bus_attribute *attr);
int bus_for_each_dev(struct bus_type *bus, struct device *start, void *data,
		     int (*fn)(struct device *dev, void *data));
struct device *bus_find_device(struct bus_type *bus, struct device *start, void *data,
			       int (*match)(struct device *dev, void *data));
struct device *bus_find_device_by_name(struct bus_type *bus, struct device *start, const char *name);
struct device *subsys_find_device_by_id(struct bus_type *bus, unsigned int id, struct device *hint);
int bus_for_each_drv(struct bus_type *bus, struct device_driver *start, void *data,
		     int (*fn)(struct device_driver *drv, void *data));
void bus_sort_breadthfirst(struct bus_type *bus, int (*compare)(const struct device *a, const struct device *b));
struct kset *bus_get_kset(struct bus_type *bus);
struct klist *bus_get_device_klist(struct bus_type *bus);
void subsys_dev_iter_init(struct subsys_dev_iter *iter, struct bus_type *subsys, struct device *start,
			  const struct device_type *type);
struct device *subsys_dev_iter_next(struct subsys_dev_iter *iter);
void subsys_dev_iter_exit(struct subsys_dev_iter *iter);
int subsys_interface_register(struct subsys_interface *sif);
void subsys_interface_unregister(struct subsys_interface *sif);
int subsys_system_register(struct bus_type *subsys, const struct attribute_group **groups);
int subsys_virtual_register(struct bus_type *subsys, const struct attribute_group **groups);

/* Drivers and binding. */
int __must_check driver_register(struct device_driver *drv);
void driver_unregister(struct device_driver *drv);
struct device_driver *driver_find(const char *name, struct bus_type *bus);
int driver_probe_done(void);
void wait_for_device_probe(void);
int __must_check driver_create_file(struct device_driver *driver, const struct driver_attribute *attr);
void driver_remove_file(struct device_driver *driver, const struct driver_attribute *attr);
int __must_check driver_for_each_device(struct device_driver *drv, struct device *start, void *data,
					int (*fn)(struct device *dev, void *));
struct device *driver_find_device(struct device_driver *drv, struct device *start, void *data,
				  int (*match)(struct device *dev, void *data));
int __must_check device_bind_driver(struct device *dev);
void device_release_driver(struct device *dev);
int __must_check device_attach(struct device *dev);
int __must_check driver_attach(struct device_driver *drv);
void device_initial_probe(struct device *dev);
int __must_check device_reprobe(struct device *dev);
bool device_is_bound(struct device *dev);
void device_block_probing(void);
void device_unblock_probing(void);
int driver_deferred_probe_check_state(struct device *dev);

/* Classes. */
int __must_check __class_register(struct class_ *cls, struct lock_class_key *key);
void class_unregister(struct class_ *cls);
struct class_ *__class_create(struct module *owner, const char *name, struct lock_class_key *key);
void class_destroy(struct class_ *cls);
int __must_check class_create_file_ns(struct class_ *cls, const struct class_attribute *attr, const void *ns);
void class_remove_file_ns(struct class_ *cls, const struct class_attribute *attr, const void *ns);
ssize_t show_class_attr_string(struct class_ *cls, struct class_attribute *attr, char *buf);
void class_dev_iter_init(struct class_dev_iter *iter, struct class_ *cls, struct device *start,
			 const struct device_type *type);
struct device *class_dev_iter_next(struct class_dev_iter *iter);
void class_dev_iter_exit(struct class_dev_iter *iter);
int class_for_each_device(struct class_ *cls, struct device *start, void *data,
			  int (*fn)(struct device *dev, void *data));
struct device *class_find_device(struct class_ *cls, struct device *start, const void *data,
				 int (*match)(struct device *, const void *));
int class_interface_register(struct class_interface *intf);
void class_interface_unregister(struct class_interface *intf);
struct class_compat *class_compat_register(const char *name);
void class_compat_unregister(struct class_compat *cls);
int class_compat_create_link(struct class_compat *cls, struct device *dev, struct device *device_link);
void class_compat_remove_link(struct class_compat *cls, struct device *dev, struct device *device_link);

/* Managed resources. */
void *devres_alloc_node(dr_release_t release, size_t size, gfp_t gfp, int nid);
void devres_for_each_res(struct device *dev, dr_release_t release, dr_match_t match, void *match_data,
			 void (*fn)(struct device *, void *, void *), void *data);
void devres_free(void *res);
void devres_add(struct device *dev, void *res);
void *devres_find(struct device *dev, dr_release_t release, dr_match_t match, void *match_data);
void *devres_get(struct device *dev, void *new_res, dr_match_t match, void *match_data);
void *devres_remove(struct device *dev, dr_release_t release, dr_match_t match, void *match_data);
int devres_destroy(struct device *dev, dr_release_t release, dr_match_t match, void *match_data);
int devres_release(struct device *dev, dr_release_t release, dr_match_t match, void *match_data);
int devres_release_all(struct device *dev);
void *__must_check devres_open_group(struct device *dev, void *id, gfp_t gfp);
void devres_close_group(struct device *dev, void *id);
void devres_remove_group(struct device *dev, void *id);
int devres_release_group(struct device *dev, void *id);

void *devm_kmalloc(struct device *dev, size_t size, gfp_t gfp) __malloc;
void devm_kfree(struct device *dev, const void *p);
char *devm_kstrdup(struct device *dev, const char *s, gfp_t gfp) __malloc;
void *devm_kmemdup(struct device *dev, const void *src, size_t len, gfp_t gfp);
__printf(3, 0) char *devm_kvasprintf(struct device *dev, gfp_t gfp, const char *fmt, va_list ap) __malloc;
__printf(3, 4) char *devm_kasprintf(struct device *dev, gfp_t gfp, const char *fmt, ...) __malloc;
unsigned long devm_get_free_pages(struct device *dev, gfp_t gfp_mask, unsigned int order);
void devm_free_pages(struct device *dev, unsigned long addr);
int devm_add_action(struct device *dev, void (*action)(void *), void *data);
void devm_remove_action(struct device *dev, void (*action)(void *), void *data);

void __iomem *__devm_ioremap(struct device *dev, resource_size_t offset, resource_size_t size,
			     enum devm_ioremap_type type);
void __iomem *devm_ioremap(struct device *dev, resource_size_t offset, resource_size_t size);
void __iomem *devm_ioremap_nocache(struct device *dev, resource_size_t offset, resource_size_t size);
void __iomem *devm_ioremap_uc(struct device *dev, resource_size_t offset, resource_size_t size);
void __iomem *devm_ioremap_wc(struct device *dev, resource_size_t offset, resource_size_t size);
void devm_iounmap(struct device *dev, void __iomem *addr);
void __iomem *devm_ioremap_resource(struct device *dev, const struct resource *res);
void __iomem *devm_of_iomap(struct device *dev, struct device_node *node, int index, resource_size_t *size);

/* Device messages: "<driver> <device>: text", with SUBSYSTEM=/DEVICE= attached. */
const char *dev_driver_string(const struct device *dev);
__printf(3, 0) int dev_vprintk_emit(int level, const struct device *dev, const char *fmt, va_list args);
__printf(3, 4) int dev_printk_emit(int level, const struct device *dev, const char *fmt, ...);
__printf(3, 4) void dev_printk(const char *level, const struct device *dev, const char *fmt, ...);
__printf(2, 3) void _dev_emerg(const struct device *dev, const char *fmt, ...);
__printf(2, 3) void _dev_alert(const struct device *dev, const char *fmt, ...);
__printf(2, 3) void _dev_crit(const struct device *dev, const char *fmt, ...);
__printf(2, 3) void _dev_err(const struct device *dev, const char *fmt, ...);
__printf(2, 3) void _dev_warn(const struct device *dev, const char *fmt, ...);
__printf(2, 3) void _dev_notice(const struct device *dev, const char *fmt, ...);
__printf(2, 3) void _dev_info(const struct device *dev, const char *fmt, ...);
struct _ddebug;
__printf(3, 4) void __dynamic_dev_dbg(struct _ddebug *descriptor, const struct device *dev, const char *fmt, ...);

/*
 * Device connections declared by name, for devices that no firmware
 * description links: the caller owns the record, the registry links it.
 */
struct device_connection {
	const char *endpoint[2];
	const char *id; /* the connection's name, or NULL */
	struct list_head list;
};
typedef void *(*devcon_match_fn_t)(struct device_connection *con, int ep, void *data);
void device_connection_add(struct device_connection *con);
void device_connection_remove(struct device_connection *con);
/* The first non-NULL answer of match for a connection of dev (named con_id when given). */
void *device_connection_find_match(struct device *dev, const char *con_id, void *data, devcon_match_fn_t match);
/* The device at the other end (a reference), ERR_PTR(-EPROBE_DEFER) when it is not there yet, or NULL. */
struct device *device_connection_find(struct device *dev, const char *con_id);

__END_DECLS

static inline void *devres_alloc(dr_release_t release, size_t size, gfp_t gfp)
{
	return devres_alloc_node(release, size, gfp, -1);
}

static inline void *devm_kzalloc(struct device *dev, size_t size, gfp_t gfp)
{
	return devm_kmalloc(dev, size, gfp | __GFP_ZERO);
}

static inline void *devm_kcalloc(struct device *dev, size_t n, size_t size, gfp_t flags)
{
	if (size != 0 && n > (size_t)-1 / size)
		return nullptr;
	return devm_kmalloc(dev, n * size, flags | __GFP_ZERO);
}

static inline int devm_add_action_or_reset(struct device *dev, void (*action)(void *), void *data)
{
	int ret = devm_add_action(dev, action, data);
	if (ret)
		action(data);
	return ret;
}

#define class_register(cls) __class_register((cls), nullptr)
#define class_create(owner, name) __class_create((owner), (name), nullptr)
#define root_device_register(name) __root_device_register((name), nullptr)

static inline int class_create_file(struct class_ *cls, const struct class_attribute *attr)
{
	return class_create_file_ns(cls, attr, nullptr);
}

static inline void class_remove_file(struct class_ *cls, const struct class_attribute *attr)
{
	class_remove_file_ns(cls, attr, nullptr);
}

#define dev_emerg(dev, fmt, ...) _dev_emerg(dev, fmt, ##__VA_ARGS__)
#define dev_alert(dev, fmt, ...) _dev_alert(dev, fmt, ##__VA_ARGS__)
#define dev_crit(dev, fmt, ...) _dev_crit(dev, fmt, ##__VA_ARGS__)
#define dev_err(dev, fmt, ...) _dev_err(dev, fmt, ##__VA_ARGS__)
#define dev_warn(dev, fmt, ...) _dev_warn(dev, fmt, ##__VA_ARGS__)
#define dev_notice(dev, fmt, ...) _dev_notice(dev, fmt, ##__VA_ARGS__)
#define dev_info(dev, fmt, ...) _dev_info(dev, fmt, ##__VA_ARGS__)

/* Debug messages: switched per call site in the image, compiled out in host builds. */
#ifdef NORVA_HOST
#define dev_dbg(dev, fmt, ...)                                         \
	do {                                                           \
		if (0)                                                 \
			_dev_info(dev, fmt, ##__VA_ARGS__);            \
	} while (0)
#else
#define dev_dbg(dev, fmt, ...)                                                    \
	do {                                                                      \
		DEFINE_DYNAMIC_DEBUG_METADATA(__ddebug_site, fmt);                \
		if (DYNAMIC_DEBUG_BRANCH(__ddebug_site))                          \
			__dynamic_dev_dbg(&__ddebug_site, dev, fmt, ##__VA_ARGS__); \
	} while (0)
#endif

#endif /* _NORVA_DEVICE_H */
