// SPDX-License-Identifier: GPL-2.0
/* The restart mode that setup_arch takes from the machine descriptor. */
#include <norva/reboot.h>

int reboot_mode = REBOOT_COLD;
