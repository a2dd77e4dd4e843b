// SPDX-License-Identifier: GPL-2.0
/*
 * Directory cookies. A cookie is the address of a dentry as 32 bits; the
 * path behind it is kept referenced in a one-page hash table until the
 * last user of the service unregisters. Nothing built in registers, so
 * lookup_dcookie answers -EINVAL until a module does.
 */
#include <norva/capability.h>
#include <norva/dcache.h>
#include <norva/dcookies.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/gfp.h>
#include <norva/guard.h>
#include <norva/list.h>
#include <norva/mount.h>
#include <norva/mutex.h>
#include <norva/path.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/uaccess.h>
#include <asm/page.h>

/* One cookie: the pinned path and its bucket link. */
struct dcookie_struct {
	struct path path;
	struct list_head hash_list;
};

/* One registered user. */
struct dcookie_user {
	struct list_head next;
};

static DEFINE_MUTEX(dcookie_mutex);
static struct list_head dcookie_users __guarded_by(dcookie_mutex) = LIST_HEAD_INIT(dcookie_users);
static struct kmem_cache *dcookie_cache __guarded_by(dcookie_mutex);
static struct list_head *dcookie_hashtable __guarded_by(dcookie_mutex);
static size_t hash_size __guarded_by(dcookie_mutex);

static inline int is_live(void) __requires(dcookie_mutex)
{
	return !(list_empty(&dcookie_users));
}

/* The dentry's address is the cookie. */
static inline unsigned long dcookie_value(struct dcookie_struct *dcs)
{
	return (unsigned long)dcs->path.dentry;
}

static size_t dcookie_hash(unsigned long dcookie) __requires(dcookie_mutex)
{
	/* Dentries are at least 64-byte aligned: the low six bits carry nothing. */
	return (dcookie >> 6) & (hash_size - 1);
}

static struct dcookie_struct *find_dcookie(unsigned long dcookie) __requires(dcookie_mutex)
{
	struct dcookie_struct *dcs;
	struct list_head *list = dcookie_hashtable + dcookie_hash(dcookie);

	list_for_each_entry(dcs, list, hash_list) {
		if (dcookie_value(dcs) == dcookie)
			return dcs;
	}
	return nullptr;
}

static void hash_dcookie(struct dcookie_struct *dcs) __requires(dcookie_mutex)
{
	struct list_head *list = dcookie_hashtable + dcookie_hash(dcookie_value(dcs));

	list_add(&dcs->hash_list, list);
}

static struct dcookie_struct *alloc_dcookie(const struct path *path) __requires(dcookie_mutex)
{
	struct dcookie_struct *dcs =
		(struct dcookie_struct *)kmem_cache_alloc(dcookie_cache, GFP_KERNEL);
	struct dentry *d;

	if (!dcs)
		return nullptr;

	d = path->dentry;
	{
		nv::guard<spinlock_t> g(&d->d_lock);
		d->d_flags |= DF_COOKIE;
	}

	dcs->path = *path;
	path_get(path);
	hash_dcookie(dcs);
	return dcs;
}

static void free_dcookie(struct dcookie_struct *dcs) __requires(dcookie_mutex)
{
	struct dentry *d = dcs->path.dentry;

	{
		nv::guard<spinlock_t> g(&d->d_lock);
		d->d_flags &= ~DF_COOKIE;
	}
	path_put(&dcs->path);
	kmem_cache_free(dcookie_cache, dcs);
}

static int dcookie_init(void) __requires(dcookie_mutex)
{
	struct list_head *d;
	unsigned int i;

	dcookie_cache = kmem_cache_create("dcookie_cache", sizeof(struct dcookie_struct), 0, 0,
					  nullptr);
	if (!dcookie_cache)
		return -ENOMEM;

	dcookie_hashtable = (struct list_head *)kmalloc(PAGE_SIZE, GFP_KERNEL);
	if (!dcookie_hashtable) {
		kmem_cache_destroy(dcookie_cache);
		dcookie_cache = nullptr;
		return -ENOMEM;
	}

	/* One page of list heads: 512 buckets, a power of two. */
	hash_size = PAGE_SIZE / sizeof(struct list_head);
	d = dcookie_hashtable;
	for (i = 0; i < hash_size; i++, d++)
		INIT_LIST_HEAD(d);
	return 0;
}

