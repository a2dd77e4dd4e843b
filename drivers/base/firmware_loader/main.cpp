// SPDX-License-Identifier: GPL-2.0
/*
 * The firmware loader: requests by name, the built-in table, the search
 * path of the root file system, loads shared between requests for the same
 * name, the per-device records of used images, asynchronous requests, and
 * the release.
 */
#include <norva/device.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/kernel_read_file.h>
#include <norva/module.h>
#include <norva/limits.h>
#include <norva/mutex.h>
#include <norva/namei.h>
#include <norva/printk.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/utsname.h>
#include <norva/vmalloc.h>
#include <norva/workqueue.h>

#include "firmware.h"

/* The shared loads. */
struct firmware_cache {
	spinlock_t lock;
	struct list_head head __guarded_by(lock);
};

static struct firmware_cache fw_cache = {
	.lock = __SPIN_LOCK_UNLOCKED(fw_cache.lock),
	.head = LIST_HEAD_INIT(fw_cache.head),
};

/* Serialises status changes, the binding of a finished load and the per-device name records. */
static DEFINE_MUTEX(fw_lock);

/* A device's record that it uses an image. */
struct fw_name_devm {
	unsigned long magic; /* the address of fw_cache */
	const char *name;
};

/* An asynchronous request. */
struct firmware_work {
	struct work_struct work;
	struct module *module;
	const char *name;
	struct device *device;
	void *context;
	void (*cont)(const struct firmware *fw, void *context);
	u32 opt_flags;
};

/* "firmware_class.path": a directory searched before the fixed ones. */
static char fw_path_para[256];

static int __init firmware_path_setup(char *str)
{
	strscpy(fw_path_para, str, sizeof(fw_path_para));
	return 1;
}
__setup("firmware_class.path=", firmware_path_setup);

/* The system ships no built-in images: the table is empty. */
static const struct builtin_fw *const builtin_fw_table = nullptr;
static const unsigned int builtin_fw_count = 0;

static bool fw_get_builtin_firmware(struct firmware *fw, const char *name, void *buf, size_t size)
{
	for (unsigned int i = 0; i < builtin_fw_count; i++) {
		const struct builtin_fw *b = &builtin_fw_table[i];

		if (strcmp(name, b->name))
			continue;
		fw->size = b->size;
		fw->data = (const u8 *)b->data;
		if (buf) {
			if (size < b->size)
				return false;
			memcpy(buf, b->data, b->size);
		}
		return true;
	}
	return false;
}

static bool fw_is_builtin_firmware(const struct firmware *fw)
{
	for (unsigned int i = 0; i < builtin_fw_count; i++)
		if (fw->data == builtin_fw_table[i].data)
			return true;
	return false;
}

static void __fw_state_set(struct fw_priv *fw_priv, enum fw_status status)
{
	WRITE_ONCE(fw_priv->fw_st.status, status);
	if (status == FW_STATUS_DONE || status == FW_STATUS_ABORTED) {
		list_del_init(&fw_priv->pending_list);
		complete_all(&fw_priv->fw_st.completion);
	}
}

static bool fw_state_is_aborted(struct fw_priv *fw_priv)
{
	return READ_ONCE(fw_priv->fw_st.status) == FW_STATUS_ABORTED;
}

/* A new load, allocated without sleeping: the cache's lock is held. */
static struct fw_priv *__allocate_fw_priv(const char *fw_name, void *dbuf, size_t size)
{
	struct fw_priv *fw_priv = (struct fw_priv *)kzalloc(sizeof(*fw_priv), GFP_ATOMIC);

