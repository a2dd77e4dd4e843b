// SPDX-License-Identifier: GPL-2.0
/*
 * Removing a module: only a live module that no other module uses and
 * nobody holds a reference to; forced removal (O_TRUNC) goes past a
 * missing cleanup function or held references, tainting R.
 */
#include <norva/async.h>
#include <norva/capability.h>
#include <norva/errno.h>
#include <norva/fcntl.h>
#include <norva/kernel.h>
#include <norva/printk.h>
#include <norva/string.h>
#include <norva/uaccess.h>

#include "internal.h"

char last_unloaded_module[MODULE_NAME_LEN + 1];

extern int modules_disabled;

/* Releases the base count: 0, or -EWOULDBLOCK when references remain (unless forced). */
static int try_release_module_ref(struct module *mod)
{
	int ret = atomic_sub_return(MODULE_REF_BASE, &mod->refcnt);

	if (ret) {
		/* Give the base back, unless the count has dropped to 0 meanwhile. */
		ret = atomic_add_unless(&mod->refcnt, MODULE_REF_BASE, 0);
	}
	return ret;
}

static int try_stop_module(struct module *mod, int flags, int *forced)
{
	if (try_release_module_ref(mod) != 0) {
		*forced = flags & O_TRUNC;
		if (!*forced)
			return -EWOULDBLOCK;
		add_taint(TAINT_FORCED_RMMOD, LOCKDEP_NOW_UNRELIABLE);
	}
	mod->state = MODULE_STATE_GOING;
	return 0;
}

extern "C" long sys_delete_module(const char __user *name_user, unsigned int flags)
{
	struct module *mod;
	char name[MODULE_NAME_LEN];
	int ret, forced = 0;

	if (!capable(CAP_SYS_MODULE) || modules_disabled)
		return -EPERM;
	if (strncpy_from_user(name, name_user, MODULE_NAME_LEN - 1) < 0)
		return -EFAULT;
	name[MODULE_NAME_LEN - 1] = '\0';

	if (mutex_lock_interruptible(&module_mutex) != 0)
		return -EINTR;
	mod = find_module(name);
	if (!mod) {
		ret = -ENOENT;
		goto out;
	}
	if (!list_empty(&mod->source_list)) {
		ret = -EWOULDBLOCK;
		goto out;
	}
	if (mod->state != MODULE_STATE_LIVE) {
		pr_debug("%s already dying\n", mod->name);
		ret = -EBUSY;
		goto out;
	}
	if (mod->init && !mod->exit) {
		forced = flags & O_TRUNC;
		if (!forced) {
			ret = -EBUSY;
			goto out;
		}
		add_taint(TAINT_FORCED_RMMOD, LOCKDEP_NOW_UNRELIABLE);
	}
	ret = try_stop_module(mod, flags, &forced);
	if (ret != 0)
		goto out;
	mutex_unlock(&module_mutex);

	if (mod->exit)
		mod->exit();
	module_notify(mod, MODULE_STATE_GOING);
	async_synchronize_full();

	strscpy(last_unloaded_module, mod->name, sizeof(last_unloaded_module));
	free_module(mod);
	wake_up_all(&module_wq);
	return 0;
out:
	mutex_unlock(&module_mutex);
	return ret;
}
