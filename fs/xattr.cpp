// SPDX-License-Identifier: GPL-2.0
/*
 * Extended attributes: the twelve system calls, the permission rule of
 * each namespace, the dispatch of a name to the file system's handler,
 * and the in-memory attribute lists of tmpfs-like file systems.
 *
 * No file system here holds leases, so no delegation is ever broken
 * before a change; the security framework's hooks are consulted.
 */
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/mount.h>
#include <norva/namei.h>
#include <norva/posix_acl.h>
#include <norva/security.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/uaccess.h>
#include <norva/xattr.h>
#include <asm/uaccess.h>

static const char *strcmp_prefix(const char *a, const char *a_prefix)
{
	while (*a_prefix && *a == *a_prefix) {
		a++;
		a_prefix++;
	}
	return *a_prefix ? nullptr : a;
}

/* The handler of name on the inode's file system; *name is advanced past the prefix. */
static const struct xattr_handler *xattr_resolve_name(struct inode *inode, const char **name)
{
	const struct xattr_handler **handlers = inode->i_sb->s_xattr;
	const struct xattr_handler *handler;

	if (!(inode->i_opflags & IOPF_XATTR)) {
		if (unlikely(is_bad_inode(inode)))
			return (const struct xattr_handler *)ERR_PTR(-EIO);
		return (const struct xattr_handler *)ERR_PTR(-EOPNOTSUPP);
	}
	for (handler = handlers ? *handlers : nullptr; handler; handler = *++handlers) {
		const char *n = strcmp_prefix(*name, handler->prefix ? handler->prefix : handler->name);
		if (n) {
			if (!handler->prefix ^ !*n) {
				if (*n)
					continue;
				return (const struct xattr_handler *)ERR_PTR(-EINVAL);
			}
			*name = n;
			return handler;
		}
	}
	return (const struct xattr_handler *)ERR_PTR(-EOPNOTSUPP);
}

/* The namespace rule; mask MASK_WRITE or MASK_READ. */
static int xattr_permission(struct inode *inode, const char *name, int mask)
{
	if (mask & MASK_WRITE) {
		if (IS_IMMUTABLE(inode) || IS_APPEND(inode))
			return -EPERM;
		/* Writing an inode whose ids do not map would store garbage. */
		if (!uid_valid(inode->i_uid) || !gid_valid(inode->i_gid))
			return -EPERM;
	}

	/* Security modules and the file system decide on these. */
	if (!strncmp(name, XATTR_SECURITY_PREFIX, XATTR_SECURITY_PREFIX_LEN) ||
	    !strncmp(name, XATTR_SYSTEM_PREFIX, XATTR_SYSTEM_PREFIX_LEN))
		return 0;

	/* Invisible without the capability. */
	if (!strncmp(name, XATTR_TRUSTED_PREFIX, XATTR_TRUSTED_PREFIX_LEN)) {
		if (!capable(CAP_SYS_ADMIN))
			return (mask & MASK_WRITE) ? -EPERM : -ENODATA;
		return 0;
	}

	/* Only regular files and directories carry user attributes. */
	if (!strncmp(name, XATTR_USER_PREFIX, XATTR_USER_PREFIX_LEN)) {
		if (!S_ISREG(inode->i_mode) && !S_ISDIR(inode->i_mode))
			return (mask & MASK_WRITE) ? -EPERM : -ENODATA;
		if (S_ISDIR(inode->i_mode) && (inode->i_mode & S_ISVTX) && (mask & MASK_WRITE) &&
		    !inode_owner_or_capable(inode))
			return -EPERM;
	}

	return inode_permission(inode, mask);
}

static void fsnotify_xattr(struct dentry *dentry)
{
	/* No file-change notification is built: nobody can watch attributes. */
}

