// SPDX-License-Identifier: GPL-2.0
/*
 * The kernfs node tree: creation, lookup, removal and renaming of nodes,
 * each directory keeping its children ordered by (hash, namespace, name).
 */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/kernfs.h>
#include <norva/printk.h>
#include <norva/slab.h>
#include <norva/fs.h>
#include <norva/string.h>

#include "kernfs-internal.h"

DEFINE_MUTEX(kernfs_mutex);

#define rb_to_kn(X) rb_entry((X), struct kernfs_node, rb)

extern "C" unsigned int kernfs_name_hash(const char *name, const void *ns)
{
	u32 hash = (u32)(unsigned long)ns;
	for (const unsigned char *p = (const unsigned char *)name; *p; p++)
		hash = (hash + ((u32)*p << 4) + (*p >> 4)) * 11;
	hash = (hash * 0x61C88647u) & 0x7fffffff;
	/* 0, 1 and INT_MAX are the listing's ".", ".." and end. */
	if (hash < 2)
		hash += 2;
	else if (hash >= 0x7fffffff)
		hash = 0x7ffffffe;
	return hash;
}

static int kernfs_name_compare(unsigned int hash, const char *name, const void *ns,
			       const struct kernfs_node *kn)
{
	if (hash < kn->hash)
		return -1;
	if (hash > kn->hash)
		return 1;
	if ((unsigned long)ns < (unsigned long)kn->ns)
		return -1;
	if ((unsigned long)ns > (unsigned long)kn->ns)
		return 1;
	return strcmp(name, kn->name);
}

static int kernfs_link_sibling(struct kernfs_node *kn) __requires(kernfs_mutex)
{
	struct rb_node **node = &kn->parent->dir.children.rb_node;
	struct rb_node *parent = nullptr;

	while (*node) {
		struct kernfs_node *pos = rb_to_kn(*node);
		int result = kernfs_name_compare(kn->hash, kn->name, kn->ns, pos);
		parent = *node;
		if (result < 0)
			node = &pos->rb.rb_left;
		else if (result > 0)
			node = &pos->rb.rb_right;
		else
			return -EEXIST;
	}
	rb_link_node(&kn->rb, parent, node);
	rb_insert_color(&kn->rb, &kn->parent->dir.children);
	if (kernfs_type(kn) == KERNFS_DIR)
		kn->parent->dir.subdirs++;
	return 0;
}

/* Unlinks a linked node; true once per node, deciding who drops the tree's reference. */
static bool kernfs_unlink_sibling(struct kernfs_node *kn) __requires(kernfs_mutex)
{
	if (RB_EMPTY_NODE(&kn->rb))
		return false;
	if (kernfs_type(kn) == KERNFS_DIR)
		kn->parent->dir.subdirs--;
	rb_erase(&kn->rb, &kn->parent->dir.children);
	RB_CLEAR_NODE(&kn->rb);
	return true;
}

extern "C" void kernfs_get(struct kernfs_node *kn)
{
	if (!kn)
		return;
	WARN_ON(!atomic_read(&kn->count));
	atomic_inc(&kn->count);
}
EXPORT_SYMBOL_GPL(kernfs_get);

extern "C" void kernfs_put(struct kernfs_node *kn)
{
	/* Freeing a node drops its reference on the parent: walk up iteratively. */
	while (kn && atomic_dec_and_test(&kn->count)) {
		struct kernfs_node *parent = kn->parent;
		struct kernfs_root *root = kernfs_type(kn) == KERNFS_DIR && !parent ? kn->dir.root : nullptr;

		WARN_ONCE(!RB_EMPTY_NODE(&kn->rb), "kernfs_put: %s/%s: released while linked\n",
			  parent ? parent->name : "", kn->name);
		if (kernfs_type(kn) == KERNFS_LINK)
			kernfs_put(kn->symlink.target_kn);
		kfree_const(kn->name);
		kfree(kn->iattr);
		kfree(kn);
		kfree(root);
		kn = parent;
	}
}
EXPORT_SYMBOL_GPL(kernfs_put);

extern "C" struct kernfs_node *kernfs_get_active(struct kernfs_node *kn)
{
	if (!kn)
		return nullptr;
	int v = atomic_read(&kn->active);
	do {
		if (v < 0)
			return nullptr;
	} while (!atomic_try_cmpxchg_relaxed(&kn->active, &v, v + 1));
	return kn;
}

extern "C" void kernfs_put_active(struct kernfs_node *kn)
{
	if (kn)
		atomic_dec(&kn->active);
}

extern "C" struct kernfs_node *kernfs_get_parent(struct kernfs_node *kn)
{
	nv::guard<struct mutex> g(&kernfs_mutex);
	struct kernfs_node *parent = kn->parent;
	kernfs_get(parent);
	return parent;
}

