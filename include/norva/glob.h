/* SPDX-License-Identifier: GPL-2.0 */
/* Shell-style wildcard matching: '?', '*', classes [a-z] and [!...], '\'. */
#ifndef _NORVA_GLOB_H
#define _NORVA_GLOB_H

#include <norva/compiler.h>

__BEGIN_DECLS
/* True when the whole of str matches pat ('*' also matches '/'). */
__pure bool glob_match(const char *pat, const char *str);
__END_DECLS

#endif /* _NORVA_GLOB_H */