static void dcookie_exit(void) __requires(dcookie_mutex)
{
	struct list_head *list;
	struct list_head *pos;
	struct list_head *pos2;
	struct dcookie_struct *dcs;
	size_t i;

	for (i = 0; i < hash_size; ++i) {
		list = dcookie_hashtable + i;
		list_for_each_safe(pos, pos2, list) {
			dcs = list_entry(pos, struct dcookie_struct, hash_list);
			list_del(&dcs->hash_list);
			free_dcookie(dcs);
		}
	}

	kfree(dcookie_hashtable);
	dcookie_hashtable = nullptr;
	kmem_cache_destroy(dcookie_cache);
	dcookie_cache = nullptr;
}

extern "C" {

int get_dcookie(const struct path *path, unsigned long *cookie)
{
	struct dcookie_struct *dcs;
	nv::guard<struct mutex> g(&dcookie_mutex);

	if (!is_live())
		return -EINVAL;

	if (path->dentry->d_flags & DF_COOKIE) {
		dcs = find_dcookie((unsigned long)path->dentry);
	} else {
		dcs = alloc_dcookie(path);
		if (!dcs)
			return -ENOMEM;
	}

	*cookie = dcookie_value(dcs);
	return 0;
}
EXPORT_SYMBOL_GPL(get_dcookie);

long sys_lookup_dcookie(u64 cookie64, char __user *buf, size_t len)
{
	unsigned long cookie = (unsigned long)cookie64;
	long err = -EINVAL;
	char *kbuf;
	char *path;
	size_t pathlen;
	struct dcookie_struct *dcs;

	/* Paths of other users' files: administrators only. */
	if (!capable(CAP_SYS_ADMIN))
		return -EPERM;

	{
		nv::guard<struct mutex> g(&dcookie_mutex);

		if (!is_live())
			return err;
		dcs = find_dcookie(cookie);
		if (!dcs)
			return err;

		kbuf = (char *)kmalloc(PAGE_SIZE, GFP_KERNEL);
		if (!kbuf)
			return -ENOMEM;

		/* The cookie holds a reference: the path cannot go while it is named. */
		path = d_path(&dcs->path, kbuf, PAGE_SIZE);
	}

	if (IS_ERR(path)) {
		err = PTR_ERR(path);
		goto out_free;
	}

	err = -ERANGE;
	pathlen = kbuf + PAGE_SIZE - path;
	if (pathlen <= len) {
		err = pathlen;
		if (copy_to_user(buf, path, pathlen))
			err = -EFAULT;
	}

out_free:
	kfree(kbuf);
	return err;
}

struct dcookie_user *dcookie_register(void)
{
	struct dcookie_user *user;
	nv::guard<struct mutex> g(&dcookie_mutex);

	user = (struct dcookie_user *)kmalloc(sizeof(struct dcookie_user), GFP_KERNEL);
	if (!user)
		return nullptr;

	if (!is_live() && dcookie_init()) {
		kfree(user);
		return nullptr;
	}

	list_add(&user->next, &dcookie_users);
	return user;
}
EXPORT_SYMBOL_GPL(dcookie_register);

void dcookie_unregister(struct dcookie_user *user)
{
	nv::guard<struct mutex> g(&dcookie_mutex);

	list_del(&user->next);
	kfree(user);

	if (!is_live())
		dcookie_exit();
}
EXPORT_SYMBOL_GPL(dcookie_unregister);

} /* extern "C" */