extern "C" int kernfs_setattr_owner(struct kernfs_node *kn, kuid_t uid, kgid_t gid)
{
	if (!kn->iattr) {
		if (uid_eq(uid, GLOBAL_ROOT_UID) && gid_eq(gid, GLOBAL_ROOT_GID))
			return 0;
		kn->iattr = (struct kernfs_iattrs *)kzalloc(sizeof(*kn->iattr), GFP_KERNEL);
		if (!kn->iattr)
			return -ENOMEM;
	}
	kn->iattr->ia_uid = uid;
	kn->iattr->ia_gid = gid;
	return 0;
}

static struct kernfs_node *__kernfs_new_node(struct kernfs_root *root, const char *name, umode_t mode,
					     kuid_t uid, kgid_t gid, unsigned flags)
{
	const char *dup = kstrdup_const(name, GFP_KERNEL);
	if (!dup)
		return nullptr;
	struct kernfs_node *kn = (struct kernfs_node *)kzalloc(sizeof(*kn), GFP_KERNEL);
	if (!kn) {
		kfree_const(dup);
		return nullptr;
	}
	{
		nv::guard<struct mutex> g(&kernfs_mutex);
		/* Numbers are handed out in order; a wrap starts a new generation. */
		if (++root->last_ino == 0x80000000u) {
			root->last_ino = 1;
			root->next_generation++;
		}
		kn->id.ino = root->last_ino;
		kn->id.generation = root->next_generation;
	}
	atomic_set(&kn->count, 1);
	atomic_set(&kn->active, KERNFS_DRAIN_BIAS);
	RB_CLEAR_NODE(&kn->rb);
	kn->name = dup;
	kn->mode = mode;
	kn->flags = flags;
	if (kernfs_setattr_owner(kn, uid, gid)) {
		kfree_const(dup);
		kfree(kn);
		return nullptr;
	}
	return kn;
}

extern "C" struct kernfs_node *kernfs_new_node(struct kernfs_node *parent, const char *name, umode_t mode,
					       kuid_t uid, kgid_t gid, unsigned flags)
{
	struct kernfs_node *kn = __kernfs_new_node(parent->dir.root, name, mode, uid, gid, flags);
	if (kn) {
		kernfs_get(parent);
		kn->parent = parent;
	}
	return kn;
}

extern "C" void kernfs_activate(struct kernfs_node *kn)
{
	nv::guard<struct mutex> g(&kernfs_mutex);
	if (kn->flags & KERNFS_ACTIVATED)
		return;
	WARN_ON_ONCE(atomic_read(&kn->active) != KERNFS_DRAIN_BIAS);
	atomic_sub(KERNFS_DRAIN_BIAS, &kn->active);
	kn->flags |= KERNFS_ACTIVATED;
}

extern "C" int kernfs_add_one(struct kernfs_node *kn)
{
	struct kernfs_node *parent = kn->parent;
	{
		nv::guard<struct mutex> g(&kernfs_mutex);
		if (WARN(kernfs_ns_enabled(parent) != !!kn->ns, "kernfs: ns %s in '%s' for '%s'\n",
			 kernfs_ns_enabled(parent) ? "required" : "invalid", parent->name, kn->name))
			return -EINVAL;
		if (kernfs_type(parent) != KERNFS_DIR)
			return -EINVAL;
		if (parent->flags & KERNFS_EMPTY_DIR)
			return -ENOENT;
		if ((parent->flags & KERNFS_ACTIVATED) && atomic_read(&parent->active) < 0)
			return -ENOENT;
		kn->hash = kernfs_name_hash(kn->name, kn->ns);
		int ret = kernfs_link_sibling(kn);
		if (ret)
			return ret;
	}
	if (!(kernfs_root(kn)->flags & KERNFS_ROOT_CREATE_DEACTIVATED))
		kernfs_activate(kn);
	return 0;
}

static struct kernfs_node *kernfs_find_ns(struct kernfs_node *parent, const char *name, const void *ns)
	__requires(kernfs_mutex)
{
	struct rb_node *node = parent->dir.children.rb_node;
	bool has_ns = kernfs_ns_enabled(parent);

	if (has_ns != !!ns) {
		WARN(1, "kernfs: ns %s in '%s' for '%s'\n", has_ns ? "required" : "invalid", parent->name, name);
		return nullptr;
	}
	unsigned int hash = kernfs_name_hash(name, ns);
	while (node) {
		struct kernfs_node *kn = rb_to_kn(node);
		int result = kernfs_name_compare(hash, name, ns, kn);
		if (result < 0)
			node = node->rb_left;
		else if (result > 0)
			node = node->rb_right;
		else
			return kn;
	}
	return nullptr;
}

