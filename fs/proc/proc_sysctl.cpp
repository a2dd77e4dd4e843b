// SPDX-License-Identifier: GPL-2.0
/*
 * The tree of registered tunables: tables checked and inserted into
 * directories made on demand, parallel sets overlaid on the default one
 * through link entries, and unregistration that waits for operations still
 * inside an entry and frees directories that became unused.
 */
#include <norva/bug.h>
#include <norva/completion.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/kernel.h>
#include <norva/printk.h>
#include <norva/rcupdate.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/sysctl.h>

#include "proc_sysctl.h"

#define PATH_MAX 4096

/* File types and permission groups of the entries' modes. */
#ifndef S_IFMT
#define S_IFMT 00170000
#define S_IFLNK 0120000
#define S_IFDIR 0040000
#define S_ISLNK(m) (((m) & S_IFMT) == S_IFLNK)
#define S_ISDIR(m) (((m) & S_IFMT) == S_IFDIR)
#endif
#ifndef S_IRUGO
#define S_IRUGO 00444
#define S_IWUGO 00222
#endif

static const struct ctl_path null_path[] = {{}};

struct ctl_table sysctl_mount_point[] = {{}};

static struct ctl_table root_table[] = {
	{.procname = "", .mode = S_IFDIR | 0555},
	{},
};

/* The top directory of the default set: root_table, one registration reference. */
struct ctl_table_root sysctl_table_root = {
	/* default_set */ {
		/* is_seen */ NULL,
		/* dir */ {
			/* header */ {
				{{root_table, /* used */ 0, /* count */ 1, /* nreg */ 1}},
				/* unregistering */ NULL,
				/* ctl_table_arg */ root_table,
				&sysctl_table_root,
				&sysctl_table_root.default_set,
				/* parent */ NULL,
				/* node */ NULL,
				/* inodes */ {NULL},
			},
			/* root */ {NULL},
		},
	},
	/* lookup */ NULL,
	/* set_ownership */ NULL,
	/* permissions */ NULL,
};

DEFINE_SPINLOCK(sysctl_lock);

static void drop_sysctl_table(struct ctl_table_header *header) __requires(sysctl_lock);
static int insert_header(struct ctl_dir *dir, struct ctl_table_header *header) __requires(sysctl_lock);

static bool is_empty_dir(struct ctl_table_header *head)
{
	return head->ctl_table[0].child == sysctl_mount_point;
}

static void set_empty_dir(struct ctl_dir *dir)
{
	dir->header.ctl_table[0].child = sysctl_mount_point;
}

static void clear_empty_dir(struct ctl_dir *dir)
{
	dir->header.ctl_table[0].child = NULL;
}

static int namecmp(const char *name1, int len1, const char *name2, int len2)
{
	int cmp = memcmp(name1, name2, min(len1, len2));

	return cmp ? cmp : len1 - len2;
}

/* The entry of a tree node: the header's entry at the node's index. */
static struct ctl_table *node_entry(struct ctl_node *node)
{
	struct ctl_table_header *head = node->header;

	return &head->ctl_table[node - head->node];
}

struct ctl_table *find_entry(struct ctl_table_header **phead, struct ctl_dir *dir,
			     const char *name, int namelen)
{
	struct rb_node *node = dir->root.rb_node;

	while (node) {
		struct ctl_node *ctl_node = rb_entry(node, struct ctl_node, node);
		struct ctl_table *entry = node_entry(ctl_node);
		const char *procname = entry->procname;
		int cmp = namecmp(name, namelen, procname, strlen(procname));

		if (cmp < 0) {
			node = node->rb_left;
		} else if (cmp > 0) {
			node = node->rb_right;
		} else {
			*phead = ctl_node->header;
			return entry;
		}
	}
	return NULL;
}

static void sysctl_print_dir(struct ctl_dir *dir)
{
	if (dir->header.parent)
		sysctl_print_dir(dir->header.parent);
	pr_cont("%s/", dir->header.ctl_table[0].procname);
}

