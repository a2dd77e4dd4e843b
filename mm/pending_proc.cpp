// SPDX-License-Identifier: GPL-2.0
/* Temporary: replaced by the virtual-memory code's mapping copy and tear-down when they land. */
#include <norva/errno.h>
#include <norva/mm.h>

extern "C" {

int dup_mmap(struct mm_struct *mm, struct mm_struct *oldmm)
{
	return -ENOMEM; /* no mapping can be copied yet */
}

void exit_mmap(struct mm_struct *mm)
{
	/* No mapping can exist before the mapping code. */
}

} /* extern "C" */