extern "C" {

const char *xattr_full_name(const struct xattr_handler *handler, const char *name)
{
	size_t prefix_len = strlen(handler->prefix ?: handler->name);

	return name - prefix_len;
}
EXPORT_SYMBOL(xattr_full_name);

int __vfs_setxattr(struct dentry *dentry, struct inode *inode, const char *name,
		   const void *value, size_t size, int flags)
{
	const struct xattr_handler *handler = xattr_resolve_name(inode, &name);

	if (IS_ERR(handler))
		return PTR_ERR(handler);
	if (!handler->set)
		return -EOPNOTSUPP;
	/* An empty value is stored, not taken for a removal. */
	if (size == 0)
		value = "";
	return handler->set(handler, dentry, inode, name, value, size, flags);
}
EXPORT_SYMBOL(__vfs_setxattr);

int __vfs_setxattr_noperm(struct dentry *dentry, const char *name, const void *value, size_t size,
			  int flags)
{
	struct inode *inode = dentry->d_inode;
	int error = -EAGAIN;
	int issec = !strncmp(name, XATTR_SECURITY_PREFIX, XATTR_SECURITY_PREFIX_LEN);

	if (issec)
		inode->i_flags &= ~IFLAG_NOSEC;
	if (inode->i_opflags & IOPF_XATTR) {
		error = __vfs_setxattr(dentry, inode, name, value, size, flags);
		if (!error) {
			fsnotify_xattr(dentry);
			security_inode_post_setxattr(dentry, name, value, size, flags);
		}
	} else {
		if (unlikely(is_bad_inode(inode)))
			return -EIO;
	}
	if (error == -EAGAIN) {
		error = -EOPNOTSUPP;
		if (issec) {
			const char *suffix = name + XATTR_SECURITY_PREFIX_LEN;
			error = security_inode_setsecurity(inode, suffix, value, size, flags);
			if (!error)
				fsnotify_xattr(dentry);
		}
	}
	return error;
}

int __vfs_setxattr_locked(struct dentry *dentry, const char *name, const void *value, size_t size,
			  int flags, struct inode **delegated_inode)
{
	struct inode *inode = dentry->d_inode;
	int error;

	error = xattr_permission(inode, name, MASK_WRITE);
	if (error)
		return error;
	error = security_inode_setxattr(dentry, name, value, size, flags);
	if (error)
		return error;
	return __vfs_setxattr_noperm(dentry, name, value, size, flags);
}
EXPORT_SYMBOL_GPL(__vfs_setxattr_locked);

int vfs_setxattr(struct dentry *dentry, const char *name, const void *value, size_t size,
		 int flags)
{
	struct inode *inode = dentry->d_inode;
	int error;

	inode_lock(inode);
	error = __vfs_setxattr_locked(dentry, name, value, size, flags, nullptr);
	inode_unlock(inode);
	return error;
}
EXPORT_SYMBOL_GPL(vfs_setxattr);

ssize_t __vfs_getxattr(struct dentry *dentry, struct inode *inode, const char *name, void *value,
		       size_t size)
{
	const struct xattr_handler *handler = xattr_resolve_name(inode, &name);

	if (IS_ERR(handler))
		return PTR_ERR(handler);
	if (!handler->get)
		return -EOPNOTSUPP;
	return handler->get(handler, dentry, inode, name, value, size);
}
EXPORT_SYMBOL(__vfs_getxattr);

/* The security module's copy of a "security." value, when it keeps one. */
static ssize_t xattr_getsecurity(struct inode *inode, const char *name, void *value, size_t size)
{
	void *buffer = nullptr;
	ssize_t len;

	if (!value || !size)
		return security_inode_getsecurity(inode, name, &buffer, false);

	len = security_inode_getsecurity(inode, name, &buffer, true);
	if (len < 0)
		return len;
	if ((size_t)len > size) {
		len = -ERANGE;
	} else {
		memcpy(value, buffer, len);
	}
	kfree(buffer);
	return len;
}

ssize_t vfs_getxattr(struct dentry *dentry, const char *name, void *value, size_t size)
{
	struct inode *inode = dentry->d_inode;
	int error;

	error = xattr_permission(inode, name, MASK_READ);
	if (error)
		return error;
	error = security_inode_getxattr(dentry, name);
	if (error)
		return error;

	if (!strncmp(name, XATTR_SECURITY_PREFIX, XATTR_SECURITY_PREFIX_LEN)) {
		const char *suffix = name + XATTR_SECURITY_PREFIX_LEN;
		ssize_t ret = xattr_getsecurity(inode, suffix, value, size);
		if (ret != -EOPNOTSUPP)
			return ret;
	}
	return __vfs_getxattr(dentry, inode, name, value, size);
}
EXPORT_SYMBOL_GPL(vfs_getxattr);

ssize_t vfs_getxattr_alloc(struct dentry *dentry, const char *name, char **xattr_value,
			   size_t xattr_size, gfp_t flags)
{
	const struct xattr_handler *handler;
	struct inode *inode = dentry->d_inode;
	char *value = *xattr_value;
	int error;

	error = xattr_permission(inode, name, MASK_READ);
	if (error)
		return error;

	handler = xattr_resolve_name(inode, &name);
	if (IS_ERR(handler))
		return PTR_ERR(handler);
	if (!handler->get)
		return -EOPNOTSUPP;
	error = handler->get(handler, dentry, inode, name, nullptr, 0);
	if (error < 0)
		return error;

	if (!value || (size_t)error > xattr_size) {
		value = (char *)krealloc(*xattr_value, error + 1, flags);
		if (!value)
			return -ENOMEM;
		memset(value, 0, error + 1);
	}

	error = handler->get(handler, dentry, inode, name, value, error);
	*xattr_value = value;
	return error;
}

ssize_t vfs_listxattr(struct dentry *dentry, char *list, size_t size)
{
	struct inode *inode = d_inode(dentry);
	ssize_t error;

	error = security_inode_listxattr(dentry);
	if (error)
		return error;
	if (inode->i_op->listxattr && (inode->i_opflags & IOPF_XATTR)) {
		error = inode->i_op->listxattr(dentry, list, size);
	} else {
		error = security_inode_listsecurity(inode, list, size);
		if (size && (size_t)error > size)
			error = -ERANGE;
	}
	return error;
}
EXPORT_SYMBOL_GPL(vfs_listxattr);

int __vfs_removexattr(struct dentry *dentry, const char *name)
{
	struct inode *inode = d_inode(dentry);
	const struct xattr_handler *handler = xattr_resolve_name(inode, &name);

	if (IS_ERR(handler))
		return PTR_ERR(handler);
	if (!handler->set)
		return -EOPNOTSUPP;
	return handler->set(handler, dentry, inode, name, nullptr, 0, XATTR_REPLACE);
}
EXPORT_SYMBOL(__vfs_removexattr);

int __vfs_removexattr_locked(struct dentry *dentry, const char *name,
			     struct inode **delegated_inode)
{
	struct inode *inode = dentry->d_inode;
	int error;

	error = xattr_permission(inode, name, MASK_WRITE);
	if (error)
		return error;
	error = security_inode_removexattr(dentry, name);
	if (error)
		return error;
	error = __vfs_removexattr(dentry, name);
	if (!error)
		fsnotify_xattr(dentry);
	return error;
}
EXPORT_SYMBOL_GPL(__vfs_removexattr_locked);

int vfs_removexattr(struct dentry *dentry, const char *name)
{
	struct inode *inode = dentry->d_inode;
	int error;

	inode_lock(inode);
	error = __vfs_removexattr_locked(dentry, name, nullptr);
	inode_unlock(inode);
	return error;
}
EXPORT_SYMBOL_GPL(vfs_removexattr);

} /* extern "C" */

