// SPDX-License-Identifier: GPL-2.0
/*
 * kernel/ostype, osrelease, version, hostname and domainname: each shows
 * the string of the caller's UTS namespace; hostname and domainname can be
 * written (and polled for changes).
 */
#include <norva/init.h>
#include <norva/rwsem.h>
#include <norva/string.h>
#include <norva/sysctl.h>
#include <norva/utsname.h>
#include <norva/wait.h>

/* The same string in the caller's namespace as data names in the initial one. */
static void *get_uts(struct ctl_table *table)
{
	char *which = (char *)table->data;

	which = (which - (char *)&init_uts_ns) + (char *)utsname() -
		offsetof(struct uts_namespace, name);
	return which;
}

static int proc_do_uts_string(struct ctl_table *table, int write, void __user *buffer,
			      size_t *lenp, loff_t *ppos)
{
	struct ctl_table uts_table;
	char tmp_data[__NEW_UTS_LEN + 1];
	int r;

	memcpy(&uts_table, table, sizeof(uts_table));
	uts_table.data = tmp_data;
	/* Copy to a buffer: the handler runs without uts_sem, a write at an offset keeps the rest. */
	down_read(&uts_sem);
	memcpy(tmp_data, get_uts(table), sizeof(tmp_data));
	up_read(&uts_sem);
	r = proc_dostring(&uts_table, write, buffer, lenp, ppos);
	if (write) {
		down_write(&uts_sem);
		memcpy(get_uts(table), tmp_data, sizeof(tmp_data));
		up_write(&uts_sem);
		proc_sys_poll_notify(table->poll);
	}
	return r;
}

static struct ctl_table_poll hostname_poll = { ATOMIC_INIT(0),
					       __WAIT_QUEUE_HEAD_INITIALIZER(hostname_poll.wait) };
static struct ctl_table_poll domainname_poll = { ATOMIC_INIT(0),
						 __WAIT_QUEUE_HEAD_INITIALIZER(domainname_poll.wait) };

static struct ctl_table uts_kern_table[] = {
	{
		.procname = "ostype",
		.data = init_uts_ns.name.sysname,
		.maxlen = sizeof(init_uts_ns.name.sysname),
		.mode = 0444,
		.proc_handler = proc_do_uts_string,
	},
	{
		.procname = "osrelease",
		.data = init_uts_ns.name.release,
		.maxlen = sizeof(init_uts_ns.name.release),
		.mode = 0444,
		.proc_handler = proc_do_uts_string,
	},
	{
		.procname = "version",
		.data = init_uts_ns.name.version,
		.maxlen = sizeof(init_uts_ns.name.version),
		.mode = 0444,
		.proc_handler = proc_do_uts_string,
	},
	{
		.procname = "hostname",
		.data = init_uts_ns.name.nodename,
		.maxlen = sizeof(init_uts_ns.name.nodename),
		.mode = 0644,
		.proc_handler = proc_do_uts_string,
		.poll = &hostname_poll,
	},
	{
		.procname = "domainname",
		.data = init_uts_ns.name.domainname,
		.maxlen = sizeof(init_uts_ns.name.domainname),
		.mode = 0644,
		.proc_handler = proc_do_uts_string,
		.poll = &domainname_poll,
	},
	{}
};

/* Wakes the pollers of one of the names (the name-setting system calls call it). */
extern "C" void uts_proc_notify(enum uts_proc proc)
{
	proc_sys_poll_notify(uts_kern_table[proc].poll);
}

static int __init utsname_sysctl_init(void)
{
	register_sysctl("kernel", uts_kern_table);
	return 0;
}
device_initcall(utsname_sysctl_init);
