/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The resource tree: nested, non-overlapping ranges of I/O ports and
 * physical memory, each child inside its parent, siblings in address order.
 */
#ifndef _NORVA_IOPORT_H
#define _NORVA_IOPORT_H

#include <norva/compiler.h>
#include <norva/rwlock_types.h>
#include <norva/types.h>

struct resource {
	resource_size_t start;
	resource_size_t end;	/* last byte, inclusive */
	const char *name;
	unsigned long flags;
	unsigned long desc;
	struct resource *parent, *sibling, *child;
};

#define IORESOURCE_BITS 0x000000ff
#define IORESOURCE_TYPE_BITS 0x00001f00
#define IORESOURCE_IO 0x00000100
#define IORESOURCE_MEM 0x00000200
#define IORESOURCE_REG 0x00000300
#define IORESOURCE_IRQ 0x00000400
#define IORESOURCE_DMA 0x00000800
#define IORESOURCE_BUS 0x00001000
#define IORESOURCE_PREFETCH 0x00002000
#define IORESOURCE_READONLY 0x00004000
#define IORESOURCE_CACHEABLE 0x00008000
#define IORESOURCE_SYSRAM 0x01000000
#define IORESOURCE_EXCLUSIVE 0x08000000
#define IORESOURCE_DISABLED 0x10000000
#define IORESOURCE_UNSET 0x20000000
#define IORESOURCE_BUSY 0x80000000
#define IORESOURCE_SYSTEM_RAM (IORESOURCE_MEM | IORESOURCE_SYSRAM)

#define IORES_DESC_NONE 0
#define IORES_DESC_CRASH_KERNEL 1

__BEGIN_DECLS

/* Written by changes of either tree, read by their walks. */
extern rwlock_t resource_lock;
extern struct resource ioport_resource;
extern struct resource iomem_resource;

/* Adds new as a child of root where it overlaps nothing: 0, or -EBUSY. */
[[nodiscard]] int request_resource(struct resource *root, struct resource *newres);
/* The conflicting resource, or NULL when new was added. */
struct resource *request_resource_conflict(struct resource *root, struct resource *newres);
/*
 * Adds new below parent, at the deepest level that holds it, adopting the
 * existing resources it covers wholly: 0, or -EBUSY when it overlaps one
 * only partly.
 */
int insert_resource(struct resource *parent, struct resource *newres);
struct resource *insert_resource_conflict(struct resource *parent, struct resource *newres);
/* Unlinks a claimed resource from its parent (its own children stay with it): 0, or -EINVAL. */
int release_resource(struct resource *old);

/* True when addr lies in a busy exclusive region: no access from outside its driver. */
bool iomem_is_exclusive(u64 addr);
__END_DECLS

static inline unsigned long resource_type(const struct resource *res)
{
	return res->flags & IORESOURCE_TYPE_BITS;
}

static inline resource_size_t resource_size(const struct resource *res)
{
	return res->end - res->start + 1;
}

#endif /* _NORVA_IOPORT_H */