/* ---------------------------------------------------------------------- */
/* The system calls. */

/* Copies an attribute name in: -ERANGE when empty or 256 bytes or more. */
static int copy_xattr_name(char *kname, const char __user *name)
{
	long error = strncpy_from_user(kname, name, XATTR_NAME_MAX + 1);

	if (error == 0 || error == XATTR_NAME_MAX + 1)
		return -ERANGE;
	return error < 0 ? (int)error : 0;
}

static bool is_acl_name(const char *kname)
{
	return !strcmp(kname, XATTR_NAME_POSIX_ACL_ACCESS) ||
	       !strcmp(kname, XATTR_NAME_POSIX_ACL_DEFAULT);
}

static long setxattr(struct dentry *d, const char __user *name, const void __user *value,
		     size_t size, int flags)
{
	int error;
	void *kvalue = nullptr;
	char kname[XATTR_NAME_MAX + 1];

	if (flags & ~(XATTR_CREATE | XATTR_REPLACE))
		return -EINVAL;

	error = copy_xattr_name(kname, name);
	if (error)
		return error;

	if (size) {
		if (size > XATTR_SIZE_MAX)
			return -E2BIG;
		kvalue = kvmalloc(size, GFP_KERNEL);
		if (!kvalue)
			return -ENOMEM;
		if (copy_from_user(kvalue, value, size)) {
			error = -EFAULT;
			goto out;
		}
		if (is_acl_name(kname))
			posix_acl_fix_xattr_from_user(kvalue, size);
		else if (strcmp(kname, XATTR_NAME_CAPS) == 0) {
			error = cap_convert_nscap(d, &kvalue, size);
			if (error < 0)
				goto out;
			size = error;
		}
	}

	error = vfs_setxattr(d, kname, kvalue, size, flags);
out:
	kvfree(kvalue);
	return error;
}

