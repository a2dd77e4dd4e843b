// SPDX-License-Identifier: GPL-2.0
/*
 * /proc/vmallocinfo read as a sequential-file reader drives its operations:
 * start at a record number, show and step to the end, stop. Also what the
 * tests set or read on an area's record.
 */
#include <norva/seq_file.h>
#include <norva/string.h>
#include <norva/vmalloc.h>

extern "C" {

/* The text from record pos on, NUL-terminated in buf; its length, or -1 on overflow. */
long host_vmallocinfo(long pos, char *buf, unsigned long size)
{
	struct seq_file m;
	loff_t at = pos;
	void *p;

	memset(&m, 0, sizeof(m));
	m.buf = buf;
	m.size = size - 1;
	for (p = vmalloc_op.start(&m, &at); p; p = vmalloc_op.next(&m, p, &at))
		if (vmalloc_op.show(&m, p))
			break;
	vmalloc_op.stop(&m, p);
	if (seq_has_overflowed(&m))
		return -1;
	buf[m.count] = 0;
	return (long)m.count;
}

const void *host_vm_caller(const void *addr)
{
	return find_vm_area(addr)->caller;
}

void host_vm_set_phys(const void *addr, unsigned long long phys)
{
	find_vm_area(addr)->phys_addr = phys;
}

} /* extern "C" */
