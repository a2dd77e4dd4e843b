// The kernel-side calls of the device-model tests (devmodel_kside.cpp):
// kernel objects are opaque records here.
#ifndef DEVMODEL_HOST_H
#define DEVMODEL_HOST_H

#ifndef NORVA_VIEW_CHECK
#include <cstddef>
#include <cstdint>
#endif

struct kobject;
struct kset;
struct device;
struct class_;
struct platform_device;
struct platform_driver;

// A driver of the test bus: matches devices whose compatible equals its own.
struct dmx_driver;

extern "C" {
void dmx_boot(void);

// Events the test objects record, in order ("probe drv dev", "release name", ...).
const char *dmx_trace(void);
void dmx_trace_clear(void);
uint64_t dmx_seqnum(void);

// sysfs, by path from its root: 0 absent, else KERNFS_DIR 1, FILE 2, LINK 4.
int dmx_sysfs_kind(const char *path);
// Reads an attribute file through its node's callback; the length or an error.
int dmx_sysfs_read(const char *path, char *buf, int len);
int dmx_sysfs_write(const char *path, const char *text);
// The path of a link's target, or "" for no link.
const char *dmx_sysfs_link(const char *path);

// Kobjects of a type whose release records "release <name>".
kobject *dmx_kobj_alloc(void);
int dmx_kobj_add(kobject *k, kobject *parent, const char *fmt, const char *arg);
int dmx_kobj_rename(kobject *k, const char *name);
const char *dmx_kobj_name(kobject *k);
const char *dmx_kobj_path(kobject *k); // "(null)" when there is none
void dmx_kobj_get(kobject *k);
void dmx_kobj_put(kobject *k);
void dmx_kobj_del(kobject *k);
int dmx_kobj_refs(kobject *k);
bool dmx_kobj_in_sysfs(kobject *k);
kobject *dmx_kobj_parent(kobject *k);
int dmx_kobj_uevent(kobject *k, int action);
void dmx_kobj_set_kset(kobject *k, kset *set);
kset *dmx_kset_create(const char *name, kobject *parent);
kobject *dmx_kset_kobj(kset *set);
kobject *dmx_kset_find(kset *set, const char *name);
int dmx_kset_members(kset *set);
int dmx_ns_type_register(int type);

// Devices on the test bus "tb" (unnamed devices are named "tb<id>").
device *dmx_dev_alloc(const char *name, const char *compat, device *parent, class_ *cls, unsigned int devt);
void dmx_dev_set_id(device *dev, unsigned int id);
int dmx_dev_add(device *dev);
void dmx_dev_put(device *dev);
void dmx_dev_unregister(device *dev);
const char *dmx_dev_name(device *dev);
const char *dmx_dev_driver(device *dev); // "" when unbound
bool dmx_dev_has_private(device *dev);
int dmx_dev_attach(device *dev);
void dmx_dev_release_driver(device *dev);
int dmx_dev_move(device *dev, device *new_parent);
// Adds a managed action that records "devres <tag>" when released.
int dmx_dev_devres_action(device *dev, const char *tag);
int dmx_dev_devres_release_all(device *dev);
void *dmx_devres_open_group(device *dev);
void dmx_devres_close_group(device *dev, void *id);
int dmx_devres_release_group(device *dev, void *id);

// probe answers result after adding nres managed actions "<drv>.<i>".
dmx_driver *dmx_drv_register(const char *name, const char *compat, int result, int nres);
void dmx_drv_set_result(dmx_driver *drv, int result);
void dmx_drv_unregister(dmx_driver *drv);
int dmx_drv_register_error(void);

// Deferred probing: the late initcall, and running queued work.
int dmx_deferred_initcall(void);
int dmx_pump(void);

class_ *dmx_class_create(const char *name);
void dmx_class_destroy(class_ *cls);
device *dmx_device_create(class_ *cls, device *parent, unsigned int devt, const char *name);
void dmx_device_destroy(class_ *cls, unsigned int devt);

// Platform devices with one memory range (none when end < start).
platform_device *dmx_pdev_add(const char *name, int id, uint64_t start, uint64_t end, int *err);
void dmx_pdev_unregister(platform_device *pdev);
const char *dmx_pdev_name(platform_device *pdev);
device *dmx_pdev_dev(platform_device *pdev);
platform_driver *dmx_pdrv_register(const char *name, const char *id_name);
void dmx_pdrv_unregister(platform_driver *drv);
// Registers a driver that binds only to devices present now; its result, the driver in *out.
int dmx_pdrv_probe_once(const char *name, platform_driver **out);

// The device tree: a dtc-compiled blob, populated onto the platform bus.
bool dmx_dt_load(const char *path);
int dmx_dt_populate(void);
device *dmx_platform_find(const char *name); // with a reference; dmx_dev_put it
int dmx_platform_resource(device *dev, unsigned int type, unsigned int n, uint64_t *start, uint64_t *end);
void dmx_dt_depopulate(device *dev);

// Device connections by name: add (the names are kept, not copied), remove, look up.
struct device_connection;
device_connection *dmx_devcon_add(const char *ep0, const char *ep1, const char *id);
void dmx_devcon_remove(device_connection *con);
device *dmx_devcon_find(device *dev, const char *con_id, int *err);
}

#endif
