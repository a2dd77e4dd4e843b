// SPDX-License-Identifier: GPL-2.0
/* The text console that shows nothing: the terminals' driver until a real one takes over. */
#include <norva/console.h>

static const char *dummycon_startup(void)
{
	return "dummy device";
}

extern "C" {
const struct consw dummy_con = {
	.con_startup = dummycon_startup,
};

const struct consw *conswitchp;
}
