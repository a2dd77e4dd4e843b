/* SPDX-License-Identifier: GPL-2.0 */
/* Requests for a module by name, served by the user-space module loader. */
#ifndef _NORVA_KMOD_H
#define _NORVA_KMOD_H

#include <norva/compiler.h>

__BEGIN_DECLS
/* Asks for the module named by fmt; wait: until the loader has finished. 0 or -errno. */
__printf(2, 3) int __request_module(bool wait, const char *fmt, ...);
__END_DECLS

#define request_module(mod...) __request_module(true, mod)

#endif