static int insert_entry(struct ctl_table_header *head, struct ctl_table *entry)
{
	struct rb_node *node = &head->node[entry - head->ctl_table].node;
	struct rb_node **p = &head->parent->root.rb_node;
	struct rb_node *parent = NULL;
	const char *name = entry->procname;
	int namelen = strlen(name);

	while (*p) {
		struct ctl_node *parent_node;
		struct ctl_table *parent_entry;
		int cmp;

		parent = *p;
		parent_node = rb_entry(parent, struct ctl_node, node);
		parent_entry = node_entry(parent_node);
		cmp = namecmp(name, namelen, parent_entry->procname, strlen(parent_entry->procname));
		if (cmp < 0) {
			p = &(*p)->rb_left;
		} else if (cmp > 0) {
			p = &(*p)->rb_right;
		} else {
			pr_err("sysctl duplicate entry: ");
			sysctl_print_dir(head->parent);
			pr_cont("/%s\n", entry->procname);
			return -EEXIST;
		}
	}
	rb_link_node(node, parent, p);
	rb_insert_color(node, &head->parent->root);
	return 0;
}

static void erase_entry(struct ctl_table_header *head, struct ctl_table *entry)
{
	struct rb_node *node = &head->node[entry - head->ctl_table].node;

	rb_erase(node, &head->parent->root);
}

static void init_header(struct ctl_table_header *head, struct ctl_table_root *root,
			struct ctl_table_set *set, struct ctl_node *node, struct ctl_table *table)
{
	head->ctl_table = table;
	head->ctl_table_arg = table;
	head->used = 0;
	head->count = 1;
	head->nreg = 1;
	head->unregistering = NULL;
	head->root = root;
	head->set = set;
	head->parent = NULL;
	head->node = node;
	INIT_HLIST_HEAD(&head->inodes);
	if (node) {
		for (struct ctl_table *entry = table; entry->procname; entry++, node++)
			node->header = head;
	}
}

static void erase_header(struct ctl_table_header *head)
{
	for (struct ctl_table *entry = head->ctl_table; entry->procname; entry++)
		erase_entry(head, entry);
}

/* The directory of the same path as dir inside set. */
struct ctl_dir *find_subdir(struct ctl_dir *dir, const char *name, int namelen)
{
	struct ctl_table_header *head;
	struct ctl_table *entry = find_entry(&head, dir, name, namelen);

	if (!entry)
		return (struct ctl_dir *)ERR_PTR(-ENOENT);
	if (!S_ISDIR(entry->mode))
		return (struct ctl_dir *)ERR_PTR(-ENOTDIR);
	return container_of(head, struct ctl_dir, header);
}

struct ctl_dir *xlate_dir(struct ctl_table_set *set, struct ctl_dir *dir)
{
	struct ctl_dir *parent;
	const char *procname;

	if (!dir->header.parent)
		return &set->dir;
	parent = xlate_dir(set, dir->header.parent);
	if (IS_ERR(parent))
		return parent;
	procname = dir->header.ctl_table[0].procname;
	return find_subdir(parent, procname, strlen(procname));
}

static void put_links(struct ctl_table_header *header) __requires(sysctl_lock)
{
	struct ctl_table_set *root_set = &sysctl_table_root.default_set;
	struct ctl_table_root *root = header->root;
	struct ctl_dir *parent = header->parent;
	struct ctl_dir *core_parent;

	if (header->set == root_set)
		return;
	core_parent = xlate_dir(root_set, parent);
	if (IS_ERR(core_parent))
		return;

	for (struct ctl_table *entry = header->ctl_table; entry->procname; entry++) {
		struct ctl_table_header *link_head;
		const char *name = entry->procname;
		struct ctl_table *link = find_entry(&link_head, core_parent, name, strlen(name));

		if (link && ((S_ISDIR(link->mode) && S_ISDIR(entry->mode)) ||
			     (S_ISLNK(link->mode) && link->data == root))) {
			drop_sysctl_table(link_head);
		} else {
			pr_err("sysctl link missing during unregister: ");
			sysctl_print_dir(parent);
			pr_cont("/%s\n", name);
		}
	}
}

