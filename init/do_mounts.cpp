// SPDX-License-Identifier: GPL-2.0
/*
 * The root device and its mount flags, as the boot options and tags set
 * them. Mounting the root is not built yet.
 */
#include <norva/types.h>

#define MS_RDONLY 1

extern "C" {
u32 ROOT_DEV;
int root_mountflags = MS_RDONLY;
}
