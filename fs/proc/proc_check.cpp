// SPDX-License-Identifier: GPL-2.0
/*
 * A test option: "proc_check=1" makes the start-up read the system files,
 * the root listing, thread-self and process 1's status files through the
 * internal proc mount and print them line by line, so that a boot log shows
 * their exact text while no mount system call exists; then it registers
 * and removes entries of its own and reports each result against the rule
 * ("ok" or "FAILED").
 */
#include <norva/cred.h>
#include <norva/dcache.h>
#include <norva/delayed_call.h>
#include <norva/err.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/kstrtox.h>
#include <norva/mount.h>
#include <norva/namei.h>
#include <norva/nsproxy.h>
#include <norva/open.h>
#include <norva/path.h>
#include <norva/pid_namespace.h>
#include <norva/printk.h>
#include <norva/readdir.h>
#include <norva/seq_file.h>
#include <norva/slab.h>
#include <norva/string.h>

#include "../mount.h"
#include "internal.h"

static bool proc_check_on __initdata;

static int __init proc_check_setup(char *str)
{
	return kstrtobool(str, &proc_check_on) == 0;
}
__setup("proc_check=", proc_check_setup);

#define PROC_CHECK_BUF 4096

static int __init proc_check_lookup(const char *name, struct path *path)
{
	struct vfsmount *mnt = init_pid_ns.proc_mnt;

	return vfs_path_lookup(mnt->mnt_root, mnt, name, 0, path);
}

static int __init proc_check_lookup_follow(const char *name, struct path *path)
{
	struct vfsmount *mnt = init_pid_ns.proc_mnt;

	return vfs_path_lookup(mnt->mnt_root, mnt, name, LK_FOLLOW, path);
}

/* Prints the file's text, one log line per text line. */
static void __init proc_check_file(const char *name, char *buf)
{
	struct path path;
	struct file *file;
	loff_t pos = 0;
	ssize_t len = 0, n;
	char *line, *next;
	int err = proc_check_lookup(name, &path);

	if (err) {
		pr_info("proc_check: %s: lookup error %d\n", name, err);
		return;
	}
	file = dentry_open(&path, O_RDONLY, current_cred());
	path_put(&path);
	if (IS_ERR(file)) {
		pr_info("proc_check: %s: open error %ld\n", name, PTR_ERR(file));
		return;
	}
	while (len < PROC_CHECK_BUF - 1 &&
	       (n = kernel_read(file, buf + len, PROC_CHECK_BUF - 1 - len, &pos)) > 0)
		len += n;
	fput(file);
	if (n < 0 && !len) {
		pr_info("proc_check: %s: read error %d\n", name, (int)n);
		return;
	}
	buf[len] = '\0';
	for (line = buf; *line; line = next) {
		next = strchrnul(line, '\n');
		if (*next)
			*next++ = '\0';
		pr_info("proc_check: %s: %s\n", name, line);
	}
}

struct proc_check_dir {
	struct dir_context ctx;
	char *buf;
	size_t len;
};

static int proc_check_actor(struct dir_context *ctx, const char *name, int namelen, loff_t offset,
			    u64 ino, unsigned int d_type)
{
	struct proc_check_dir *d = container_of(ctx, struct proc_check_dir, ctx);

	if (d->len + namelen + 2 >= PROC_CHECK_BUF)
		return -ENOSPC;
	if (d->len)
		d->buf[d->len++] = ' ';
	memcpy(d->buf + d->len, name, namelen);
	d->len += namelen;
	d->buf[d->len] = '\0';
	return 0;
}

/* Prints the names of a directory in listing order, on one line. */
static void __init proc_check_dir(const char *name, char *buf)
{
	struct proc_check_dir d = { { proc_check_actor, 0 }, buf, 0 };
	struct path path;
	struct file *file;
	int err = proc_check_lookup_follow(name, &path);

	buf[0] = '\0';
	if (err) {
		pr_info("proc_check: ls %s: lookup error %d\n", name, err);
		return;
	}
	file = dentry_open(&path, O_RDONLY | O_DIRECTORY, current_cred());
	path_put(&path);
	if (IS_ERR(file)) {
		pr_info("proc_check: ls %s: open error %ld\n", name, PTR_ERR(file));
		return;
	}
	err = iterate_dir(file, &d.ctx);
	fput(file);
	pr_info("proc_check: ls %s: %s (%d)\n", name, buf, err);
}

