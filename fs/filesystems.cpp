// SPDX-License-Identifier: GPL-2.0
/*
 * The registry of file-system types: a list in registration order under
 * a reader-writer lock. Lookups take a module reference on the type's
 * owner; there is no module loader for file systems yet, so a type that
 * is not registered is simply not found.
 */
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/module.h>
#include <norva/proc_fs.h>
#include <norva/rwlock.h>
#include <norva/seq_file.h>
#include <norva/sprintf.h>
#include <norva/string.h>

static struct file_system_type *file_systems;
static DEFINE_RWLOCK(file_systems_lock);

/* The link that points at the type named name[0..len), or the null link at the end. */
static struct file_system_type **find_filesystem(const char *name, unsigned int len)
{
	struct file_system_type **p;

	for (p = &file_systems; *p; p = &(*p)->next)
		if (strncmp((*p)->name, name, len) == 0 && !(*p)->name[len])
			break;
	return p;
}

static bool module_get_owner(struct module *owner)
{
	return !owner || (try_module_get && try_module_get(owner));
}

static struct file_system_type *__get_fs_type(const char *name, int len)
{
	struct file_system_type *fs;

	read_lock(&file_systems_lock);
	fs = *(find_filesystem(name, (unsigned int)len));
	if (fs && !module_get_owner(fs->owner))
		fs = NULL;
	read_unlock(&file_systems_lock);
	return fs;
}

extern "C" {

struct file_system_type *get_filesystem(struct file_system_type *fs)
{
	if (fs->owner && try_module_get)
		try_module_get(fs->owner);
	return fs;
}

void put_filesystem(struct file_system_type *fs)
{
	if (fs->owner && module_put)
		module_put(fs->owner);
}

int register_filesystem(struct file_system_type *fs)
{
	int res = 0;
	struct file_system_type **p;

	BUG_ON(strchr(fs->name, '.'));
	if (fs->next)
		return -EBUSY;
	write_lock(&file_systems_lock);
	p = find_filesystem(fs->name, strlen(fs->name));
	if (*p)
		res = -EBUSY;
	else
		*p = fs;
	write_unlock(&file_systems_lock);
	return res;
}
EXPORT_SYMBOL(register_filesystem);

/*
 * Lookups hold the read lock for as long as they look at a record, so
 * once it is unlinked under the write lock nobody still walks into it.
 */
int unregister_filesystem(struct file_system_type *fs)
{
	struct file_system_type **tmp;

	write_lock(&file_systems_lock);
	tmp = &file_systems;
	while (*tmp) {
		if (fs == *tmp) {
			*tmp = fs->next;
			fs->next = NULL;
			write_unlock(&file_systems_lock);
			return 0;
		}
		tmp = &(*tmp)->next;
	}
	write_unlock(&file_systems_lock);
	return -EINVAL;
}
EXPORT_SYMBOL(unregister_filesystem);

struct file_system_type *get_fs_type(const char *name)
{
	struct file_system_type *fs;
	const char *dot = strchr(name, '.');
	int len = dot ? (int)(dot - name) : (int)strlen(name);

	fs = __get_fs_type(name, len);
	if (fs && dot && !(fs->fs_flags & FS_HAS_SUBTYPE)) {
		put_filesystem(fs);
		fs = NULL;
	}
	return fs;
}
EXPORT_SYMBOL(get_fs_type);

/* The "filesystems" listing into a page; stops before a line might not fit. */
int get_filesystem_list(char *buf)
{
	int len = 0;
	struct file_system_type *tmp;

	read_lock(&file_systems_lock);
	tmp = file_systems;
	while (tmp && len < 4096 - 80) {
		len += sprintf(buf + len, "%s\t%s\n", (tmp->fs_flags & FS_REQUIRES_DEV) ? "" : "nodev",
			       tmp->name);
		tmp = tmp->next;
	}
	read_unlock(&file_systems_lock);
	return len;
}

} /* extern "C" */

/* /proc/filesystems: one line per registered type, in registration order. */
static int filesystems_proc_show(struct seq_file *m, void *v)
{
	struct file_system_type *tmp;

	read_lock(&file_systems_lock);
	for (tmp = file_systems; tmp; tmp = tmp->next)
		seq_printf(m, "%s\t%s\n", (tmp->fs_flags & FS_REQUIRES_DEV) ? "" : "nodev", tmp->name);
	read_unlock(&file_systems_lock);
	return 0;
}

static int __init proc_filesystems_init(void)
{
	proc_create_single("filesystems", 0, nullptr, filesystems_proc_show);
	return 0;
}
device_initcall(proc_filesystems_init);
