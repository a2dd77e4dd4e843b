// SPDX-License-Identifier: GPL-2.0
/*
 * The static mappings made at start-up (the machine's I/O tables and the
 * reserved windows) become busy areas of the vmalloc space, so that no later
 * area is placed over them.
 */
#include <norva/bug.h>
#include <norva/init.h>
#include <norva/list.h>
#include <norva/slab.h>
#include <norva/vmalloc.h>

#include <asm/pgtable_kernel.h>

#include "mm.h"

extern "C" void __init arch_register_static_vm_areas(void)
{
	struct list_head *pos;

	/* A node walk: no entry is formed from the list head. */
	list_for_each(pos, &static_vmlist) {
		struct static_vm *svm = list_entry(pos, struct static_vm, list);
		struct vm_struct *vm = (struct vm_struct *)kzalloc(sizeof(*vm), GFP_NOWAIT);

		BUG_ON(!vm);
		vm->addr = (void *)svm->addr;
		vm->size = svm->size;
		vm->flags = svm->flags;
		vm->phys_addr = svm->phys_addr;
		vm->caller = svm->caller;
		vm_area_add_early(vm);
	}
}