static void __init proc_check_link(const char *name)
{
	DEFINE_DELAYED_CALL(done);
	struct path path;
	const char *link;
	int err = proc_check_lookup(name, &path);

	if (err) {
		pr_info("proc_check: readlink %s: lookup error %d\n", name, err);
		return;
	}
	link = vfs_get_link(path.dentry, &done);
	if (IS_ERR(link))
		pr_info("proc_check: readlink %s: error %ld\n", name, PTR_ERR(link));
	else
		pr_info("proc_check: readlink %s: %s\n", name, link);
	do_delayed_call(&done);
	path_put(&path);
}

static void __init proc_check_result(const char *what, bool ok)
{
	pr_info("proc_check: %s: %s\n", what, ok ? "ok" : "FAILED");
}

static int proc_check_show(struct seq_file *m, void *v)
{
	seq_puts(m, "text\n");
	return 0;
}

static int proc_check_releases;

static int proc_check_open(struct inode *inode, struct file *file)
{
	return single_open(file, proc_check_show, nullptr);
}

static int proc_check_release(struct inode *inode, struct file *file)
{
	proc_check_releases++;
	return single_release(inode, file);
}

static const struct file_operations proc_check_fops = {
	.llseek = seq_lseek,
	.read = seq_read,
	.open = proc_check_open,
	.release = proc_check_release,
};

/* Registration rules: names, order, link counts, removal and rundown. */
static void __init proc_check_registry(char *buf)
{
	struct proc_dir_entry *dir = proc_mkdir("proc_check", nullptr), *sub, *e;
	static const char *const names[] __initconst = { "cpuinfo", "kmsg", "net", "bus", "fs" };
	char longname[257];
	struct path path;
	struct file *file;
	loff_t pos = 0;
	nlink_t nlink;
	ssize_t n;

	if (!dir) {
		proc_check_result("mkdir", false);
		return;
	}
	for (const char *name : names)
		proc_create_single(name, 0, dir, proc_check_show);
	proc_check_dir("proc_check", buf);

	memset(longname, 'a', 256);
	longname[256] = '\0';
	proc_check_result("256-byte name refused", !proc_create_single(longname, 0, dir, proc_check_show));
	longname[255] = '\0';
	e = proc_create_single(longname, 0, dir, proc_check_show);
	proc_check_result("255-byte name taken", e && e->name != e->inline_name);
	proc_check_result("empty name refused", !proc_create_single("", 0, dir, proc_check_show));
	proc_check_result("dot refused", !proc_mkdir(".", dir));
	proc_check_result("dot-dot refused", !proc_mkdir("..", dir));
	proc_check_result("number in the root refused", !proc_mkdir("123", nullptr));
	e = proc_mkdir("0123", nullptr);
	proc_check_result("leading zero in the root taken", e != nullptr);
	proc_remove(e);
	e = proc_mkdir("123", dir);
	proc_check_result("number in a directory taken", e && e->name == e->inline_name);
	proc_check_result("missing parent refused", !proc_mkdir("proc_check/nodir/x", nullptr));
	proc_check_result("duplicate refused", !proc_create_single("kmsg", 0, dir, proc_check_show));
	proc_create_mount_point("proc_check/mnt");
	proc_check_result("mount point stays empty", !proc_mkdir("proc_check/mnt/x", nullptr));
	e = proc_symlink("link", dir, "kmsg");
	proc_check_result("link size is the target length", e && e->size == 4);

	nlink = dir->nlink;
	proc_create_single("reg", 0, dir, proc_check_show);
	remove_proc_entry("reg", dir);
	proc_check_result("file removal keeps the raised link count", dir->nlink == nlink + 1);
	nlink = dir->nlink;
	proc_mkdir("sub", dir);
	remove_proc_entry("sub", dir);
	proc_check_result("directory removal restores the link count", dir->nlink == nlink);

	/* A file open across its removal: the release step runs once, reads fail. */
	proc_create_data("open", 0, dir, &proc_check_fops, nullptr);
	file = nullptr;
	if (!proc_check_lookup("proc_check/open", &path)) {
		file = dentry_open(&path, O_RDONLY, current_cred());
		path_put(&path);
	}
	if (IS_ERR_OR_NULL(file)) {
		proc_check_result("open", false);
	} else {
		n = kernel_read(file, buf, 16, &pos);
		proc_check_result("read before removal", n == 5 && !memcmp(buf, "text\n", 5));
		remove_proc_entry("open", dir);
		proc_check_result("release ran at removal", proc_check_releases == 1);
		pos = 0;
		n = kernel_read(file, buf, 16, &pos);
		proc_check_result("read after removal is -EIO", n == -EIO);
		fput(file);
		proc_check_result("close after removal releases nothing more", proc_check_releases == 1);
	}
	proc_check_result("removed name is gone", proc_check_lookup("proc_check/open", &path) == -ENOENT);

	sub = proc_mkdir("full", dir);
	proc_mkdir("inner", sub);
	proc_create_single("leaf", 0, sub, proc_check_show);
	remove_proc_entry("full", dir);
	proc_check_result("subtree removal", remove_proc_subtree("proc_check", nullptr) == 0);
	proc_check_result("subtree gone", remove_proc_subtree("proc_check", nullptr) == -ENOENT);
	/* The initial mount namespace's file takes the first number, /proc/self the next. */
	proc_check_result("first dynamic inode number",
			  current->nsproxy->mnt_ns->ns.inum == 0xF0000000 &&
				  d_inode(init_pid_ns.proc_self)->i_ino == 0xF0000001);
}

