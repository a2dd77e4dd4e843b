// SPDX-License-Identifier: GPL-2.0
/*
 * devtmpfs: a tmpfs instance of device nodes that follows the devices
 * with numbers as they are added and deleted. One kernel thread does all
 * the file-system work, rooted in an internal mount of the instance;
 * callers queue requests on their stacks and wait for them.
 */
#include <norva/completion.h>
#include <norva/dcache.h>
#include <norva/device.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/fcntl.h>
#include <norva/fs.h>
#include <norva/fs_struct.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/kdev_t.h>
#include <norva/kstrtox.h>
#include <norva/kthread.h>
#include <norva/mount.h>
#include <norva/namei.h>
#include <norva/path.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/shmem_fs.h>
#include <norva/slab.h>
#include <norva/string.h>

#include "base.h"

/* The kdevtmpfs thread, NULL while devtmpfs does not run. */
static struct task_struct *thread;

static int mount_dev;

static DEFINE_SPINLOCK(req_lock);

struct req {
	struct req *next;
	struct completion done;
	int err;
	const char *name;
	umode_t mode; /* 0: delete */
	kuid_t uid;
	kgid_t gid;
	struct device *dev;
};

static struct req *requests __guarded_by(req_lock);

static DECLARE_COMPLETION(setup_done);

static int __init mount_param(char *str)
{
	mount_dev = simple_strtoul(str, nullptr, 0);
	return 1;
}
__setup("devtmpfs.mount=", mount_param);

static struct dentry *dev_mount(struct file_system_type *fs_type, int flags, const char *dev_name, void *data)
{
	return mount_single(fs_type, flags, data, shmem_fill_super);
}

static struct file_system_type dev_fs_type = {
	.name = "devtmpfs",
	.mount = dev_mount,
	.kill_sb = kill_litter_super,
};

/* No block layer exists here: every device node is a character node. */
static inline int is_blockdev(struct device *dev)
{
	return 0;
}

static int devtmpfs_submit_req(struct req *req, const char *tmp)
{
	init_completion(&req->done);
	{
		nv::guard<spinlock_t> g(&req_lock);
		req->next = requests;
		requests = req;
	}
	wake_up_process(thread);
	wait_for_completion(&req->done);
	kfree(tmp);
	return req->err;
}

extern "C" int devtmpfs_create_node(struct device *dev)
{
	if (!thread)
		return 0;
	struct req req;
	const char *tmp = nullptr;
	req.mode = 0;
	req.uid = GLOBAL_ROOT_UID;
	req.gid = GLOBAL_ROOT_GID;
	req.name = device_get_devnode(dev, &req.mode, &req.uid, &req.gid, &tmp);
	if (!req.name)
		return -ENOMEM;
	if (req.mode == 0)
		req.mode = 0600;
	req.mode |= is_blockdev(dev) ? S_IFBLK : S_IFCHR;
	req.dev = dev;
	return devtmpfs_submit_req(&req, tmp);
}

extern "C" int devtmpfs_delete_node(struct device *dev)
{
	if (!thread)
		return 0;
	struct req req;
	const char *tmp = nullptr;
	req.name = device_get_devnode(dev, nullptr, nullptr, nullptr, &tmp);
	if (!req.name)
		return -ENOMEM;
	req.mode = 0;
	req.dev = dev;
	return devtmpfs_submit_req(&req, tmp);
}

static int dev_mkdir(const char *name, umode_t mode)
{
	struct path path;
	struct dentry *dentry = kern_path_create(AT_FDCWD, name, &path, LK_DIRECTORY);
	if (IS_ERR(dentry))
		return PTR_ERR(dentry);
	int err = vfs_mkdir(d_inode(path.dentry), dentry, mode);
	/* Marked as ours: only what devtmpfs made is ever removed by it. */
	if (!err)
		d_inode(dentry)->i_private = &thread;
	done_path_create(&path, dentry);
	return err;
}

static int create_path(const char *nodepath)
{
	char *path = kstrdup(nodepath, GFP_KERNEL);
	if (!path)
		return -ENOMEM;
	int err = 0;
	char *s = path;
	for (;;) {
		s = strchr(s, '/');
		if (!s)
			break;
		s[0] = '\0';
		err = dev_mkdir(path, 0755);
		if (err && err != -EEXIST)
			break;
		s[0] = '/';
		s++;
	}
	kfree(path);
	return err;
}

static int handle_create(const char *nodename, umode_t mode, kuid_t uid, kgid_t gid, struct device *dev)
{
	struct path path;
	struct dentry *dentry = kern_path_create(AT_FDCWD, nodename, &path, 0);
	if (dentry == ERR_PTR(-ENOENT)) {
		create_path(nodename);
		dentry = kern_path_create(AT_FDCWD, nodename, &path, 0);
	}
	if (IS_ERR(dentry))
		return PTR_ERR(dentry);

	int err = vfs_mknod(d_inode(path.dentry), dentry, mode, dev->devt);
	if (!err) {
		struct iattr newattrs;
		newattrs.ia_mode = mode;
		newattrs.ia_uid = uid;
		newattrs.ia_gid = gid;
		newattrs.ia_valid = IAV_MODE | IAV_UID | IAV_GID;
		inode_lock(d_inode(dentry));
		notify_change(dentry, &newattrs, nullptr);
		inode_unlock(d_inode(dentry));
		d_inode(dentry)->i_private = &thread;
	}
	done_path_create(&path, dentry);
	return err;
}

