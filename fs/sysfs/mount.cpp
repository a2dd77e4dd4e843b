// SPDX-License-Identifier: GPL-2.0
/*
 * The sysfs hierarchy's root. The tree exists without a mount; mounting it
 * (the "sysfs" file system type) comes with the kernfs super blocks.
 */
#include <norva/err.h>
#include <norva/kernfs.h>
#include <norva/sysfs.h>

static struct kernfs_root *sysfs_root;
struct kernfs_node *sysfs_root_kn;

extern "C" int sysfs_init(void)
{
	if (sysfs_root_kn)
		return 0;
	sysfs_root = kernfs_create_root(nullptr, KERNFS_ROOT_EXTRA_OPEN_PERM_CHECK, nullptr);
	if (IS_ERR(sysfs_root))
		return PTR_ERR(sysfs_root);
	sysfs_root_kn = sysfs_root->kn;
	return 0;
}
