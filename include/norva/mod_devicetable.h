/* SPDX-License-Identifier: GPL-2.0 */
/* Match-table rows by which drivers name the devices they serve. */
#ifndef _NORVA_MOD_DEVICETABLE_H
#define _NORVA_MOD_DEVICETABLE_H

#include <norva/types.h>

/* A device-tree row: name, type, compatible and the driver's data; an all-empty row ends a table. */
struct of_device_id {
	char name[32];
	char type[32];
	char compatible[128];
	const void *data;
};

#define PLATFORM_NAME_SIZE 20
#define PLATFORM_MODULE_PREFIX "platform:"

/* A platform ID-table row; a row with an empty name ends the table. */
struct platform_device_id {
	char name[PLATFORM_NAME_SIZE];
	unsigned long driver_data;
};

/* An AMBA row: the masked peripheral ID to match; mask 0 ends the table. */
struct amba_id {
	unsigned int id;
	unsigned int mask;
	void *data;
};

#endif /* _NORVA_MOD_DEVICETABLE_H */
