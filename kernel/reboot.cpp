// SPDX-License-Identifier: GPL-2.0
/* The restart mode that setup_arch takes from the machine descriptor. */
#include <norva/compiler.h>

enum reboot_mode {
	REBOOT_UNDEFINED = -1,
	REBOOT_COLD = 0,
	REBOOT_WARM,
	REBOOT_HARD,
	REBOOT_SOFT,
	REBOOT_GPIO,
};

extern "C" int reboot_mode;
int reboot_mode = REBOOT_COLD;
