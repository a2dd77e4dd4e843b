// SPDX-License-Identifier: GPL-2.0
/*
 * The tree of registered entries: each directory keeps its children in a
 * red-black tree ordered by name length, then bytes; creation checks and
 * inserts, removal unlinks and runs the entry down before dropping it.
 */
#include <norva/bug.h>
#include <norva/dcache.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/idr.h>
#include <norva/libfs.h>
#include <norva/mm.h>
#include <norva/namei.h>
#include <norva/printk.h>
#include <norva/readdir.h>
#include <norva/seq_file.h>
#include <norva/slab.h>
#include <norva/stat.h>
#include <norva/string.h>
#include <norva/uaccess.h>

#include "internal.h"

DEFINE_RWLOCK(proc_subdir_lock);

static struct kmem_cache *proc_dir_entry_cache;

/* Dynamic inode numbers start here; lower ones belong to process files. */
#define PROC_DYNAMIC_FIRST 0xF0000000U

static DEFINE_IDA(proc_inum_ida);

static int proc_match(const char *name, struct proc_dir_entry *de, unsigned int len)
{
	if (len < de->namelen)
		return -1;
	if (len > de->namelen)
		return 1;
	return memcmp(name, de->name, len);
}

static struct proc_dir_entry *pde_subdir_first(struct proc_dir_entry *dir)
	__requires_shared(proc_subdir_lock)
{
	struct rb_node *n = rb_first(&dir->subdir);

	return n ? rb_entry(n, struct proc_dir_entry, subdir_node) : nullptr;
}

static struct proc_dir_entry *pde_subdir_next(struct proc_dir_entry *dir)
	__requires_shared(proc_subdir_lock)
{
	struct rb_node *n = rb_next(&dir->subdir_node);

	return n ? rb_entry(n, struct proc_dir_entry, subdir_node) : nullptr;
}

extern "C" {

struct proc_dir_entry *pde_subdir_find(struct proc_dir_entry *dir, const char *name,
				       unsigned int len)
{
	struct rb_node *node = dir->subdir.rb_node;

	while (node) {
		struct proc_dir_entry *de = rb_entry(node, struct proc_dir_entry, subdir_node);
		int result = proc_match(name, de, len);

		if (result < 0)
			node = node->rb_left;
		else if (result > 0)
			node = node->rb_right;
		else
			return de;
	}
	return nullptr;
}

} /* extern "C" */

static bool pde_subdir_insert(struct proc_dir_entry *dir, struct proc_dir_entry *de)
	__requires(proc_subdir_lock)
{
	struct rb_root *root = &dir->subdir;
	struct rb_node **newp = &root->rb_node, *parent = nullptr;

	while (*newp) {
		struct proc_dir_entry *cur = rb_entry(*newp, struct proc_dir_entry, subdir_node);
		int result = proc_match(de->name, cur, de->namelen);

		parent = *newp;
		if (result < 0)
			newp = &(*newp)->rb_left;
		else if (result > 0)
			newp = &(*newp)->rb_right;
		else
			return false;
	}
	rb_link_node(&de->subdir_node, parent, newp);
	rb_insert_color(&de->subdir_node, root);
	return true;
}

static void pde_subdir_erase(struct proc_dir_entry *dir, struct proc_dir_entry *de)
	__requires(proc_subdir_lock)
{
	rb_erase(&de->subdir_node, &dir->subdir);
	RB_CLEAR_NODE(&de->subdir_node);
}

/* Walks the components before the last slash; *residual is the last one. */
static int __xlate_proc_name(const char *name, struct proc_dir_entry **ret, const char **residual)
	__requires_shared(proc_subdir_lock)
{
	const char *cp = name, *next;
	struct proc_dir_entry *de = *ret ? *ret : &proc_root;
	unsigned int len;

	while ((next = strchr(cp, '/')) != nullptr) {
		len = next - cp;
		de = pde_subdir_find(de, cp, len);
		if (!de) {
			WARN(1, "name '%s'\n", name);
			return -ENOENT;
		}
		cp = next + 1;
	}
	*residual = cp;
	*ret = de;
	return 0;
}

