/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Capabilities that privileged operations check. The credentials code that
 * answers capable() is not built yet: it is bound weakly, and a caller
 * that finds it absent refuses, as for a task without the capability.
 *
 *   if (!(capable && capable(CAP_SYS_TIME)))
 *           return -EPERM;
 */
#ifndef _NORVA_CAPABILITY_H
#define _NORVA_CAPABILITY_H

#include <norva/compiler.h>

#define CAP_SYS_ADMIN 21
#define CAP_SYS_TIME 25

__BEGIN_DECLS
bool capable(int cap) __weak;
__END_DECLS

#endif
