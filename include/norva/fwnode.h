/* SPDX-License-Identifier: GPL-2.0 */
/* Firmware node handles: a device-tree node or a synthetic node embeds one; its ops tell which. */
#ifndef _NORVA_FWNODE_H
#define _NORVA_FWNODE_H

struct fwnode_operations {
	int unused;
};

struct fwnode_handle {
	const struct fwnode_operations *ops;
	/* The device's other node; an error pointer marks a node that is never primary. */
	struct fwnode_handle *secondary;
};

#endif