	if (!fw_priv)
		return nullptr;
	fw_priv->fw_name = kstrdup_const(fw_name, GFP_ATOMIC);
	if (!fw_priv->fw_name) {
		kfree(fw_priv);
		return nullptr;
	}
	kref_init(&fw_priv->ref);
	fw_priv->fwc = &fw_cache;
	fw_priv->data = dbuf;
	fw_priv->allocated_size = size;
	init_completion(&fw_priv->fw_st.completion);
	fw_priv->fw_st.status = FW_STATUS_UNKNOWN;
	INIT_LIST_HEAD(&fw_priv->list);
	INIT_LIST_HEAD(&fw_priv->pending_list);
	return fw_priv;
}

static struct fw_priv *__lookup_fw_priv(const char *fw_name) __must_hold(&fw_cache.lock)
{
	struct fw_priv *tmp;

	list_for_each_entry(tmp, &fw_cache.head, list)
		if (!strcmp(tmp->fw_name, fw_name))
			return tmp;
	return nullptr;
}

/*
 * The load for fw_name: 1 and a new reference when one is shared, 0 when a
 * new one was made, or -ENOMEM.
 */
static int alloc_lookup_fw_priv(const char *fw_name, struct fw_priv **fw_priv, void *dbuf, size_t size,
				u32 opt_flags)
{
	struct fw_priv *tmp;
	nv::guard<spinlock_t> g(&fw_cache.lock);

	if (!(opt_flags & FW_OPT_NOCACHE)) {
		tmp = __lookup_fw_priv(fw_name);
		if (tmp) {
			kref_get(&tmp->ref);
			pr_debug("firmware_class: batched request - sharing the same struct fw_priv and lookup for multiple requests\n");
			*fw_priv = tmp;
			return 1;
		}
	}
	tmp = __allocate_fw_priv(fw_name, dbuf, size);
	if (!tmp)
		return -ENOMEM;
	if (!(opt_flags & FW_OPT_NOCACHE))
		list_add(&tmp->list, &fw_cache.head);
	*fw_priv = tmp;
	return 0;
}

/* The last reference: entered with the cache's lock held, which it drops. */
static void __free_fw_priv(struct kref *ref) __releases(&fw_cache.lock) __no_thread_safety_analysis
{
	struct fw_priv *fw_priv = container_of(ref, struct fw_priv, ref);

	pr_debug("firmware_class: %s: fw-%s fw_priv=%p data=%p size=%u\n", __func__, fw_priv->fw_name, fw_priv,
		 fw_priv->data, (unsigned int)fw_priv->size);
	list_del(&fw_priv->list);
	spin_unlock(&fw_cache.lock);
	if (fw_priv->is_paged_buf) {
		vunmap(fw_priv->data);
		for (int i = 0; i < fw_priv->nr_pages; i++)
			__free_page(fw_priv->pages[i]);
		kvfree(fw_priv->pages);
	} else if (!fw_priv->allocated_size) {
		vfree(fw_priv->data);
	}
	kfree_const(fw_priv->fw_name);
	kfree(fw_priv);
}

static void free_fw_priv(struct fw_priv *fw_priv) __no_thread_safety_analysis
{
	spin_lock(&fw_cache.lock);
	if (!kref_put(&fw_priv->ref, __free_fw_priv))
		spin_unlock(&fw_cache.lock);
}

static void fw_set_page_data(struct fw_priv *fw_priv, struct firmware *fw)
{
	fw->priv = fw_priv;
	fw->pages = fw_priv->pages;
	fw->size = fw_priv->size;
	fw->data = (const u8 *)fw_priv->data;
	pr_debug("firmware_class: %s: fw-%s fw_priv=%p data=%p size=%u\n", __func__, fw_priv->fw_name, fw_priv,
		 fw_priv->data, (unsigned int)fw_priv->size);
}

static void fw_name_devm_release(struct device *dev, void *res)
{
	struct fw_name_devm *fwn = (struct fw_name_devm *)res;

	if (fwn->magic == (unsigned long)&fw_cache)
		pr_debug("firmware_class: %s: fw_name-%s devm-%p released\n", __func__, fwn->name, res);
	kfree_const(fwn->name);
}

