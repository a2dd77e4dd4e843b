/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Disks, partitions and block devices. Only what the text formatter reads
 * is declared so far: the disk's name and the partition number (0 for the
 * whole disk), and the device number and entropy state the generator reads.
 */
#ifndef _NORVA_GENHD_H
#define _NORVA_GENHD_H

#include <norva/types.h>

#define DISK_NAME_LEN 32

struct timer_rand_state;

struct gendisk {
	char disk_name[DISK_NAME_LEN];
	int major;
	int first_minor;
	struct timer_rand_state *random; /* the disk's entropy state, or NULL */
};

struct hd_struct {
	int partno;
};

struct block_device {
	struct gendisk *bd_disk;
	struct hd_struct *bd_part;
};

#endif
