// SPDX-License-Identifier: GPL-2.0
/*
 * The handler of kernel/tainted: the taint mask as one unsigned long. A
 * write (CAP_SYS_ADMIN only) adds every bit set in the number; bits are
 * never cleared.
 */
#include <norva/capability.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/kernel.h>
#include <norva/sysctl.h>

extern "C" int proc_taint(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
			  loff_t *ppos)
{
	struct ctl_table t;
	unsigned long tmptaint = get_taint();
	int err;

	if (write && !capable(CAP_SYS_ADMIN))
		return -EPERM;

	t = *table;
	t.data = &tmptaint;
	err = proc_doulongvec_minmax(&t, write, buffer, lenp, ppos);
	if (err < 0)
		return err;

	if (write) {
		for (unsigned flag = 0; flag < sizeof(tmptaint) * 8 && (tmptaint >> flag); flag++)
			if ((tmptaint >> flag) & 1)
				add_taint(flag, LOCKDEP_STILL_OK);
	}
	return err;
}
