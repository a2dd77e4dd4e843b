// SPDX-License-Identifier: GPL-2.0
/*
 * The real root: found from "root=", mounted on "/root" with the listed
 * file-system types and moved over "/". There is no block layer, so no
 * name resolves to a block device and no block file system is
 * registered: asking for a real root ends in the Part's panic, with the
 * types tried listed.
 */
#include <norva/ctype.h>
#include <norva/delay.h>
#include <norva/fs.h>
#include <norva/device.h>
#include <norva/init.h>
#include <norva/kdev_t.h>
#include <norva/kernel.h>
#include <norva/kstrtox.h>
#include <asm/page.h>
#include <norva/namei.h>
#include <norva/mount.h>
#include <norva/open.h>
#include <norva/fs_struct.h>
#include <norva/sched.h>
#include <norva/dcache.h>
#include <norva/printk.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/syscalls.h>
#include <uapi/norva/fcntl.h>
#include <uapi/norva/mount.h>
#include <uapi/norva/stat.h>

#include "do_mounts.h"

/* The NFS root pseudo-device and the first RAM disk. */
#define Root_NFS MKDEV(0, 255)
#define Root_RAM0 MKDEV(1, 0)

extern "C" {

u32 ROOT_DEV;
int root_mountflags = MS_RDONLY | MS_SILENT;

} /* extern "C" */

char saved_root_name[64] __initdata;
static char *root_device_name __initdata;
char *root_fs_names __initdata;
static void *root_mount_data __initdata;
static int root_delay __initdata;
static int root_wait __initdata;
static int rd_doload __initdata;
static int mount_initrd __initdata = 1;

static int __init root_dev_setup(char *line)
{
	strscpy(saved_root_name, line, sizeof(saved_root_name));
	return 1;
}
__setup("root=", root_dev_setup);

static int __init fs_names_setup(char *str)
{
	root_fs_names = str;
	return 1;
}
__setup("rootfstype=", fs_names_setup);

static int __init root_data_setup(char *str)
{
	root_mount_data = str;
	return 1;
}
__setup("rootflags=", root_data_setup);

static int __init root_delay_setup(char *str)
{
	root_delay = simple_strtoul(str, NULL, 0);
	return 1;
}
__setup("rootdelay=", root_delay_setup);

static int __init rootwait_setup(char *str)
{
	if (*str)
		return 0;
	root_wait = 1;
	return 1;
}
__setup("rootwait", rootwait_setup);

static int __init readonly(char *str)
{
	if (*str)
		return 0;
	root_mountflags |= MS_RDONLY;
	return 1;
}
__setup("ro", readonly);

static int __init readwrite(char *str)
{
	if (*str)
		return 0;
	root_mountflags &= ~MS_RDONLY;
	return 1;
}
__setup("rw", readwrite);

static int __init load_ramdisk(char *str)
{
	rd_doload = simple_strtol(str, NULL, 0) & 3;
	return 1;
}
__setup("load_ramdisk=", load_ramdisk);

static int __init no_initrd(char *str)
{
	mount_initrd = 0;
	return 1;
}
__setup("noinitrd", no_initrd);

/* "PARTUUID=<uuid>[/PARTNROFF=<n>]": the syntax is checked; no block class holds partitions. */
static dev_t devt_from_partuuid(const char *uuid_str)
{
	const char *slash = strchr(uuid_str, '/');
	size_t len = slash ? (size_t)(slash - uuid_str) : strlen(uuid_str);
	int offset = 0;

	if (slash) {
		char tail;

		if (sscanf(slash + 1, "PARTNROFF=%d%c", &offset, &tail) != 1)
			goto clear_root_wait;
	}
	if (len == 0)
		goto clear_root_wait;
	return 0;

clear_root_wait:
	pr_err("VFS: PARTUUID= is invalid.\nExpected PARTUUID=<valid-uuid-id>[/PARTNROFF=%%d]\n");
	if (root_wait) {
		pr_err("Disabling rootwait; root= is invalid.\n");
		root_wait = 0;
	}
	return 0;
}

extern "C" {

dev_t name_to_dev_t(const char *name)
{
	char s[32];
	char *p;
	dev_t res = 0;
	unsigned maj, min, offset;
	char dummy;

	if (strncmp(name, "PARTUUID=", 9) == 0)
		return devt_from_partuuid(name + 9);

	if (strncmp(name, "/dev/", 5) != 0) {
		if (sscanf(name, "%u:%u%c", &maj, &min, &dummy) == 2 ||
		    sscanf(name, "%u:%u:%u:%c", &maj, &min, &offset, &dummy) == 3) {
			res = MKDEV(maj, min);
			if (maj != MAJOR(res) || min != MINOR(res))
				return 0;
		} else {
			res = new_decode_dev(simple_strtoul(name, &p, 16));
			if (*p)
				return 0;
		}
		return res;
	}
	name += 5;
	if (strcmp(name, "nfs") == 0)
		return Root_NFS;
	if (strcmp(name, "ram") == 0)
		return Root_RAM0;
	if (strlen(name) > 31)
		return 0;
	/* A disk name: "/" becomes "!"; no block layer registers disks, so none is found. */
	strcpy(s, name);
	for (p = s; *p; p++)
		if (*p == '/')
			*p = '!';
	return 0;
}
EXPORT_SYMBOL_GPL(name_to_dev_t);

} /* extern "C" */

