/* SPDX-License-Identifier: GPL-2.0 */
/* The version magic a module must carry: the release, then the build's features. */
#ifndef _NORVA_VERMAGIC_H
#define _NORVA_VERMAGIC_H

#include <generated/compile.h>

#define VERMAGIC_STRING UTS_RELEASE " SMP mod_unload modversions ARMv7 p2v8 "

static const char vermagic[] = VERMAGIC_STRING;

#endif
