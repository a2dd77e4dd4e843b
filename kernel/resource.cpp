// SPDX-License-Identifier: GPL-2.0
/*
 * The resource tree of I/O ports and physical memory. Ranges are inclusive;
 * children lie inside their parent and siblings are sorted and disjoint.
 * resource_lock is written by changes and read by walks of either tree.
 */
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/guard.h>
#include <norva/ioport.h>
#include <norva/spinlock.h>
#include <norva/stddef.h>

DEFINE_RWLOCK(resource_lock);

struct resource ioport_resource = {
	.start = 0,
	.end = 0xffff,
	.name = "PCI IO",
	.flags = IORESOURCE_IO,
};

struct resource iomem_resource = {
	.start = 0,
	.end = ~(resource_size_t)0,
	.name = "PCI mem",
	.flags = IORESOURCE_MEM,
};

/* Links new under root; NULL on success, else root (out of range) or the conflict. */
static struct resource *__request_resource(struct resource *root, struct resource *newres)
{
	resource_size_t start = newres->start;
	resource_size_t end = newres->end;
	struct resource *tmp, **p;

	if (end < start)
		return root;
	if (start < root->start)
		return root;
	if (end > root->end)
		return root;
	p = &root->child;
	for (;;) {
		tmp = *p;
		if (!tmp || tmp->start > end) {
			newres->sibling = tmp;
			*p = newres;
			newres->parent = root;
			return NULL;
		}
		p = &tmp->sibling;
		if (tmp->end < start)
			continue;
		return tmp;
	}
}

extern "C" struct resource *request_resource_conflict(struct resource *root,
						      struct resource *newres)
{
	write_lock(&resource_lock);
	struct resource *conflict = __request_resource(root, newres);
	write_unlock(&resource_lock);
	return conflict;
}

extern "C" int request_resource(struct resource *root, struct resource *newres)
{
	return request_resource_conflict(root, newres) ? -EBUSY : 0;
}

static struct resource *__insert_resource(struct resource *parent, struct resource *newres)
{
	struct resource *first, *next;

	/* Descend while one existing resource holds new wholly. */
	for (;; parent = first) {
		first = __request_resource(parent, newres);
		if (!first)
			return first;
		if (first == parent)
			return first;
		if (WARN_ON(first == newres))
			return first;
		if ((first->start > newres->start) || (first->end < newres->end))
			break;
		if ((first->start == newres->start) && (first->end == newres->end))
			break;
	}

	/* new covers first and the following siblings it overlaps: all must lie inside. */
	for (next = first;; next = next->sibling) {
		if (next->start < newres->start || next->end > newres->end)
			return next;
		if (!next->sibling)
			break;
		if (next->sibling->start > newres->end)
			break;
	}

	newres->parent = parent;
	newres->sibling = next->sibling;
	newres->child = first;

	next->sibling = NULL;
	for (next = first; next; next = next->sibling)
		next->parent = newres;

	if (parent->child == first) {
		parent->child = newres;
	} else {
		next = parent->child;
		while (next->sibling != first)
			next = next->sibling;
		next->sibling = newres;
	}
	return NULL;
}

extern "C" struct resource *insert_resource_conflict(struct resource *parent,
						     struct resource *newres)
{
	write_lock(&resource_lock);
	struct resource *conflict = __insert_resource(parent, newres);
	write_unlock(&resource_lock);
	return conflict;
}

extern "C" int insert_resource(struct resource *parent, struct resource *newres)
{
	return insert_resource_conflict(parent, newres) ? -EBUSY : 0;
}

static int __release_resource(struct resource *old)
{
	if (!old->parent)
		return -EINVAL;
	for (struct resource **p = &old->parent->child; *p; p = &(*p)->sibling) {
		if (*p == old) {
			*p = old->sibling;
			old->sibling = NULL;
			old->parent = NULL;
			return 0;
		}
	}
	return -EINVAL;
}

extern "C" int release_resource(struct resource *old)
{
	write_lock(&resource_lock);
	int ret = __release_resource(old);
	write_unlock(&resource_lock);
	return ret;
}

/*
 * True when addr lies in a busy region marked exclusive (or below one):
 * such I/O memory belongs to its driver alone, not to /dev/mem.
 */
extern "C" bool iomem_is_exclusive(u64 addr)
{
	nv::read_guard<rwlock_t> g(&resource_lock);
	struct resource *p = iomem_resource.child;

	while (p) {
		if (p->start > addr)
			break;
		if (p->end < addr) {
			p = p->sibling;
			continue;
		}
		if ((p->flags & IORESOURCE_BUSY) && (p->flags & IORESOURCE_EXCLUSIVE))
			return true;
		p = p->child;
	}
	return false;
}
