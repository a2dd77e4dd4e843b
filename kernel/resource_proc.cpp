// SPDX-License-Identifier: GPL-2.0
/*
 * /proc/iomem and /proc/ioports: the resource trees in pre-order, two
 * spaces of indentation per level (at most five), addresses shown only to
 * an opener with CAP_SYS_ADMIN; everybody else reads zeros with the same
 * nesting and names.
 */
#include <norva/capability.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/ioport.h>
#include <norva/proc_fs.h>
#include <norva/seq_file.h>
#include <norva/user_namespace.h>

#define MAX_IORES_LEVEL 5

/* The node after p in pre-order: child first, then sibling, then an ancestor's sibling. */
static struct resource *next_resource(struct resource *p)
{
	if (p->child)
		return p->child;
	while (!p->sibling && p->parent)
		p = p->parent;
	return p->sibling;
}

static struct resource *seq_root(struct seq_file *m)
{
	return static_cast<struct resource *>(PDE_DATA(file_inode(m->file)));
}

static void *r_start(struct seq_file *m, loff_t *pos) __acquire_shared_cap(resource_lock)
{
	struct resource *root = seq_root(m);
	struct resource *p = root->child;
	loff_t l = 0;

	read_lock(&resource_lock);
	for (; p && l < *pos; l++)
		p = next_resource(p);
	return p;
}

static void *r_next(struct seq_file *m, void *v, loff_t *pos)
{
	struct resource *p = next_resource(static_cast<struct resource *>(v));

	(*pos)++;
	return p;
}

static void r_stop(struct seq_file *m, void *v) __release_shared_cap(resource_lock)
{
	read_unlock(&resource_lock);
}

static int r_show(struct seq_file *m, void *v)
{
	struct resource *root = seq_root(m);
	struct resource *r = static_cast<struct resource *>(v), *p;
	unsigned long long start, end;
	int width = root->end < 0x10000 ? 4 : 8;
	int depth;

	for (depth = 0, p = r; depth < MAX_IORES_LEVEL; depth++, p = p->parent)
		if (!p->parent || p->parent == root)
			break;

	if (file_ns_capable(m->file, &init_user_ns, CAP_SYS_ADMIN)) {
		start = r->start;
		end = r->end;
	} else {
		start = end = 0;
	}
	seq_printf(m, "%*s%0*llx-%0*llx : %s\n", depth * 2, "", width, start, width, end,
		   r->name ? r->name : "<BAD>");
	return 0;
}

static const struct seq_operations resource_op = {
	.start = r_start,
	.stop = r_stop,
	.next = r_next,
	.show = r_show,
};

static int __init ioresources_init(void)
{
	proc_create_seq_private("ioports", 0, nullptr, &resource_op, 0, &ioport_resource);
	proc_create_seq_private("iomem", 0, nullptr, &resource_op, 0, &iomem_resource);
	return 0;
}
device_initcall(ioresources_init);