extern "C" struct kernfs_node *kernfs_find_and_get_ns(struct kernfs_node *parent, const char *name,
						      const void *ns)
{
	nv::guard<struct mutex> g(&kernfs_mutex);
	struct kernfs_node *kn = kernfs_find_ns(parent, name, ns);
	kernfs_get(kn);
	return kn;
}
EXPORT_SYMBOL_GPL(kernfs_find_and_get_ns);

extern "C" struct kernfs_node *kernfs_walk_and_get_ns(struct kernfs_node *parent, const char *path,
						      const void *ns)
{
	char buf[256];
	if (strscpy(buf, path, sizeof(buf)) < 0)
		return nullptr;
	nv::guard<struct mutex> g(&kernfs_mutex);
	char *p = buf, *name;
	while ((name = strsep(&p, "/")) && parent) {
		if (!*name)
			continue;
		parent = kernfs_find_ns(parent, name, ns);
	}
	kernfs_get(parent);
	return parent;
}

extern "C" struct kernfs_root *kernfs_create_root(struct kernfs_syscall_ops *scops, unsigned int flags,
						  void *priv)
{
	struct kernfs_root *root = (struct kernfs_root *)kzalloc(sizeof(*root), GFP_KERNEL);
	if (!root)
		return (struct kernfs_root *)ERR_PTR(-ENOMEM);
	root->next_generation = 1;
	struct kernfs_node *kn = __kernfs_new_node(root, "", S_IFDIR | 0555, GLOBAL_ROOT_UID, GLOBAL_ROOT_GID,
						   KERNFS_DIR);
	if (!kn) {
		kfree(root);
		return (struct kernfs_root *)ERR_PTR(-ENOMEM);
	}
	kn->priv = priv;
	kn->dir.root = root;
	root->syscall_ops = scops;
	root->flags = flags;
	root->kn = kn;
	if (!(flags & KERNFS_ROOT_CREATE_DEACTIVATED))
		kernfs_activate(kn);
	return root;
}

extern "C" void kernfs_destroy_root(struct kernfs_root *root)
{
	kernfs_remove(root->kn);
}

extern "C" struct kernfs_node *kernfs_create_dir_ns(struct kernfs_node *parent, const char *name, umode_t mode,
						    kuid_t uid, kgid_t gid, void *priv, const void *ns)
{
	struct kernfs_node *kn = kernfs_new_node(parent, name, mode | S_IFDIR, uid, gid, KERNFS_DIR);
	if (!kn)
		return (struct kernfs_node *)ERR_PTR(-ENOMEM);
	kn->dir.root = parent->dir.root;
	kn->ns = ns;
	kn->priv = priv;
	int rc = kernfs_add_one(kn);
	if (!rc)
		return kn;
	kernfs_put(kn);
	return (struct kernfs_node *)ERR_PTR(rc);
}

extern "C" struct kernfs_node *kernfs_create_empty_dir(struct kernfs_node *parent, const char *name)
{
	struct kernfs_node *kn = kernfs_new_node(parent, name, S_IFDIR | 0555, GLOBAL_ROOT_UID,
						 GLOBAL_ROOT_GID, KERNFS_DIR);
	if (!kn)
		return (struct kernfs_node *)ERR_PTR(-ENOMEM);
	kn->flags |= KERNFS_EMPTY_DIR;
	kn->dir.root = parent->dir.root;
	int rc = kernfs_add_one(kn);
	if (!rc)
		return kn;
	kernfs_put(kn);
	return (struct kernfs_node *)ERR_PTR(rc);
}

/* Post-order: the leftmost descendant first, each directory after its children. */
static struct kernfs_node *kernfs_leftmost_descendant(struct kernfs_node *pos)
{
	for (;;) {
		if (kernfs_type(pos) != KERNFS_DIR)
			return pos;
		struct rb_node *rbn = rb_first(&pos->dir.children);
		if (!rbn)
			return pos;
		pos = rb_to_kn(rbn);
	}
}

static struct kernfs_node *kernfs_next_descendant_post(struct kernfs_node *pos, struct kernfs_node *root)
	__requires(kernfs_mutex)
{
	if (!pos)
		return kernfs_leftmost_descendant(root);
	if (pos == root)
		return nullptr;
	struct rb_node *rbn = rb_next(&pos->rb);
	if (rbn)
		return kernfs_leftmost_descendant(rb_to_kn(rbn));
	return pos->parent;
}

