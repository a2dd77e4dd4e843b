// SPDX-License-Identifier: GPL-2.0
/*
 * Replaced by debugfs when it is built: no entry can be made, which
 * publishers take as debugfs being absent. Weak, so that debugfs's own
 * definitions take over.
 */
#include <norva/debugfs.h>

extern "C" {

__weak struct dentry *debugfs_create_dir(const char *name, struct dentry *parent) { return nullptr; }

__weak struct dentry *debugfs_create_file(const char *name, umode_t mode, struct dentry *parent, void *data,
					  const struct file_operations *fops)
{
	return nullptr;
}

}
