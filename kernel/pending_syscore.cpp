// SPDX-License-Identifier: GPL-2.0
/*
 * Core system operations until they are built: none can be registered,
 * so there is none to shut down.
 */
#include <norva/syscore_ops.h>

extern "C" {

__weak void syscore_shutdown(void)
{
}

} /* extern "C" */