static bool get_links(struct ctl_dir *dir, struct ctl_table *table, struct ctl_table_root *link_root)
	__requires(sysctl_lock)
{
	struct ctl_table_header *head;
	struct ctl_table *entry, *link;

	/* Every entry must have its directory or its link into link_root. */
	for (entry = table; entry->procname; entry++) {
		const char *procname = entry->procname;

		link = find_entry(&head, dir, procname, strlen(procname));
		if (!link)
			return false;
		if (S_ISDIR(link->mode) && S_ISDIR(entry->mode))
			continue;
		if (S_ISLNK(link->mode) && link->data == link_root)
			continue;
		return false;
	}
	for (entry = table; entry->procname; entry++) {
		const char *procname = entry->procname;

		link = find_entry(&head, dir, procname, strlen(procname));
		head->nreg++;
	}
	return true;
}

/* Called with sysctl_lock held; drops and retakes it around the allocation. */
static struct ctl_table_header *new_links(struct ctl_dir *dir, struct ctl_table *table,
					  struct ctl_table_root *link_root)
{
	struct ctl_table *link_table, *entry, *link;
	struct ctl_table_header *links;
	struct ctl_node *node;
	char *link_name;
	int nr_entries = 0, name_bytes = 0;

	for (entry = table; entry->procname; entry++) {
		nr_entries++;
		name_bytes += strlen(entry->procname) + 1;
	}

	links = (struct ctl_table_header *)kzalloc(sizeof(struct ctl_table_header) +
							   sizeof(struct ctl_node) * nr_entries +
							   sizeof(struct ctl_table) * (nr_entries + 1) +
							   name_bytes,
						   GFP_KERNEL);
	if (!links)
		return NULL;

	node = (struct ctl_node *)(links + 1);
	link_table = (struct ctl_table *)(node + nr_entries);
	link_name = (char *)&link_table[nr_entries + 1];

	for (link = link_table, entry = table; entry->procname; link++, entry++) {
		int len = strlen(entry->procname) + 1;

		memcpy(link_name, entry->procname, len);
		link->procname = link_name;
		link->mode = S_IFLNK | 0777;
		link->data = link_root;
		link_name += len;
	}
	init_header(links, dir->header.root, dir->header.set, node, link_table);
	links->nreg = nr_entries;
	return links;
}

static int insert_links(struct ctl_table_header *head) __requires(sysctl_lock)
{
	struct ctl_table_set *root_set = &sysctl_table_root.default_set;
	struct ctl_dir *core_parent;
	struct ctl_table_header *links;
	int err;

	if (head->set == root_set)
		return 0;

	core_parent = xlate_dir(root_set, head->parent);
	if (IS_ERR(core_parent))
		return 0;

	if (get_links(core_parent, head->ctl_table, head->root))
		return 0;

	core_parent->header.nreg++;
	spin_unlock(&sysctl_lock);

	links = new_links(core_parent, head->ctl_table, head->root);

	spin_lock(&sysctl_lock);
	err = -ENOMEM;
	if (!links)
		goto out;

	err = 0;
	if (get_links(core_parent, head->ctl_table, head->root)) {
		kfree(links);
		goto out;
	}

	err = insert_header(core_parent, links);
	if (err)
		kfree(links);
out:
	drop_sysctl_table(&core_parent->header);
	return err;
}

