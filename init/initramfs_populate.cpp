// SPDX-License-Identifier: GPL-2.0
/*
 * Filling the root at boot: the built-in archive, then the initrd the boot
 * loader placed, whose memory is then given back unless "retain_initrd".
 */
#include <norva/crash_core.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/initrd.h>
#include <norva/ioport.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/printk.h>
#include <norva/string.h>

#include "initramfs.h"

static int __initdata do_retain_initrd;

static int __init retain_initrd_param(char *str)
{
	if (*str)
		return 0;
	do_retain_initrd = 1;
	return 1;
}
__setup("retain_initrd", retain_initrd_param);

static void __init free_initrd(void)
{
	unsigned long crashk_start = (unsigned long)__va(crashk_res.start);
	unsigned long crashk_end = (unsigned long)__va(crashk_res.end) + 1;

	if (do_retain_initrd)
		goto skip;
	/*
	 * The crash kernel's reservation keeps its pages: zero the whole
	 * initrd and free only what lies outside the reservation.
	 */
	if (crashk_res.end > crashk_res.start && initrd_start < crashk_end &&
	    initrd_end > crashk_start) {
		memset((void *)initrd_start, 0, initrd_end - initrd_start);
		if (initrd_start < crashk_start)
			free_initrd_mem(initrd_start, crashk_start);
		if (initrd_end > crashk_end)
			free_initrd_mem(crashk_end, initrd_end);
	} else {
		free_initrd_mem(initrd_start, initrd_end);
	}
skip:
	initrd_start = 0;
	initrd_end = 0;
}

int __init populate_rootfs(void)
{
	char *err = unpack_to_rootfs(__irf_start, __irf_end - __irf_start);
	if (err)
		panic("%s", err);
	if (initrd_start) {
		printk(KERN_INFO "Unpacking initramfs...\n");
		err = unpack_to_rootfs((char *)initrd_start, initrd_end - initrd_start);
		if (err)
			printk(KERN_EMERG "Initramfs unpacking failed: %s\n", err);
		free_initrd();
	}
	flush_delayed_fput();
	/* Not built yet: load_default_modules (the default I/O-scheduler module). */
	return 0;
}
rootfs_initcall(populate_rootfs);