/*
 * op(dentry) on the file at pathname, with write access to its mount when
 * write is set; the lookup is repeated once with revalidation after -ESTALE.
 */
template <class Op>
static long on_path(const char __user *pathname, unsigned int lookup_flags, bool write, Op op)
{
	struct path path;
	long error;
retry:
	error = user_path_at(AT_FDCWD, pathname, lookup_flags, &path);
	if (error)
		return error;
	error = write ? mnt_want_write(path.mnt) : 0;
	if (!error) {
		error = op(path.dentry);
		if (write)
			mnt_drop_write(path.mnt);
	}
	path_put(&path);
	if (error == -ESTALE && !(lookup_flags & LK_REVAL)) {
		lookup_flags |= LK_REVAL;
		goto retry;
	}
	return error;
}

/* op(dentry) on the file open on fd, with write access to its mount when write is set. */
template <class Op>
static long on_fd(int fd, bool write, Op op)
{
	struct fd f = fdget(fd);
	long error = -EBADF;

	if (!f.file)
		return error;
	error = write ? mnt_want_write_file(f.file) : 0;
	if (!error) {
		error = op(f.file->f_path.dentry);
		if (write)
			mnt_drop_write_file(f.file);
	}
	fdput(f);
	return error;
}

static ssize_t getxattr(struct dentry *d, const char __user *name, void __user *value,
			size_t size)
{
	ssize_t error;
	void *kvalue = nullptr;
	char kname[XATTR_NAME_MAX + 1];

	error = copy_xattr_name(kname, name);
	if (error)
		return error;

	if (size) {
		if (size > XATTR_SIZE_MAX)
			size = XATTR_SIZE_MAX;
		kvalue = kvzalloc(size, GFP_KERNEL);
		if (!kvalue)
			return -ENOMEM;
	}

	error = vfs_getxattr(d, kname, kvalue, size);
	if (error > 0) {
		if (is_acl_name(kname))
			posix_acl_fix_xattr_to_user(kvalue, error);
		if (size && copy_to_user(value, kvalue, error))
			error = -EFAULT;
	} else if (error == -ERANGE && size >= XATTR_SIZE_MAX) {
		/* Not even the largest buffer would hold it. */
		error = -E2BIG;
	}

	kvfree(kvalue);
	return error;
}

static ssize_t listxattr(struct dentry *d, char __user *list, size_t size)
{
	ssize_t error;
	char *klist = nullptr;

	if (size) {
		if (size > XATTR_LIST_MAX)
			size = XATTR_LIST_MAX;
		klist = (char *)kvmalloc(size, GFP_KERNEL);
		if (!klist)
			return -ENOMEM;
	}

	error = vfs_listxattr(d, klist, size);
	if (error > 0) {
		if (size && copy_to_user(list, klist, error))
			error = -EFAULT;
	} else if (error == -ERANGE && size >= XATTR_LIST_MAX) {
		error = -E2BIG;
	}

	kvfree(klist);
	return error;
}

static long removexattr(struct dentry *d, const char __user *name)
{
	int error;
	char kname[XATTR_NAME_MAX + 1];

	error = copy_xattr_name(kname, name);
	if (error)
		return error;
	return vfs_removexattr(d, kname);
}