/* Called under sysctl_lock. */
static int insert_header(struct ctl_dir *dir, struct ctl_table_header *header)
{
	struct ctl_table *entry;
	int err;

	/* A permanently empty directory takes nothing. */
	if (is_empty_dir(&dir->header))
		return -EROFS;

	if (header->ctl_table == sysctl_mount_point) {
		if (!RB_EMPTY_ROOT(&dir->root))
			return -EINVAL;
		set_empty_dir(dir);
	}

	dir->header.nreg++;
	header->parent = dir;
	err = insert_links(header);
	if (err)
		goto fail_links;
	for (entry = header->ctl_table; entry->procname; entry++) {
		err = insert_entry(header, entry);
		if (err)
			goto fail;
	}
	return 0;
fail:
	/* Only the entries before the failing one are in the tree. */
	for (struct ctl_table *done = header->ctl_table; done != entry; done++)
		erase_entry(header, done);
	put_links(header);
fail_links:
	if (header->ctl_table == sysctl_mount_point)
		clear_empty_dir(dir);
	header->parent = NULL;
	drop_sysctl_table(&dir->header);
	return err;
}

/* Waits for the operations inside the header's entries, then unlinks them. Lock held. */
static void start_unregistering(struct ctl_table_header *p) __requires(sysctl_lock)
{
	if (unlikely(p->used)) {
		struct completion wait;

		init_completion(&wait);
		p->unregistering = &wait;
		spin_unlock(&sysctl_lock);
		wait_for_completion(&wait);
	} else {
		/* Any non-null marker: nobody is inside to complete it. */
		p->unregistering = (struct completion *)ERR_PTR(-EINVAL);
		spin_unlock(&sysctl_lock);
	}
	/* New lookups fail from here on: drop the cached entries of its inodes. */
	proc_sys_prune_dcache(p);
	spin_lock(&sysctl_lock);
	erase_header(p);
}

static void free_head(struct rcu_head *rcu)
{
	struct ctl_table_header *head = container_of(rcu, struct ctl_table_header, rcu);

	kfree(head);
}

/* Called under sysctl_lock. */
static void drop_sysctl_table(struct ctl_table_header *header)
{
	struct ctl_dir *parent = header->parent;

	if (--header->nreg)
		return;

	if (parent) {
		put_links(header);
		start_unregistering(header);
	}
	if (!--header->count)
		call_rcu(&header->rcu, free_head);
	if (parent)
		drop_sysctl_table(&parent->header);
}

/* Called with sysctl_lock held; drops and retakes it around the allocation. */
static struct ctl_dir *new_dir(struct ctl_table_set *set, const char *name, int namelen)
{
	struct ctl_table *table;
	struct ctl_dir *new_d;
	struct ctl_node *node;
	char *new_name;

	new_d = (struct ctl_dir *)kzalloc(sizeof(*new_d) + sizeof(struct ctl_node) +
						  sizeof(struct ctl_table) * 2 + namelen + 1,
					  GFP_KERNEL);
	if (!new_d)
		return NULL;

	node = (struct ctl_node *)(new_d + 1);
	table = (struct ctl_table *)(node + 1);
	new_name = (char *)(table + 2);
	memcpy(new_name, name, namelen);
	new_name[namelen] = '\0';
	table[0].procname = new_name;
	table[0].mode = S_IFDIR | 0555;
	init_header(&new_d->header, set->dir.header.root, set, node, table);
	return new_d;
}

/*
 * The subdirectory name of dir, made when missing, with one registration
 * reference taken; the caller's reference on dir is dropped. Lock held.
 */