static int dev_rmdir(const char *name)
	__no_thread_safety_analysis /* kern_path_locked returns with the parent's inode locked */
{
	struct path parent;
	struct dentry *dentry = kern_path_locked(name, &parent);
	if (IS_ERR(dentry))
		return PTR_ERR(dentry);
	int err;
	if (d_really_is_positive(dentry)) {
		if (d_inode(dentry)->i_private == &thread)
			err = vfs_rmdir(d_inode(parent.dentry), dentry);
		else
			err = -EPERM;
	} else {
		err = -ENOENT;
	}
	dput(dentry);
	inode_unlock(d_inode(parent.dentry));
	path_put(&parent);
	return err;
}

/* Removes the now empty directories devtmpfs made for nodepath, deepest first. */
static int delete_path(const char *nodepath)
{
	char *path = kstrdup(nodepath, GFP_KERNEL);
	if (!path)
		return -ENOMEM;
	int err = 0;
	for (;;) {
		char *base = strrchr(path, '/');
		if (!base)
			break;
		base[0] = '\0';
		err = dev_rmdir(path);
		if (err)
			break;
	}
	kfree(path);
	return err;
}

/* True when the node is the one devtmpfs made for dev. */
static int dev_mynode(struct device *dev, struct inode *inode)
{
	if (inode->i_private != &thread)
		return 0;
	if (is_blockdev(dev)) {
		if (!S_ISBLK(inode->i_mode))
			return 0;
	} else {
		if (!S_ISCHR(inode->i_mode))
			return 0;
	}
	if (inode->i_rdev != dev->devt)
		return 0;
	return 1;
}

static int handle_remove(const char *nodename, struct device *dev)
	__no_thread_safety_analysis /* kern_path_locked returns with the parent's inode locked */
{
	struct path parent;
	struct dentry *dentry = kern_path_locked(nodename, &parent);
	if (IS_ERR(dentry))
		return PTR_ERR(dentry);

	int deleted = 0;
	int err = 0;
	if (d_really_is_positive(dentry)) {
		struct inode *inode = d_inode(dentry);
		if (dev_mynode(dev, inode)) {
			/* Nobody who still has it open keeps its rights. */
			struct iattr newattrs;
			newattrs.ia_uid = GLOBAL_ROOT_UID;
			newattrs.ia_gid = GLOBAL_ROOT_GID;
			newattrs.ia_mode = inode->i_mode & ~0777;
			newattrs.ia_valid = IAV_UID | IAV_GID | IAV_MODE;
			inode_lock(inode);
			notify_change(dentry, &newattrs, nullptr);
			inode_unlock(inode);
			err = vfs_unlink(d_inode(parent.dentry), dentry, nullptr);
			if (!err || err == -ENOENT)
				deleted = 1;
		}
	} else {
		err = -ENOENT;
	}
	dput(dentry);
	inode_unlock(d_inode(parent.dentry));
	path_put(&parent);
	if (deleted && strchr(nodename, '/'))
		delete_path(nodename);
	return err;
}

static int handle(const char *name, umode_t mode, kuid_t uid, kgid_t gid, struct device *dev)
{
	if (mode)
		return handle_create(name, mode, uid, gid, dev);
	return handle_remove(name, dev);
}

/*
 * No mount namespace can be made here: the thread gets a private root and
 * working directory instead, both the root of an internal mount.
 */
static int devtmpfs_setup(void)
{
	int err = unshare_fs_struct();
	if (err)
		return err;
	static char opts[] = "mode=0755";
	struct vfsmount *mnt = vfs_kern_mount(&dev_fs_type, SB_SILENT, "devtmpfs", opts);
	if (IS_ERR(mnt))
		return PTR_ERR(mnt);
	struct path root = {.mnt = mnt, .dentry = mnt->mnt_root};
	set_fs_pwd(current->fs, &root);
	set_fs_root(current->fs, &root);
	return 0;
}

static int devtmpfsd(void *p)
{
	int *err = (int *)p;
	*err = devtmpfs_setup();
	if (*err) {
		complete(&setup_done);
		return *err;
	}
	complete(&setup_done);
	for (;;) {
		spin_lock(&req_lock);
		while (requests) {
			struct req *req = requests;
			requests = nullptr;
			spin_unlock(&req_lock);
			/* Newest first. */
			while (req) {
				struct req *next = req->next;
				req->err = handle(req->name, req->mode, req->uid, req->gid, req->dev);
				complete(&req->done);
				req = next;
			}
			spin_lock(&req_lock);
		}
		__set_current_state(TASK_INTERRUPTIBLE);
		spin_unlock(&req_lock);
		schedule();
	}
	return 0;
}

extern "C" int devtmpfs_mount(const char *mntdir)
{
	if (!mount_dev)
		return 0;
	if (!thread)
		return 0;
	int err = ksys_mount("devtmpfs", mntdir, "devtmpfs", SB_SILENT, nullptr);
	if (err)
		pr_info("devtmpfs: error mounting %i\n", err);
	else
		pr_info("devtmpfs: mounted\n");
	return err;
}

extern "C" int __init devtmpfs_init(void)
{
	int err = register_filesystem(&dev_fs_type);
	if (err) {
		pr_err("devtmpfs: unable to register devtmpfs type %i\n", err);
		return err;
	}
	thread = kthread_run(devtmpfsd, &err, "kdevtmpfs");
	if (!IS_ERR(thread)) {
		wait_for_completion(&setup_done);
	} else {
		err = PTR_ERR(thread);
		thread = nullptr;
	}
	if (err) {
		pr_err("devtmpfs: unable to create devtmpfs %i\n", err);
		/* The thread ends on its own after a failed set-up. */
		thread = nullptr;
		unregister_filesystem(&dev_fs_type);
		return err;
	}
	pr_info("devtmpfs: initialized\n");
	return 0;
}
