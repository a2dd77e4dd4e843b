// SPDX-License-Identifier: GPL-2.0
/* /proc/vmallocinfo: the text of vmalloc_info.cpp, one line per area. */
#include <norva/init.h>
#include <norva/proc_fs.h>
#include <norva/vmalloc.h>

static int __init proc_vmalloc_init(void)
{
	proc_create_seq("vmallocinfo", 0400, nullptr, &vmalloc_op);
	return 0;
}
device_initcall(proc_vmalloc_init);
