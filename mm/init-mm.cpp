// SPDX-License-Identifier: GPL-2.0
/* The kernel's own address space, which kernel threads borrow. */
#include <norva/mm_types.h>
#include <asm/pgtable.h>

struct mm_struct init_mm = {
	.mm_rb = {},
	.task_size = TASK_SIZE,
	.pgd = swapper_pg_dir,
	.mm_users = {2},
	.mm_count = {1},
	.page_table_lock = __SPIN_LOCK_UNLOCKED(init_mm.page_table_lock),
	.mmap_sem = __RWSEM_INITIALIZER(init_mm.mmap_sem),
	.mmlist = LIST_HEAD_INIT(init_mm.mmlist),
};