extern "C" {

long sys_setxattr(const char __user *pathname, const char __user *name, const void __user *value,
		  size_t size, int flags)
{
	return on_path(pathname, LK_FOLLOW, true,
		       [=](struct dentry *d) { return setxattr(d, name, value, size, flags); });
}

long sys_lsetxattr(const char __user *pathname, const char __user *name,
		   const void __user *value, size_t size, int flags)
{
	return on_path(pathname, 0, true,
		       [=](struct dentry *d) { return setxattr(d, name, value, size, flags); });
}

long sys_fsetxattr(int fd, const char __user *name, const void __user *value, size_t size,
		   int flags)
{
	return on_fd(fd, true, [=](struct dentry *d) { return setxattr(d, name, value, size, flags); });
}

long sys_getxattr(const char __user *pathname, const char __user *name, void __user *value,
		  size_t size)
{
	return on_path(pathname, LK_FOLLOW, false,
		       [=](struct dentry *d) { return getxattr(d, name, value, size); });
}

long sys_lgetxattr(const char __user *pathname, const char __user *name, void __user *value,
		   size_t size)
{
	return on_path(pathname, 0, false,
		       [=](struct dentry *d) { return getxattr(d, name, value, size); });
}

long sys_fgetxattr(int fd, const char __user *name, void __user *value, size_t size)
{
	return on_fd(fd, false, [=](struct dentry *d) { return getxattr(d, name, value, size); });
}

long sys_listxattr(const char __user *pathname, char __user *list, size_t size)
{
	return on_path(pathname, LK_FOLLOW, false,
		       [=](struct dentry *d) { return listxattr(d, list, size); });
}

long sys_llistxattr(const char __user *pathname, char __user *list, size_t size)
{
	return on_path(pathname, 0, false, [=](struct dentry *d) { return listxattr(d, list, size); });
}

long sys_flistxattr(int fd, char __user *list, size_t size)
{
	return on_fd(fd, false, [=](struct dentry *d) { return listxattr(d, list, size); });
}

long sys_removexattr(const char __user *pathname, const char __user *name)
{
	return on_path(pathname, LK_FOLLOW, true,
		       [=](struct dentry *d) { return removexattr(d, name); });
}

long sys_lremovexattr(const char __user *pathname, const char __user *name)
{
	return on_path(pathname, 0, true, [=](struct dentry *d) { return removexattr(d, name); });
}

long sys_fremovexattr(int fd, const char __user *name)
{
	return on_fd(fd, true, [=](struct dentry *d) { return removexattr(d, name); });
}

/* ---------------------------------------------------------------------- */
/* Handler listing and the in-memory lists. */

ssize_t generic_listxattr(struct dentry *dentry, char *buffer, size_t buffer_size)
{
	const struct xattr_handler *handler, **handlers = dentry->d_sb->s_xattr;
	unsigned int size = 0;

	if (!buffer) {
		for (; handlers && (handler = *handlers); handlers++) {
			if (!handler->name || (handler->list && !handler->list(dentry)))
				continue;
			size += strlen(handler->name) + 1;
		}
	} else {
		char *buf = buffer;
		size_t len;

		for (; handlers && (handler = *handlers); handlers++) {
			if (!handler->name || (handler->list && !handler->list(dentry)))
				continue;
			len = strlen(handler->name);
			if (len + 1 > buffer_size)
				return -ERANGE;
			memcpy(buf, handler->name, len + 1);
			buf += len + 1;
			buffer_size -= len + 1;
		}
		size = buf - buffer;
	}
	return size;
}
EXPORT_SYMBOL(generic_listxattr);

struct simple_xattr *simple_xattr_alloc(const void *value, size_t size)
{
	struct simple_xattr *new_xattr;
	size_t len;

	/* The whole block must not overflow. */
	len = sizeof(*new_xattr) + size;
	if (len < sizeof(*new_xattr))
		return nullptr;

	new_xattr = (struct simple_xattr *)kmalloc(len, GFP_KERNEL);
	if (!new_xattr)
		return nullptr;

	new_xattr->size = size;
	memcpy(new_xattr->value, value, size);
	return new_xattr;
}

int simple_xattr_get(struct simple_xattrs *xattrs, const char *name, void *buffer, size_t size)
{
	struct simple_xattr *xattr;
	int ret = -ENODATA;

	nv::guard<spinlock_t> g(&xattrs->lock);
	list_for_each_entry(xattr, &xattrs->head, list) {
		if (strcmp(name, xattr->name))
			continue;
		ret = xattr->size;
		if (buffer) {
			if (size < xattr->size)
				ret = -ERANGE;
			else
				memcpy(buffer, xattr->value, xattr->size);
		}
		break;
	}
	return ret;
}

int simple_xattr_set(struct simple_xattrs *xattrs, const char *name, const void *value,
		     size_t size, int flags)
{
	struct simple_xattr *xattr;
	struct simple_xattr *new_xattr = nullptr;
	int err = 0;

	/* The new entry is prepared before the lock: no allocation under it. */
	if (value) {
		new_xattr = simple_xattr_alloc(value, size);
		if (!new_xattr)
			return -ENOMEM;
		new_xattr->name = kstrdup(name, GFP_KERNEL);
		if (!new_xattr->name) {
			kfree(new_xattr);
			return -ENOMEM;
		}
	}

	spin_lock(&xattrs->lock);
	list_for_each_entry(xattr, &xattrs->head, list) {
		if (!strcmp(name, xattr->name)) {
			if (flags & XATTR_CREATE) {
				xattr = new_xattr;
				err = -EEXIST;
			} else if (new_xattr) {
				list_replace(&xattr->list, &new_xattr->list);
			} else {
				list_del(&xattr->list);
			}
			goto out;
		}
	}
	if (flags & XATTR_REPLACE) {
		xattr = new_xattr;
		err = -ENODATA;
	} else {
		list_add(&new_xattr->list, &xattrs->head);
		xattr = nullptr;
	}
out:
	spin_unlock(&xattrs->lock);
	/* The replaced, removed or refused entry is freed after the lock. */
	if (xattr) {
		kfree(xattr->name);
		kfree(xattr);
	}
	return err;
}

static bool xattr_is_trusted(const char *name)
{
	return !strncmp(name, XATTR_TRUSTED_PREFIX, XATTR_TRUSTED_PREFIX_LEN);
}

int xattr_list_one(char **buffer, ssize_t *remaining_size, const char *name)
{
	size_t len = strlen(name) + 1;

	if (*buffer) {
		if (*remaining_size < (ssize_t)len)
			return -ERANGE;
		memcpy(*buffer, name, len);
		*buffer += len;
	}
	*remaining_size -= len;
	return 0;
}

ssize_t simple_xattr_list(struct inode *inode, struct simple_xattrs *xattrs, char *buffer,
			  size_t size)
{
	bool trusted = capable(CAP_SYS_ADMIN);
	struct simple_xattr *xattr;
	ssize_t remaining_size = size;
	int err = 0;

	if (IS_POSIXACL(inode)) {
		if (inode->i_acl) {
			err = xattr_list_one(&buffer, &remaining_size, XATTR_NAME_POSIX_ACL_ACCESS);
			if (err)
				return err;
		}
		if (inode->i_default_acl) {
			err = xattr_list_one(&buffer, &remaining_size, XATTR_NAME_POSIX_ACL_DEFAULT);
			if (err)
				return err;
		}
	}

	{
		nv::guard<spinlock_t> g(&xattrs->lock);
		list_for_each_entry(xattr, &xattrs->head, list) {
			if (!trusted && xattr_is_trusted(xattr->name))
				continue;
			err = xattr_list_one(&buffer, &remaining_size, xattr->name);
			if (err)
				break;
		}
	}
	return err ? err : (ssize_t)size - remaining_size;
}

void simple_xattr_list_add(struct simple_xattrs *xattrs, struct simple_xattr *new_xattr)
{
	nv::guard<spinlock_t> g(&xattrs->lock);
	list_add(&new_xattr->list, &xattrs->head);
}

void simple_xattrs_free(struct simple_xattrs *xattrs)
{
	struct simple_xattr *xattr, *node;

	list_for_each_entry_safe(xattr, node, &xattrs->head, list) {
		kfree(xattr->name);
		kfree(xattr);
	}
}

} /* extern "C" */
