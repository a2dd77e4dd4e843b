// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel-log dumpers until they are built: none can be registered, so
 * there is none to run.
 */
#include <norva/kmsg_dump.h>

extern "C" {

__weak void kmsg_dump(enum kmsg_dump_reason reason)
{
}

} /* extern "C" */
