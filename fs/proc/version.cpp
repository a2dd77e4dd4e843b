// SPDX-License-Identifier: GPL-2.0
/* /proc/version: the system name, release and version in the banner's form. */
#include <generated/compile.h>
#include <norva/init.h>
#include <norva/proc_fs.h>
#include <norva/seq_file.h>
#include <norva/utsname.h>

static const char norva_proc_banner[] =
	"%s version %s (" NORVA_COMPILE_BY ") (" NORVA_COMPILER ") %s\n";

static int version_proc_show(struct seq_file *m, void *v)
{
	/* Only the initial UTS namespace exists. */
	struct new_utsname *uts = init_utsname();

	seq_printf(m, norva_proc_banner, uts->sysname, uts->release, uts->version);
	return 0;
}

static int __init proc_version_init(void)
{
	proc_create_single("version", 0, nullptr, version_proc_show);
	return 0;
}
fs_initcall(proc_version_init);