static int xlate_proc_name(const char *name, struct proc_dir_entry **ret, const char **residual)
{
	nv::read_guard<rwlock_t> g(&proc_subdir_lock);

	return __xlate_proc_name(name, ret, residual);
}

extern "C" {

unsigned int name_to_int(const struct qstr *qstr)
{
	const char *name = (const char *)qstr->name;
	int len = qstr->len;
	unsigned int n = 0;

	if (len > 1 && *name == '0')
		return ~0U;
	do {
		unsigned int c = *name++ - '0';

		if (c > 9)
			return ~0U;
		if (n >= (~0U - 9) / 10)
			return ~0U;
		n *= 10;
		n += c;
	} while (--len > 0);
	return n;
}

int proc_alloc_inum(unsigned int *inum)
{
	int i = ida_alloc_max(&proc_inum_ida, (int)(0xffffffffU - PROC_DYNAMIC_FIRST), GFP_KERNEL);

	if (i < 0)
		return i;
	*inum = PROC_DYNAMIC_FIRST + (unsigned int)i;
	return 0;
}

void proc_free_inum(unsigned int inum)
{
	ida_free(&proc_inum_ida, inum - PROC_DYNAMIC_FIRST);
}

} /* extern "C" */

static int proc_misc_d_revalidate(struct dentry *dentry, unsigned int flags)
{
	/* The path walk here always holds references, so no lock-free mode to refuse. */
	return atomic_read(&PDE(d_inode(dentry))->in_use) >= 0;
}

static int proc_misc_d_delete(const struct dentry *dentry)
{
	return atomic_read(&PDE(d_inode(dentry))->in_use) < 0;
}

static int proc_net_d_revalidate(struct dentry *dentry, unsigned int flags)
{
	return 0;
}

static int always_delete_dentry_op(const struct dentry *dentry)
{
	return 1;
}

const struct dentry_operations proc_misc_dentry_ops = {
	.d_revalidate = proc_misc_d_revalidate,
	.d_delete = proc_misc_d_delete,
};

const struct dentry_operations proc_net_dentry_ops = {
	.d_revalidate = proc_net_d_revalidate,
	.d_delete = always_delete_dentry_op,
};

extern "C" {

int proc_notify_change(struct dentry *dentry, struct iattr *iattr)
{
	struct inode *inode = d_inode(dentry);
	struct proc_dir_entry *de = PDE(inode);
	int error = setattr_prepare(dentry, iattr);

	if (error)
		return error;
	setattr_copy(inode, iattr);
	mark_inode_dirty(inode);
	proc_set_user(de, inode->i_uid, inode->i_gid);
	de->mode = inode->i_mode;
	return 0;
}

int proc_getattr(const struct path *path, struct kstat *stat, u32 request_mask,
		 unsigned int query_flags)
{
	struct inode *inode = d_inode(path->dentry);
	struct proc_dir_entry *de = PDE(inode);

	if (de && de->nlink)
		set_nlink(inode, de->nlink);
	generic_fillattr(inode, stat);
	return 0;
}

} /* extern "C" */

static const struct inode_operations proc_file_inode_operations = {
	.setattr = proc_notify_change,
};

static const struct inode_operations proc_dir_inode_operations = {
	.lookup = proc_lookup,
	.setattr = proc_notify_change,
	.getattr = proc_getattr,
};