/* Mounts name on "/root" as fs and changes the directory there. */
static int __init do_mount_root(char *name, char *fs, int flags, void *data)
{
	struct super_block *s;
	struct path pwd;
	int err = ksys_mount(name, "/root", fs, flags, data);

	if (err)
		return err;
	ksys_chdir("/root");
	get_fs_pwd(current->fs, &pwd);
	s = pwd.dentry->d_sb;
	path_put(&pwd);
	ROOT_DEV = s->s_dev;
	pr_info("VFS: Mounted root (%s filesystem)%s on device %u:%u.\n", s->s_type->name,
		sb_rdonly(s) ? " readonly" : "", MAJOR(ROOT_DEV), MINOR(ROOT_DEV));
	return 0;
}

/* Fills page with the types to try, NUL-separated, ending with an empty one. */
static void __init get_fs_names(char *page)
{
	char *s = page;

	if (root_fs_names) {
		strcpy(page, root_fs_names);
		while (*s++) {
			if (s[-1] == ',')
				s[-1] = '\0';
		}
	} else {
		int len = get_filesystem_list(page);
		char *p, *next;

		page[len] = '\0';
		for (p = page - 1; p; p = next) {
			next = strchr(++p, '\n');
			if (*p++ != '\t')
				continue;
			while ((*s++ = *p++) != '\n')
				;
			s[-1] = '\0';
		}
	}
	*s = '\0';
}

extern "C" {

void __init mount_block_root(char *name, int flags)
{
	char *fs_names = (char *)kmalloc(PAGE_SIZE, GFP_KERNEL);
	char *p;

	get_fs_names(fs_names);
retry:
	for (p = fs_names; *p; p += strlen(p) + 1) {
		int err = do_mount_root(name, p, flags, root_mount_data);

		switch (err) {
		case 0:
			goto out;
		case -EACCES:
		case -EINVAL:
			continue;
		}
		pr_emerg("VFS: Cannot open root device \"%s\" or %s: error %d\n", root_device_name,
			 name, err);
		pr_emerg("Please append a correct \"root=\" boot option; here are the available partitions:\n");
		panic("VFS: Unable to mount root fs on %s", name);
	}
	if (!(flags & MS_RDONLY)) {
		flags |= MS_RDONLY;
		goto retry;
	}
	pr_emerg("List of all partitions:\n");
	pr_emerg("No filesystem could mount root, tried: ");
	for (p = fs_names; *p; p += strlen(p) + 1)
		pr_cont(" %s", p);
	pr_cont("\n");
	panic("VFS: Unable to mount root fs on %s", name);
out:
	kfree(fs_names);
}

void __init mount_root(void)
{
	int err;

	do_unlinkat(AT_FDCWD, getname_kernel("/dev/root"));
	err = do_mknodat(AT_FDCWD, "/dev/root", S_IFBLK | 0600, new_encode_dev(ROOT_DEV));
	if (err < 0)
		pr_emerg("Failed to create /dev/root: %d\n", err);
	mount_block_root((char *)"/dev/root", root_mountflags);
}

bool __init initrd_load(void)
{
	if (mount_initrd) {
		do_unlinkat(AT_FDCWD, getname_kernel("/dev/ram"));
		do_mknodat(AT_FDCWD, "/dev/ram", S_IFBLK | 0600, new_encode_dev(Root_RAM0));
	}
	do_unlinkat(AT_FDCWD, getname_kernel("/initrd.image"));
	return false;
}

void __init prepare_namespace(void)
{
	if (root_delay) {
		pr_info("Waiting %d sec before mounting root device...\n", root_delay);
		msleep(root_delay * 1000);
	}
	/* No driver probes asynchronously, so every probe has finished by now. */
	if (saved_root_name[0]) {
		root_device_name = saved_root_name;
		if (!strncmp(root_device_name, "mtd", 3) || !strncmp(root_device_name, "ubi", 3)) {
			mount_block_root(root_device_name, root_mountflags);
			goto out;
		}
		ROOT_DEV = name_to_dev_t(root_device_name);
		if (strncmp(root_device_name, "/dev/", 5) == 0)
			root_device_name += 5;
	}
	initrd_load();
	if (ROOT_DEV == 0 && root_wait) {
		pr_info("Waiting for root device %s...\n", saved_root_name);
		while (!(ROOT_DEV = name_to_dev_t(saved_root_name)))
			msleep(5);
	}
	mount_root();
out:
	/* The new root, mounted and entered by now, becomes "/" of process 1. */
	devtmpfs_mount("dev");
	ksys_mount(".", "/", NULL, MS_MOVE, NULL);
	ksys_chroot(".");
}

} /* extern "C" */