static int fw_devm_match(struct device *dev, void *res, void *match_data)
{
	struct fw_name_devm *fwn = (struct fw_name_devm *)res;

	return fwn->magic == (unsigned long)&fw_cache && !strcmp(fwn->name, (const char *)match_data);
}

static struct fw_name_devm *fw_find_devm_name(struct device *dev, const char *name)
{
	return (struct fw_name_devm *)devres_find(dev, fw_name_devm_release, fw_devm_match, (void *)name);
}

/* Records name for dev: 1 when it is recorded already, 0 when added, or -ENOMEM. */
static int fw_add_devm_name(struct device *dev, const char *name)
{
	struct fw_name_devm *fwn;

	if (fw_find_devm_name(dev, name))
		return 1;
	fwn = (struct fw_name_devm *)devres_alloc(fw_name_devm_release, sizeof(*fwn), GFP_KERNEL);
	if (!fwn)
		return -ENOMEM;
	fwn->name = kstrdup_const(name, GFP_KERNEL);
	if (!fwn->name) {
		devres_free(fwn);
		return -ENOMEM;
	}
	fwn->magic = (unsigned long)&fw_cache;
	devres_add(dev, fwn);
	return 0;
}

/* Binds a finished load to the request's record. */
static int assign_fw(struct firmware *fw, struct device *device, u32 opt_flags)
{
	struct fw_priv *fw_priv = (struct fw_priv *)fw->priv;
	nv::guard<struct mutex> g(&fw_lock);

	if (!fw_priv->size || fw_state_is_aborted(fw_priv))
		return -ENOENT;
	if (device && (opt_flags & FW_OPT_UEVENT) && !(opt_flags & FW_OPT_NOCACHE)) {
		int ret = fw_add_devm_name(device, fw_priv->fw_name);

		if (ret < 0)
			return ret;
	}
	/* Images are kept across a suspend only while caching runs, which nothing starts here. */
	fw_set_page_data(fw_priv, fw);
	return 0;
}

static const char *const fw_path_fixed[] = {
	"/lib/firmware/updates/",
	"/lib/firmware/updates",
	"/lib/firmware/",
	"/lib/firmware",
};

/* Directory i of the search path, or NULL after the last; "" is skipped. */
static const char *fw_path_entry(unsigned int i, char *scratch, size_t len)
{
	if (i == 0)
		return fw_path_para;
	if (i > ARRAY_SIZE(fw_path_fixed))
		return nullptr;
	const char *dir = fw_path_fixed[i - 1];
	if (dir[strlen(dir) - 1] != '/')
		return dir;
	/* Followed by the kernel release. */
	snprintf(scratch, len, "%s%s", dir, init_utsname()->release);
	return scratch;
}

static int fw_get_filesystem_firmware(struct device *device, struct fw_priv *fw_priv)
{
	loff_t size;
	int rc = -ENOENT;
	char *path = (char *)kmalloc(PATH_MAX, GFP_KERNEL);
	char dir_buf[96];
	void *buffer = nullptr;
	const char *dir;
	enum kernel_read_file_id id = READING_FIRMWARE;
	loff_t msize = INT_MAX;

	if (fw_priv->data) {
		id = READING_FIRMWARE_PREALLOC_BUFFER;
		msize = (loff_t)fw_priv->allocated_size;
	}
	if (!path)
		return -ENOMEM;
	for (unsigned int i = 0; (dir = fw_path_entry(i, dir_buf, sizeof(dir_buf))); i++) {
		if (!dir[0])
			continue;
		int len = snprintf(path, PATH_MAX, "%s/%s", dir, fw_priv->fw_name);
		if (len >= PATH_MAX) {
			rc = -ENAMETOOLONG;
			break;
		}
		fw_priv->size = 0;
		buffer = fw_priv->data;
		rc = kernel_read_file_from_path(path, &buffer, &size, msize, id);
		if (rc) {
			dev_dbg(device, "loading %s failed with error %d\n", path, rc);
			continue;
		}
		dev_info(device, "firmware: direct-loading firmware %s\n", fw_priv->fw_name);
		fw_priv->data = buffer;
		fw_priv->size = (size_t)size;
		{
			nv::guard<struct mutex> g(&fw_lock);
			__fw_state_set(fw_priv, FW_STATUS_DONE);
		}
		break;
	}
	kfree(path);
	return rc;
}

