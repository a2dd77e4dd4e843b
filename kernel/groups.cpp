// SPDX-License-Identifier: GPL-2.0
/* Supplementary group lists: counted, shared by credentials, sorted by the identity calls. */
#include <norva/cred.h>
#include <norva/slab.h>

extern "C" {

struct group_info *groups_alloc(int gidsetsize)
{
	struct group_info *gi = (struct group_info *)kmalloc(sizeof(*gi) + sizeof(kgid_t) * gidsetsize, GFP_KERNEL);

	if (!gi)
		return nullptr;
	atomic_set(&gi->usage, 1);
	gi->ngroups = gidsetsize;
	return gi;
}

void groups_free(struct group_info *group_info)
{
	kfree(group_info);
}

} /* extern "C" */
