/* SPDX-License-Identifier: GPL-2.0 */
/* Kernel-log dumpers: called with the log when the system goes down. */
#ifndef _NORVA_KMSG_DUMP_H
#define _NORVA_KMSG_DUMP_H

#include <norva/compiler.h>

enum kmsg_dump_reason {
	KMSG_DUMP_UNDEF,
	KMSG_DUMP_PANIC,
	KMSG_DUMP_OOPS,
	KMSG_DUMP_EMERG,
	KMSG_DUMP_RESTART,
	KMSG_DUMP_HALT,
	KMSG_DUMP_POWEROFF,
};

__BEGIN_DECLS
/* Runs the registered dumpers that accept reason. */
void kmsg_dump(enum kmsg_dump_reason reason);
__END_DECLS

#endif