/* A mount as user space would make it, with options, on the namespace's super block. */
static int __init proc_check_user_mount(const char *options)
{
	char opts[64];
	struct vfsmount *mnt;

	strscpy(opts, options, sizeof(opts));
	mnt = vfs_kern_mount(&proc_fs_type, 0, "proc", opts);
	if (IS_ERR(mnt))
		return PTR_ERR(mnt);
	mntput(mnt);
	return 0;
}

static void __init proc_check_options(void)
{
	struct pid_namespace *ns = &init_pid_ns;
	char opts[32];

	proc_check_result("new mount applies hidepid and gid",
			  !proc_check_user_mount("hidepid=2,gid=5") && ns->hide_pid == 2 &&
				  gid_eq(ns->pid_gid, KGIDT_INIT(5)));
	proc_check_result("hidepid=3 refused", proc_check_user_mount("hidepid=1,hidepid=3") == -EINVAL &&
						       ns->hide_pid == 1);
	proc_check_result("unknown word refused after an applied option",
			  proc_check_user_mount("hidepid=0,nosuchopt") == -EINVAL && ns->hide_pid == 0);
	strscpy(opts, "gid=0", sizeof(opts));
	proc_check_result("remount", !proc_remount(ns->proc_mnt->mnt_sb, nullptr, opts) &&
					     gid_eq(ns->pid_gid, GLOBAL_ROOT_GID));
}

static int __init proc_check_run(void)
{
	static const char *const files[] __initconst = {
		"version", "cmdline", "loadavg", "uptime", "filesystems", "meminfo",
		"1/stat", "1/statm", "1/status", "1/task/1/stat",
	};
	char *buf;

	if (!proc_check_on)
		return 0;
	if (!init_pid_ns.proc_mnt) {
		pr_info("proc_check: no internal mount\n");
		return 0;
	}
	buf = (char *)kmalloc(PROC_CHECK_BUF, GFP_KERNEL);
	if (!buf)
		return 0;
	proc_check_dir(".", buf);
	proc_check_dir("1", buf);
	proc_check_dir("1/task", buf);
	proc_check_dir("thread-self", buf);
	for (const char *name : files)
		proc_check_file(name, buf);
	proc_check_link("self");
	proc_check_link("thread-self");
	proc_check_link("mounts");
	proc_check_file("nonexistent", buf);
	proc_check_registry(buf);
	proc_check_options();
	kfree(buf);
	pr_info("proc_check: done\n");
	return 0;
}
late_initcall(proc_check_run);