extern "C" {

struct dentry *proc_lookup_de(struct inode *dir, struct dentry *dentry, struct proc_dir_entry *de)
{
	struct inode *inode;

	read_lock(&proc_subdir_lock);
	de = pde_subdir_find(de, (const char *)dentry->d_name.name, dentry->d_name.len);
	if (!de) {
		read_unlock(&proc_subdir_lock);
		return (struct dentry *)ERR_PTR(-ENOENT);
	}
	pde_get(de);
	read_unlock(&proc_subdir_lock);
	inode = proc_get_inode(dir->i_sb, de);
	if (!inode)
		return (struct dentry *)ERR_PTR(-ENOMEM);
	d_set_d_op(dentry, de->proc_dops);
	return d_splice_alias(inode, dentry);
}

struct dentry *proc_lookup(struct inode *dir, struct dentry *dentry, unsigned int flags)
{
	return proc_lookup_de(dir, dentry, PDE(dir));
}

int proc_readdir_de(struct file *file, struct dir_context *ctx, struct proc_dir_entry *de)
{
	int i;

	if (!dir_emit_dots(file, ctx))
		return 0;

	i = ctx->pos - 2;
	read_lock(&proc_subdir_lock);
	de = pde_subdir_first(de);
	for (;;) {
		if (!de) {
			read_unlock(&proc_subdir_lock);
			return 0;
		}
		if (!i)
			break;
		de = pde_subdir_next(de);
		i--;
	}

	do {
		struct proc_dir_entry *next;

		pde_get(de);
		read_unlock(&proc_subdir_lock);
		if (!dir_emit(ctx, de->name, de->namelen, de->low_ino, de->mode >> 12)) {
			pde_put(de);
			return 0;
		}
		ctx->pos++;
		read_lock(&proc_subdir_lock);
		next = pde_subdir_next(de);
		pde_put(de);
		de = next;
	} while (de);
	read_unlock(&proc_subdir_lock);
	return 1;
}

int proc_readdir(struct file *file, struct dir_context *ctx)
{
	struct inode *inode = file_inode(file);

	return proc_readdir_de(file, ctx, PDE(inode));
}

} /* extern "C" */

static const struct file_operations proc_dir_operations = {
	.llseek = generic_file_llseek,
	.read = generic_read_dir,
	.iterate_shared = proc_readdir,
};

static struct proc_dir_entry *__proc_create(struct proc_dir_entry **parent, const char *name,
					    umode_t mode, nlink_t nlink)
{
	struct proc_dir_entry *ent = nullptr;
	const char *fn;
	struct qstr qstr;

	if (xlate_proc_name(name, parent, &fn) != 0)
		return nullptr;
	qstr.name = (const unsigned char *)fn;
	qstr.len = strlen(fn);
	if (qstr.len == 0 || qstr.len >= 256) {
		WARN(1, "name len %u\n", qstr.len);
		return nullptr;
	}
	if (qstr.len == 1 && fn[0] == '.') {
		WARN(1, "name '.'\n");
		return nullptr;
	}
	if (qstr.len == 2 && fn[0] == '.' && fn[1] == '.') {
		WARN(1, "name '..'\n");
		return nullptr;
	}
	if (*parent == &proc_root && name_to_int(&qstr) != ~0U) {
		WARN(1, "create '/proc/%s' by hand\n", qstr.name);
		return nullptr;
	}
	if (is_empty_pde(*parent)) {
		WARN(1, "attempt to add to permanently empty directory");
		return nullptr;
	}

	ent = (struct proc_dir_entry *)kmem_cache_zalloc(proc_dir_entry_cache, GFP_KERNEL);
	if (!ent)
		return nullptr;
	if (qstr.len + 1 <= PROC_INLINE_NAME) {
		ent->name = ent->inline_name;
	} else {
		ent->name = (char *)kmalloc(qstr.len + 1, GFP_KERNEL);
		if (!ent->name) {
			kmem_cache_free(proc_dir_entry_cache, ent);
			return nullptr;
		}
	}
	memcpy(ent->name, fn, qstr.len + 1);
	ent->namelen = qstr.len;
	ent->mode = mode;
	ent->nlink = nlink;
	ent->subdir = RB_ROOT;
	refcount_set(&ent->refcnt, 1);
	spin_lock_init(&ent->pde_unload_lock);
	INIT_LIST_HEAD(&ent->pde_openers);
	proc_set_user(ent, (*parent)->uid, (*parent)->gid);
	ent->proc_dops = &proc_misc_dentry_ops;
	if ((*parent)->proc_dops == &proc_net_dentry_ops)
		ent->proc_dops = &proc_net_dentry_ops;
	return ent;
}

