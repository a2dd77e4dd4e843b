// SPDX-License-Identifier: GPL-2.0
/*
 * Unflattening an extra blob at run time: the same builder as at boot, with
 * the general allocator, into a detached tree that is not linked into the
 * live one.
 */
#include <norva/gfp.h>
#include <norva/mutex.h>
#include <norva/of.h>
#include <norva/of_fdt.h>
#include <norva/slab.h>

/* Serialises run-time unflattening. */
static DEFINE_MUTEX(of_fdt_unflatten_mutex);

/* The block for a tree: zeroed, from the general allocator; align is not needed. */
static void *kernel_tree_alloc(u64 size, u64 align)
{
	return kzalloc(size, GFP_KERNEL);
}

extern "C" void *of_fdt_unflatten_tree(const unsigned long *blob, struct device_node *dad,
				       struct device_node **mynodes)
{
	void *mem;

	mutex_lock(&of_fdt_unflatten_mutex);
	mem = __unflatten_device_tree(blob, dad, mynodes, &kernel_tree_alloc, true);
	mutex_unlock(&of_fdt_unflatten_mutex);

	return mem;
}