static void fw_abort_batch_reqs(struct firmware *fw)
{
	struct fw_priv *fw_priv;

	if (!fw || !fw->priv)
		return;
	fw_priv = (struct fw_priv *)fw->priv;
	nv::guard<struct mutex> g(&fw_lock);
	if (!fw_state_is_aborted(fw_priv))
		__fw_state_set(fw_priv, FW_STATUS_ABORTED);
}

/* 0: a new load to read; 1: done (built in, or a shared load finished); or an error. */
static int _request_firmware_prepare(struct firmware **firmware_p, const char *name, struct device *device,
				     void *dbuf, size_t size, u32 opt_flags)
{
	struct firmware *firmware;
	struct fw_priv *fw_priv = nullptr;
	int ret;

	*firmware_p = firmware = (struct firmware *)kzalloc(sizeof(*firmware), GFP_KERNEL);
	if (!firmware) {
		dev_err(device, "%s: kmalloc(struct firmware) failed\n", __func__);
		return -ENOMEM;
	}
	if (fw_get_builtin_firmware(firmware, name, dbuf, size)) {
		dev_dbg(device, "using built-in %s\n", name);
		return 1;
	}
	ret = alloc_lookup_fw_priv(name, &fw_priv, dbuf, size, opt_flags);
	firmware->priv = fw_priv;
	if (ret > 0) {
		/* A load in progress or finished: wait for it. */
		int err = wait_for_completion_killable(&fw_priv->fw_st.completion);

		if (err)
			return err;
		if (fw_state_is_aborted(fw_priv))
			return -ENOENT;
		fw_set_page_data(fw_priv, firmware);
		return 1;
	}
	return ret;
}

static void fw_log_firmware_info(struct device *device, const char *name, int ret)
{
	static bool hinted;

	if (ret == -ENOMEM)
		return;
	dev_err(device, "firmware: failed to load %s (%d)\n", name, ret);
	if (ret == -ENOENT && !hinted) {
		hinted = true;
		pr_err("firmware_class: See the option firmware_class.path and the directory /lib/firmware for information about missing firmware\n");
	}
}

static int _request_firmware(const struct firmware **firmware_p, const char *name, struct device *device,
			     void *buf, size_t size, u32 opt_flags)
{
	struct firmware *fw = nullptr;
	int ret;

	if (!firmware_p)
		return -EINVAL;
	if (!name || name[0] == '\0') {
		ret = -EINVAL;
		goto out;
	}
	ret = _request_firmware_prepare(&fw, name, device, buf, size, opt_flags);
	if (ret) {
		/* Built in, shared, or failed. */
		if (ret > 0)
			ret = 0;
		goto out;
	}
	ret = fw_get_filesystem_firmware(device, (struct fw_priv *)fw->priv);
	if (ret) {
		fw_log_firmware_info(device, name, ret);
		if (!(opt_flags & FW_OPT_NO_WARN))
			dev_warn(device, "Direct firmware load for %s failed with error %d\n", name, ret);
		ret = firmware_fallback_sysfs(fw, name, device, opt_flags, ret);
	}
	if (!ret)
		ret = assign_fw(fw, device, opt_flags);
out:
	if (ret < 0) {
		fw_abort_batch_reqs(fw);
		release_firmware(fw);
		fw = nullptr;
	}
	*firmware_p = fw;
	return ret;
}