extern "C" {

void pde_free(struct proc_dir_entry *pde)
{
	if (S_ISLNK(pde->mode))
		kfree(pde->data);
	if (pde->name != pde->inline_name)
		kfree(pde->name);
	kmem_cache_free(proc_dir_entry_cache, pde);
}

void pde_put(struct proc_dir_entry *pde)
{
	if (refcount_dec_and_test(&pde->refcnt)) {
		proc_free_inum(pde->low_ino);
		pde_free(pde);
	}
}

struct proc_dir_entry *proc_register(struct proc_dir_entry *dir, struct proc_dir_entry *dp)
{
	if (proc_alloc_inum(&dp->low_ino))
		goto out_free_entry;

	write_lock(&proc_subdir_lock);
	dp->parent = dir;
	if (!pde_subdir_insert(dir, dp)) {
		WARN(1, "proc_dir_entry '%s/%s' already registered\n", dir->name, dp->name);
		write_unlock(&proc_subdir_lock);
		goto out_free_inum;
	}
	dir->nlink++;
	write_unlock(&proc_subdir_lock);
	return dp;

out_free_inum:
	proc_free_inum(dp->low_ino);
out_free_entry:
	pde_free(dp);
	return nullptr;
}

struct proc_dir_entry *proc_symlink(const char *name, struct proc_dir_entry *parent,
				    const char *dest)
{
	struct proc_dir_entry *ent = __proc_create(&parent, name, S_IFLNK | S_IRUGO | S_IWUGO | S_IXUGO, 1);

	if (!ent)
		return nullptr;
	ent->size = strlen(dest);
	ent->data = kmemdup(dest, ent->size + 1, GFP_KERNEL);
	if (!ent->data) {
		kmem_cache_free(proc_dir_entry_cache, ent);
		return nullptr;
	}
	ent->proc_iops = &proc_link_inode_operations;
	return proc_register(parent, ent);
}
EXPORT_SYMBOL(proc_symlink);

struct proc_dir_entry *_proc_mkdir(const char *name, umode_t mode, struct proc_dir_entry *parent,
				   void *data, bool force_lookup)
{
	struct proc_dir_entry *ent;

	if (mode == 0)
		mode = S_IRUGO | S_IXUGO;
	ent = __proc_create(&parent, name, S_IFDIR | mode, 2);
	if (!ent)
		return nullptr;
	ent->data = data;
	ent->proc_fops = &proc_dir_operations;
	ent->proc_iops = &proc_dir_inode_operations;
	if (force_lookup)
		ent->proc_dops = &proc_net_dentry_ops;
	return proc_register(parent, ent);
}
EXPORT_SYMBOL_GPL(_proc_mkdir);

struct proc_dir_entry *proc_mkdir_data(const char *name, umode_t mode,
				       struct proc_dir_entry *parent, void *data)
{
	return _proc_mkdir(name, mode, parent, data, false);
}
EXPORT_SYMBOL_GPL(proc_mkdir_data);

struct proc_dir_entry *proc_mkdir_mode(const char *name, umode_t mode,
				       struct proc_dir_entry *parent)
{
	return proc_mkdir_data(name, mode, parent, nullptr);
}
EXPORT_SYMBOL(proc_mkdir_mode);

struct proc_dir_entry *proc_mkdir(const char *name, struct proc_dir_entry *parent)
{
	return proc_mkdir_data(name, 0, parent, nullptr);
}
EXPORT_SYMBOL(proc_mkdir);

struct proc_dir_entry *proc_create_mount_point(const char *name)
{
	umode_t mode = S_IFDIR | S_IRUGO | S_IXUGO;
	struct proc_dir_entry *ent, *parent = nullptr;

	ent = __proc_create(&parent, name, mode, 2);
	if (ent) {
		ent->data = nullptr;
		ent->proc_fops = nullptr;
		ent->proc_iops = nullptr;
		ent = proc_register(parent, ent);
	}
	return ent;
}
EXPORT_SYMBOL(proc_create_mount_point);

struct proc_dir_entry *proc_create_reg(const char *name, umode_t mode,
				       struct proc_dir_entry **parent, void *data)
{
	struct proc_dir_entry *p;

	if ((mode & S_IFMT) == 0)
		mode |= S_IFREG;
	if ((mode & S_IALLUGO) == 0)
		mode |= S_IRUGO;
	if (WARN_ON_ONCE(!S_ISREG(mode)))
		return nullptr;

	p = __proc_create(parent, name, mode, 1);
	if (p) {
		p->proc_iops = &proc_file_inode_operations;
		p->data = data;
	}
	return p;
}

struct proc_dir_entry *proc_create_data(const char *name, umode_t mode,
					struct proc_dir_entry *parent,
					const struct file_operations *proc_fops, void *data)
{
	struct proc_dir_entry *p;

	BUG_ON(proc_fops == nullptr);

	p = proc_create_reg(name, mode, &parent, data);
	if (!p)
		return nullptr;
	p->proc_fops = proc_fops;
	return proc_register(parent, p);
}
EXPORT_SYMBOL(proc_create_data);

struct proc_dir_entry *proc_create(const char *name, umode_t mode, struct proc_dir_entry *parent,
				   const struct file_operations *proc_fops)
{
	return proc_create_data(name, mode, parent, proc_fops, nullptr);
}
EXPORT_SYMBOL(proc_create);

} /* extern "C" */

