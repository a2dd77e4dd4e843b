// SPDX-License-Identifier: GPL-2.0
/*
 * Installing a supplementary group list: sorted once (groups_search needs
 * it), then shared copy-on-write by the credentials that point to it.
 */
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/sched.h>
#include <norva/sort.h>
#include <norva/user_namespace.h>

extern "C" {

static int gid_cmp(const void *_a, const void *_b)
{
	kgid_t a = *(const kgid_t *)_a;
	kgid_t b = *(const kgid_t *)_b;

	return __kgid_val(a) > __kgid_val(b) ? 1 : __kgid_val(a) < __kgid_val(b) ? -1 : 0;
}

void groups_sort(struct group_info *group_info)
{
	sort(group_info->gid, group_info->ngroups, sizeof(*group_info->gid), gid_cmp, nullptr);
}
EXPORT_SYMBOL(groups_sort);

void set_groups(struct cred *new_cred, struct group_info *group_info)
{
	put_group_info(new_cred->group_info);
	get_group_info(group_info);
	new_cred->group_info = group_info;
}
EXPORT_SYMBOL(set_groups);

int set_current_groups(struct group_info *group_info)
{
	struct cred *new_cred = prepare_creds();

	if (!new_cred)
		return -ENOMEM;
	set_groups(new_cred, group_info);
	return commit_creds(new_cred);
}
EXPORT_SYMBOL(set_current_groups);

bool may_setgroups(void)
{
	struct user_namespace *user_ns = current_user_ns();

	return ns_capable(user_ns, CAP_SETGID) && userns_may_setgroups(user_ns);
}

} /* extern "C" */
