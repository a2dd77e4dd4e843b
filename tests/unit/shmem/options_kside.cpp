// SPDX-License-Identifier: GPL-2.0
/* The mount-option parser behind a plain interface the host test can call. */
#include <norva/cred.h>
#include <norva/mm.h>
#include <norva/sched.h>
#include <norva/string.h>
#include <norva/uidgid.h>
#include "../../../mm/shmem_internal.h"

/* Memory size the "%" sizes are taken of; the test sets it. */
unsigned long totalram_pages;

/* One task in the initial namespace, where ids map to themselves except -1. */
static struct cred test_cred;
static struct task_struct test_task;

extern "C" {

struct task_struct *get_current(void)
{
	test_task.cred = &test_cred;
	return &test_task;
}

kuid_t make_kuid(struct user_namespace *ns, uid_t uid)
{
	return KUIDT_INIT(uid);
}

kgid_t make_kgid(struct user_namespace *ns, gid_t gid)
{
	return KGIDT_INIT(gid);
}

} /* extern "C" */

extern "C" int shmem_test_parse(const char *options, bool remount, unsigned long *max_blocks,
				unsigned long *max_inodes, unsigned int *mode, int *huge)
{
	struct shmem_sb_info sbinfo = {};
	char buf[256];
	int ret;

	sbinfo.max_blocks = *max_blocks;
	sbinfo.max_inodes = *max_inodes;
	sbinfo.mode = (umode_t)*mode;
	strscpy(buf, options, sizeof(buf));
	ret = shmem_parse_options(buf, &sbinfo, remount);
	*max_blocks = sbinfo.max_blocks;
	*max_inodes = sbinfo.max_inodes;
	*mode = sbinfo.mode;
	*huge = sbinfo.huge;
	return ret;
}
