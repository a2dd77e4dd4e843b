/* SPDX-License-Identifier: GPL-2.0 */
/* Loading modules on demand: runs the module loader program for a name. */
#ifndef _NORVA_KMOD_H
#define _NORVA_KMOD_H

#include <norva/compiler.h>
#include <norva/types.h>

__BEGIN_DECLS
/* 0 when the loader ran and succeeded; its exit status or a negative error otherwise. */
__printf(2, 3) int __request_module(bool wait, const char *name, ...);
__END_DECLS

#define request_module(mod...) __request_module(true, mod)
#define request_module_nowait(mod...) __request_module(false, mod)

#endif /* _NORVA_KMOD_H */
