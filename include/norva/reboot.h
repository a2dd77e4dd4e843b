/* SPDX-License-Identifier: GPL-2.0 */
#ifndef _NORVA_REBOOT_H
#define _NORVA_REBOOT_H

#include <norva/compiler.h>

enum reboot_mode {
	REBOOT_UNDEFINED = -1,
	REBOOT_COLD = 0,
	REBOOT_WARM,
	REBOOT_HARD,
	REBOOT_SOFT,
	REBOOT_GPIO,
};

__BEGIN_DECLS
/* The restart mode; setup_arch takes it from the machine descriptor. */
extern int reboot_mode;
__END_DECLS

#endif
