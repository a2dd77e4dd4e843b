// SPDX-License-Identifier: GPL-2.0
/*
 * VMA objects, from the "vm_area_struct" cache. A fresh VMA points to an
 * empty operations table, so it is not anonymous until its creator sets
 * the real table or NULL (vma_set_anonymous).
 */
#include <norva/init.h>
#include <norva/mm.h>
#include <norva/slab.h>
#include <norva/string.h>
#include "vma.h"

static struct kmem_cache *vm_area_cachep;
static const struct vm_operations_struct dummy_vm_ops = {};

extern "C" {

struct vm_area_struct *vm_area_alloc(struct mm_struct *mm)
{
	struct vm_area_struct *vma =
		(struct vm_area_struct *)kmem_cache_zalloc(vm_area_cachep, GFP_KERNEL);

	if (vma) {
		vma->vm_mm = mm;
		vma->vm_ops = &dummy_vm_ops;
		INIT_LIST_HEAD(&vma->anon_vma_chain);
	}
	return vma;
}

struct vm_area_struct *vm_area_dup(struct vm_area_struct *orig)
{
	struct vm_area_struct *vma =
		(struct vm_area_struct *)kmem_cache_alloc(vm_area_cachep, GFP_KERNEL);

	if (vma) {
		*vma = *orig;
		INIT_LIST_HEAD(&vma->anon_vma_chain);
	}
	return vma;
}

void vm_area_free(struct vm_area_struct *vma)
{
	kmem_cache_free(vm_area_cachep, vma);
}

void vm_area_cache_init(void)
{
	vm_area_cachep = kmem_cache_create("vm_area_struct", sizeof(struct vm_area_struct), 0,
					   SLAB_PANIC | SLAB_ACCOUNT, NULL);
}

} /* extern "C" */

static int __init vm_area_caches_init(void)
{
	vm_area_cache_init();
	return 0;
}
core_initcall(vm_area_caches_init);