static struct ctl_dir *get_subdir(struct ctl_dir *dir, const char *name, int namelen)
	__requires(sysctl_lock)
{
	struct ctl_table_set *set = dir->header.set;
	struct ctl_dir *subdir, *new_d = NULL;
	int err;

	subdir = find_subdir(dir, name, namelen);
	if (!IS_ERR(subdir))
		goto found;
	if (PTR_ERR(subdir) != -ENOENT)
		goto failed;

	spin_unlock(&sysctl_lock);
	new_d = new_dir(set, name, namelen);
	spin_lock(&sysctl_lock);
	subdir = (struct ctl_dir *)ERR_PTR(-ENOMEM);
	if (!new_d)
		goto failed;

	/* Another task may have made it meanwhile. */
	subdir = find_subdir(dir, name, namelen);
	if (!IS_ERR(subdir))
		goto found;
	if (PTR_ERR(subdir) != -ENOENT)
		goto failed;

	err = insert_header(dir, &new_d->header);
	subdir = (struct ctl_dir *)ERR_PTR(err);
	if (err)
		goto failed;
	subdir = new_d;
found:
	subdir->header.nreg++;
failed:
	if (IS_ERR(subdir)) {
		pr_err("sysctl could not get directory: ");
		sysctl_print_dir(dir);
		pr_cont("/%*.*s %ld\n", namelen, namelen, name, PTR_ERR(subdir));
	}
	drop_sysctl_table(&dir->header);
	if (new_d)
		drop_sysctl_table(&new_d->header);
	return subdir;
}

static int sysctl_err(const char *path, struct ctl_table *table, const char *fmt, ...)
{
	struct va_format vaf;
	va_list args;

	va_start(args, fmt);
	vaf.fmt = fmt;
	vaf.va = &args;
	pr_err("sysctl table check failed: %s/%s %pV\n", path, table->procname, &vaf);
	va_end(args);
	return -EINVAL;
}

static int sysctl_check_table_array(const char *path, struct ctl_table *table)
{
	if ((table->proc_handler == proc_douintvec ||
	     table->proc_handler == proc_douintvec_minmax) &&
	    table->maxlen != sizeof(unsigned int))
		return sysctl_err(path, table, "array not allowed");
	return 0;
}

static int sysctl_check_table(const char *path, struct ctl_table *table)
{
	int err = 0;

	for (; table->procname; table++) {
		if (table->child)
			err |= sysctl_err(path, table, "Not a file");

		if (table->proc_handler == proc_dostring || table->proc_handler == proc_dointvec ||
		    table->proc_handler == proc_douintvec ||
		    table->proc_handler == proc_douintvec_minmax ||
		    table->proc_handler == proc_dointvec_minmax ||
		    table->proc_handler == proc_dointvec_jiffies ||
		    table->proc_handler == proc_dointvec_userhz_jiffies ||
		    table->proc_handler == proc_dointvec_ms_jiffies ||
		    table->proc_handler == proc_doulongvec_minmax ||
		    table->proc_handler == proc_doulongvec_ms_jiffies_minmax) {
			if (!table->data)
				err |= sysctl_err(path, table, "No data");
			if (!table->maxlen)
				err |= sysctl_err(path, table, "No maxlen");
			else
				err |= sysctl_check_table_array(path, table);
		}
		if (!table->proc_handler)
			err |= sysctl_err(path, table, "No proc_handler");
		if ((table->mode & (S_IRUGO | S_IWUGO)) != table->mode)
			err |= sysctl_err(path, table, "bogus .mode 0%o", table->mode);
	}
	return err;
}

extern "C" struct ctl_table_header *__register_sysctl_table(struct ctl_table_set *set,
							   const char *path,
							   struct ctl_table *table)
{
	struct ctl_table_root *root = set->dir.header.root;
	struct ctl_table_header *header;
	const char *name, *nextname;
	struct ctl_dir *dir;
	struct ctl_table *entry;
	struct ctl_node *node;
	int nr_entries = 0;

	for (entry = table; entry->procname; entry++)
		nr_entries++;

	header = (struct ctl_table_header *)kzalloc(
		sizeof(struct ctl_table_header) + sizeof(struct ctl_node) * nr_entries, GFP_KERNEL);
	if (!header)
		return NULL;

	node = (struct ctl_node *)(header + 1);
	init_header(header, root, set, node, table);
	if (sysctl_check_table(path, table))
		goto fail;

