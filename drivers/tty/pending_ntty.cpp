// SPDX-License-Identifier: GPL-2.0
/* Stand-in for the speed decoding being built beside this code: no rate is known (0). */
#include <norva/tty.h>

extern "C" __weak speed_t tty_termios_input_baud_rate(const struct ktermios *termios)
{
	return 0;
}