extern "C" {

int request_firmware(const struct firmware **firmware_p, const char *name, struct device *device)
{
	return _request_firmware(firmware_p, name, device, nullptr, 0, FW_OPT_UEVENT);
}
EXPORT_SYMBOL(request_firmware);

int firmware_request_nowarn(const struct firmware **firmware_p, const char *name, struct device *device)
{
	return _request_firmware(firmware_p, name, device, nullptr, 0, FW_OPT_UEVENT | FW_OPT_NO_WARN);
}
EXPORT_SYMBOL_GPL(firmware_request_nowarn);

int request_firmware_direct(const struct firmware **firmware_p, const char *name, struct device *device)
{
	return _request_firmware(firmware_p, name, device, nullptr, 0,
				 FW_OPT_UEVENT | FW_OPT_NO_WARN | FW_OPT_NOFALLBACK);
}
EXPORT_SYMBOL_GPL(request_firmware_direct);

int request_firmware_into_buf(const struct firmware **firmware_p, const char *name, struct device *device,
			      void *buf, size_t size)
{
	if (device) {
		nv::guard<struct mutex> g(&fw_lock);
		if (fw_find_devm_name(device, name))
			return -EOPNOTSUPP;
	}
	return _request_firmware(firmware_p, name, device, buf, size, FW_OPT_UEVENT | FW_OPT_NOCACHE);
}
EXPORT_SYMBOL(request_firmware_into_buf);

void release_firmware(const struct firmware *fw)
{
	if (!fw)
		return;
	if (!fw_is_builtin_firmware(fw)) {
		if (fw->priv)
			free_fw_priv((struct fw_priv *)fw->priv);
		else
			vfree(fw->data);
	}
	kfree(fw);
}
EXPORT_SYMBOL(release_firmware);

int firmware_request_cache(struct device *device, const char *name)
{
	int ret;
	nv::guard<struct mutex> g(&fw_lock);

	ret = fw_add_devm_name(device, name);
	return ret < 0 ? ret : 0;
}
EXPORT_SYMBOL_GPL(firmware_request_cache);

} /* extern "C" */

static void request_firmware_work_func(struct work_struct *work)
{
	struct firmware_work *fw_work = container_of(work, struct firmware_work, work);
	const struct firmware *fw;

	_request_firmware(&fw, fw_work->name, fw_work->device, nullptr, 0, fw_work->opt_flags);
	fw_work->cont(fw, fw_work->context);
	put_device(fw_work->device);
	module_put(fw_work->module);
	kfree_const(fw_work->name);
	kfree(fw_work);
}

extern "C" int request_firmware_nowait(struct module *module, bool uevent, const char *name,
				       struct device *device, gfp_t gfp, void *context,
				       void (*cont)(const struct firmware *fw, void *context))
{
	struct firmware_work *fw_work = (struct firmware_work *)kzalloc(sizeof(*fw_work), gfp);

	if (!fw_work)
		return -ENOMEM;
	fw_work->module = module;
	fw_work->name = kstrdup_const(name, gfp);
	if (!fw_work->name) {
		kfree(fw_work);
		return -ENOMEM;
	}
	fw_work->device = device;
	fw_work->context = context;
	fw_work->cont = cont;
	fw_work->opt_flags = FW_OPT_NOWAIT | (uevent ? FW_OPT_UEVENT : FW_OPT_USERHELPER);
	if (!uevent && device) {
		nv::guard<struct mutex> g(&fw_lock);
		if (fw_find_devm_name(device, name)) {
			kfree_const(fw_work->name);
			kfree(fw_work);
			return -EOPNOTSUPP;
		}
	}
	if (!try_module_get(module)) {
		kfree_const(fw_work->name);
		kfree(fw_work);
		return -EFAULT;
	}
	get_device(fw_work->device);
	INIT_WORK(&fw_work->work, request_firmware_work_func);
	schedule_work(&fw_work->work);
	return 0;
}
EXPORT_SYMBOL(request_firmware_nowait);