	spin_lock(&sysctl_lock);
	dir = &set->dir;
	/* Carried down the path, dropped at the end. */
	dir->header.nreg++;
	spin_unlock(&sysctl_lock);

	/* Empty components (leading, trailing, repeated slashes) are skipped. */
	for (name = path; name; name = nextname) {
		int namelen;

		nextname = strchr(name, '/');
		if (nextname) {
			namelen = nextname - name;
			nextname++;
		} else {
			namelen = strlen(name);
		}
		if (namelen == 0)
			continue;

		spin_lock(&sysctl_lock);
		dir = get_subdir(dir, name, namelen);
		spin_unlock(&sysctl_lock);
		if (IS_ERR(dir))
			goto fail;
	}

	spin_lock(&sysctl_lock);
	if (insert_header(dir, header))
		goto fail_put_dir_locked;
	drop_sysctl_table(&dir->header);
	spin_unlock(&sysctl_lock);
	return header;

fail_put_dir_locked:
	drop_sysctl_table(&dir->header);
	spin_unlock(&sysctl_lock);
fail:
	kfree(header);
	dump_stack();
	return NULL;
}

extern "C" struct ctl_table_header *register_sysctl(const char *path, struct ctl_table *table)
{
	return __register_sysctl_table(&sysctl_table_root.default_set, path, table);
}
EXPORT_SYMBOL(register_sysctl);

/* Appends name and "/" at pos; NULL when the path would reach PATH_MAX. */
static char *append_path(const char *path, char *pos, const char *name)
{
	int namelen = strlen(name);

	if (((pos - path) + namelen + 2) >= PATH_MAX)
		return NULL;
	memcpy(pos, name, namelen);
	pos[namelen] = '/';
	pos[namelen + 1] = '\0';
	return pos + namelen + 1;
}

static int count_subheaders(struct ctl_table *table)
{
	int has_files = 0, nr_subheaders = 0;

	if (!table || !table->procname)
		return 1;
	for (struct ctl_table *entry = table; entry->procname; entry++) {
		if (entry->child)
			nr_subheaders += count_subheaders(entry->child);
		else
			has_files = 1;
	}
	return nr_subheaders + has_files;
}

static int register_leaf_sysctl_tables(const char *path, char *pos,
				       struct ctl_table_header ***subheader,
				       struct ctl_table_set *set, struct ctl_table *table)
{
	struct ctl_table *ctl_table_arg = NULL;
	struct ctl_table *entry, *files;
	int nr_files = 0, nr_dirs = 0;
	int err = -ENOMEM;

	for (entry = table; entry->procname; entry++) {
		if (entry->child)
			nr_dirs++;
		else
			nr_files++;
	}

	files = table;
	/* A table of both files and directories: the files get a copy of their own. */
	if (nr_dirs && nr_files) {
		struct ctl_table *new_e;

		files = (struct ctl_table *)kcalloc(nr_files + 1, sizeof(struct ctl_table), GFP_KERNEL);
		if (!files)
			goto out;
		ctl_table_arg = files;
		for (new_e = files, entry = table; entry->procname; entry++) {
			if (entry->child)
				continue;
			*new_e = *entry;
			new_e++;
		}
	}

	if (nr_files || !nr_dirs) {
		struct ctl_table_header *header = __register_sysctl_table(set, path, files);

		if (!header) {
			kfree(ctl_table_arg);
			goto out;
		}
		/* The copy (or NULL) is what unregistration frees. */
		header->ctl_table_arg = ctl_table_arg;
		**subheader = header;
		(*subheader)++;
	}

	for (entry = table; entry->procname; entry++) {
		char *child_pos;

		if (!entry->child)
			continue;
		err = -ENAMETOOLONG;
		child_pos = append_path(path, pos, entry->procname);
		if (!child_pos)
			goto out;
		err = register_leaf_sysctl_tables(path, child_pos, subheader, set, entry->child);
		pos[0] = '\0';
		if (err)
			goto out;
	}
	err = 0;
out:
	return err;
}