static int proc_seq_open(struct inode *inode, struct file *file)
{
	struct proc_dir_entry *de = PDE(inode);

	if (de->state_size)
		return seq_open_private(file, de->seq_ops, de->state_size);
	return seq_open(file, de->seq_ops);
}

static int proc_seq_release(struct inode *inode, struct file *file)
{
	struct proc_dir_entry *de = PDE(inode);

	if (de->state_size)
		return seq_release_private(inode, file);
	return seq_release(inode, file);
}

static const struct file_operations proc_seq_fops = {
	.llseek = seq_lseek,
	.read = seq_read,
	.open = proc_seq_open,
	.release = proc_seq_release,
};

static int proc_single_open(struct inode *inode, struct file *file)
{
	struct proc_dir_entry *de = PDE(inode);

	return single_open(file, de->single_show, de->data);
}

static const struct file_operations proc_single_fops = {
	.llseek = seq_lseek,
	.read = seq_read,
	.open = proc_single_open,
	.release = single_release,
};

extern "C" {

struct proc_dir_entry *proc_create_seq_private(const char *name, umode_t mode,
					       struct proc_dir_entry *parent,
					       const struct seq_operations *ops,
					       unsigned int state_size, void *data)
{
	struct proc_dir_entry *p = proc_create_reg(name, mode, &parent, data);

	if (!p)
		return nullptr;
	p->proc_fops = &proc_seq_fops;
	p->seq_ops = ops;
	p->state_size = state_size;
	return proc_register(parent, p);
}
EXPORT_SYMBOL(proc_create_seq_private);

struct proc_dir_entry *proc_create_single_data(const char *name, umode_t mode,
					       struct proc_dir_entry *parent,
					       int (*show)(struct seq_file *, void *), void *data)
{
	struct proc_dir_entry *p = proc_create_reg(name, mode, &parent, data);

	if (!p)
		return nullptr;
	p->proc_fops = &proc_single_fops;
	p->single_show = show;
	return proc_register(parent, p);
}
EXPORT_SYMBOL(proc_create_single_data);

void proc_set_size(struct proc_dir_entry *de, loff_t size)
{
	de->size = size;
}
EXPORT_SYMBOL(proc_set_size);

void proc_set_user(struct proc_dir_entry *de, kuid_t uid, kgid_t gid)
{
	de->uid = uid;
	de->gid = gid;
}
EXPORT_SYMBOL(proc_set_user);

/*
 * Entered with the write side held, returns with it released: unlinks,
 * runs down and drops every entry below top, depth first.
 */
static void pde_remove_below(struct proc_dir_entry *top, struct proc_dir_entry *de)
	__releases(proc_subdir_lock)
{
	for (;;) {
		struct proc_dir_entry *next = pde_subdir_first(de);

		if (next) {
			pde_subdir_erase(de, next);
			de = next;
			continue;
		}
		if (de == top)
			break;
		next = de->parent;
		if (S_ISDIR(de->mode))
			next->nlink--;
		write_unlock(&proc_subdir_lock);
		proc_entry_rundown(de);
		pde_put(de);
		write_lock(&proc_subdir_lock);
		de = next;
	}
	write_unlock(&proc_subdir_lock);
}

void remove_proc_entry(const char *name, struct proc_dir_entry *parent)
{
	struct proc_dir_entry *de = nullptr;
	const char *fn = name;
	unsigned int len;

	write_lock(&proc_subdir_lock);
	if (__xlate_proc_name(name, &parent, &fn) != 0) {
		write_unlock(&proc_subdir_lock);
		return;
	}
	len = strlen(fn);
	de = pde_subdir_find(parent, fn, len);
	if (de) {
		pde_subdir_erase(parent, de);
		if (S_ISDIR(de->mode))
			parent->nlink--;
	}
	write_unlock(&proc_subdir_lock);
	if (!de) {
		WARN(1, "name '%s'\n", name);
		return;
	}

	proc_entry_rundown(de);

	/*
	 * Children left behind could no longer be reached nor removed, while
	 * their data may belong to a publisher that is going away: after the
	 * warning they are removed as the subtree call would.
	 */
	if (S_ISDIR(de->mode) && !RB_EMPTY_ROOT(&de->subdir)) {
		struct rb_node *first = rb_first(&de->subdir);

		WARN(1, "%s: removing non-empty directory '%s/%s', leaking at least '%s'\n",
		     __func__, de->parent->name, de->name,
		     rb_entry(first, struct proc_dir_entry, subdir_node)->name);
		write_lock(&proc_subdir_lock);
		pde_remove_below(de, de);
	}
	pde_put(de);
}
EXPORT_SYMBOL(remove_proc_entry);

int remove_proc_subtree(const char *name, struct proc_dir_entry *parent)
{
	struct proc_dir_entry *root = nullptr;
	const char *fn = name;
	unsigned int len;

	write_lock(&proc_subdir_lock);
	if (__xlate_proc_name(name, &parent, &fn) != 0) {
		write_unlock(&proc_subdir_lock);
		return -ENOENT;
	}
	len = strlen(fn);
	root = pde_subdir_find(parent, fn, len);
	if (!root) {
		write_unlock(&proc_subdir_lock);
		return -ENOENT;
	}
	pde_subdir_erase(parent, root);
	if (S_ISDIR(root->mode))
		parent->nlink--;
	pde_remove_below(root, root);
	proc_entry_rundown(root);
	pde_put(root);
	return 0;
}
EXPORT_SYMBOL(remove_proc_subtree);

void proc_remove(struct proc_dir_entry *de)
{
	if (de)
		remove_proc_subtree(de->name, de->parent);
}
EXPORT_SYMBOL(proc_remove);

void *PDE_DATA(const struct inode *inode)
{
	return PDE(inode)->data;
}
EXPORT_SYMBOL(PDE_DATA);

void *proc_get_parent_data(const struct inode *inode)
{
	struct proc_dir_entry *de = PDE(inode);

	return de->parent->data;
}
EXPORT_SYMBOL_GPL(proc_get_parent_data);

ssize_t proc_simple_write(struct file *f, const char __user *ubuf, size_t size, loff_t *pos)
{
	struct proc_dir_entry *pde = PDE(file_inode(f));
	char *buf;
	int ret;

	if (!pde->write)
		return -EACCES;
	if (size == 0 || size > PAGE_SIZE - 1)
		return -EINVAL;
	buf = (char *)memdup_user_nul(ubuf, size);
	if (IS_ERR(buf))
		return PTR_ERR(buf);
	ret = pde->write(f, buf, size);
	kfree(buf);
	return ret == 0 ? (ssize_t)size : ret;
}

void proc_init_entry_cache(void)
{
	/* Short names live in the slot and reach user space through readdir. */
	proc_dir_entry_cache = kmem_cache_create_usercopy(
		"proc_dir_entry", sizeof(struct proc_dir_entry), 0, SLAB_PANIC,
		offsetof(struct proc_dir_entry, inline_name), PROC_INLINE_NAME, nullptr);
}

} /* extern "C" */
