// initramfs_api.h compiled with the kernel's own headers (see norva_view_check).
#include <norva/decompress/generic.h>
#include <init/initramfs.h>

#include "initramfs_api.h"