static void __kernfs_remove(struct kernfs_node *kn) __requires(kernfs_mutex)
{
	if (!kn || (kn->parent && RB_EMPTY_NODE(&kn->rb)))
		return;
	pr_debug("kernfs %s: removing\n", kn->name);

	/* Deactivate the subtree, so no new callback starts on it. */
	for (struct kernfs_node *pos = nullptr; (pos = kernfs_next_descendant_post(pos, kn));)
		if (atomic_read(&pos->active) >= 0)
			atomic_add(KERNFS_DRAIN_BIAS, &pos->active);

	/* Unlink children before their parents and drop the tree's references. */
	struct kernfs_node *pos;
	do {
		pos = kernfs_leftmost_descendant(kn);
		kernfs_get(pos);
		if (!pos->parent || kernfs_unlink_sibling(pos))
			kernfs_put(pos);
		kernfs_put(pos);
	} while (pos != kn);
}

extern "C" void kernfs_remove(struct kernfs_node *kn)
{
	nv::guard<struct mutex> g(&kernfs_mutex);
	__kernfs_remove(kn);
}
EXPORT_SYMBOL_GPL(kernfs_remove);

extern "C" bool kernfs_remove_self(struct kernfs_node *kn)
{
	nv::guard<struct mutex> g(&kernfs_mutex);
	if (kn->flags & KERNFS_SUICIDAL)
		return false;
	kn->flags |= KERNFS_SUICIDAL;
	__kernfs_remove(kn);
	kn->flags |= KERNFS_SUICIDED;
	return true;
}

extern "C" int kernfs_remove_by_name_ns(struct kernfs_node *parent, const char *name, const void *ns)
{
	if (!parent) {
		WARN(1, "kernfs: can not remove '%s', no directory\n", name);
		return -ENOENT;
	}
	nv::guard<struct mutex> g(&kernfs_mutex);
	struct kernfs_node *kn = kernfs_find_ns(parent, name, ns);
	if (!kn)
		return -ENOENT;
	__kernfs_remove(kn);
	return 0;
}
EXPORT_SYMBOL_GPL(kernfs_remove_by_name_ns);

extern "C" int kernfs_rename_ns(struct kernfs_node *kn, struct kernfs_node *new_parent, const char *new_name,
				const void *new_ns)
{
	if (!kn->parent)
		return -EINVAL;
	nv::guard<struct mutex> g(&kernfs_mutex);
	if (atomic_read(&kn->active) < 0 || atomic_read(&new_parent->active) < 0 ||
	    (new_parent->flags & KERNFS_EMPTY_DIR))
		return -ENOENT;
	if (kn->parent == new_parent && kn->ns == new_ns && !strcmp(kn->name, new_name))
		return 0;
	if (kernfs_find_ns(new_parent, new_name, new_ns))
		return -EEXIST;

	const char *new_dup = nullptr;
	if (strcmp(kn->name, new_name) != 0) {
		new_dup = kstrdup_const(new_name, GFP_KERNEL);
		if (!new_dup)
			return -ENOMEM;
	}
	kernfs_unlink_sibling(kn);
	kernfs_get(new_parent);
	struct kernfs_node *old_parent = kn->parent;
	kn->parent = new_parent;
	kn->ns = new_ns;
	const char *old_name = nullptr;
	if (new_dup) {
		old_name = kn->name;
		kn->name = new_dup;
	}
	kn->hash = kernfs_name_hash(kn->name, kn->ns);
	kernfs_link_sibling(kn);
	g.unlock();
	kernfs_put(old_parent);
	kfree_const(old_name);
	return 0;
}

extern "C" int kernfs_name(struct kernfs_node *kn, char *buf, size_t buflen)
{
	if (!kn)
		return strlcpy(buf, "(null)", buflen);
	return strlcpy(buf, kn->parent ? kn->name : "/", buflen);
}

extern "C" int kernfs_path_from_node(struct kernfs_node *to, struct kernfs_node *from, char *buf, size_t buflen)
{
	/* The names from just below from (or the root) down to to, each after a '/'. */
	nv::guard<struct mutex> g(&kernfs_mutex);
	size_t len = 0;
	for (struct kernfs_node *kn = to; kn && kn != from && kn->parent; kn = kn->parent)
		len += strlen(kn->name) + 1;
	if (!len)
		return strlcpy(buf, "/", buflen);
	char *path = (char *)kmalloc(len + 1, GFP_KERNEL);
	if (!path)
		return -ENOMEM;
	size_t end = len;
	path[len] = '\0';
	for (struct kernfs_node *kn = to; kn && kn != from && kn->parent; kn = kn->parent) {
		size_t n = strlen(kn->name);
		end -= n;
		memcpy(path + end, kn->name, n);
		path[--end] = '/';
	}
	strlcpy(buf, path, buflen);
	kfree(path);
	return (int)len;
}