extern "C" struct ctl_table_header *__register_sysctl_paths(struct ctl_table_set *set,
							   const struct ctl_path *path,
							   struct ctl_table *table)
{
	struct ctl_table *ctl_table_arg = table;
	int nr_subheaders = count_subheaders(table);
	struct ctl_table_header *header = NULL, **subheaders, **subheader;
	const struct ctl_path *component;
	char *new_path, *pos;

	pos = new_path = (char *)kmalloc(PATH_MAX, GFP_KERNEL);
	if (!new_path)
		return NULL;

	pos[0] = '\0';
	for (component = path; component->procname; component++) {
		pos = append_path(new_path, pos, component->procname);
		if (!pos)
			goto out;
	}
	while (table->procname && table->child && !table[1].procname) {
		pos = append_path(new_path, pos, table->procname);
		if (!pos)
			goto out;
		table = table->child;
	}
	if (nr_subheaders == 1) {
		header = __register_sysctl_table(set, new_path, table);
		if (header)
			header->ctl_table_arg = ctl_table_arg;
	} else {
		header = (struct ctl_table_header *)kzalloc(
			sizeof(*header) + sizeof(*subheaders) * nr_subheaders, GFP_KERNEL);
		if (!header)
			goto out;

		subheaders = (struct ctl_table_header **)(header + 1);
		subheader = subheaders;
		header->ctl_table_arg = ctl_table_arg;

		if (register_leaf_sysctl_tables(new_path, pos, &subheader, set, table))
			goto err_register_leaves;
	}
out:
	kfree(new_path);
	return header;

err_register_leaves:
	while (subheader > subheaders) {
		struct ctl_table_header *subh = *(--subheader);
		struct ctl_table *table_arg = subh->ctl_table_arg;

		unregister_sysctl_table(subh);
		kfree(table_arg);
	}
	kfree(header);
	header = NULL;
	goto out;
}

extern "C" struct ctl_table_header *register_sysctl_paths(const struct ctl_path *path,
							 struct ctl_table *table)
{
	return __register_sysctl_paths(&sysctl_table_root.default_set, path, table);
}
EXPORT_SYMBOL(register_sysctl_paths);

extern "C" struct ctl_table_header *register_sysctl_table(struct ctl_table *table)
{
	return register_sysctl_paths(null_path, table);
}
EXPORT_SYMBOL(register_sysctl_table);

extern "C" void unregister_sysctl_table(struct ctl_table_header *header)
{
	int nr_subheaders;

	if (header == NULL)
		return;

	nr_subheaders = count_subheaders(header->ctl_table_arg);
	if (unlikely(nr_subheaders > 1)) {
		struct ctl_table_header **subheaders = (struct ctl_table_header **)(header + 1);

		for (int i = nr_subheaders - 1; i >= 0; i--) {
			struct ctl_table_header *subh = subheaders[i];
			struct ctl_table *table = subh->ctl_table_arg;

			unregister_sysctl_table(subh);
			kfree(table);
		}
		kfree(header);
		return;
	}

	spin_lock(&sysctl_lock);
	drop_sysctl_table(header);
	spin_unlock(&sysctl_lock);
}
EXPORT_SYMBOL(unregister_sysctl_table);

extern "C" void setup_sysctl_set(struct ctl_table_set *set, struct ctl_table_root *root,
				 int (*is_seen)(struct ctl_table_set *))
{
	memset(set, 0, sizeof(*set));
	set->is_seen = is_seen;
	init_header(&set->dir.header, root, set, NULL, root_table);
}

extern "C" void retire_sysctl_set(struct ctl_table_set *set)
{
	WARN_ON(!RB_EMPTY_ROOT(&set->dir.root));
}
