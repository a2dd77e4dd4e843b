// The I/O iterator, scatterlist and page-allocator views compiled with the
// kernel's own headers (see norva_view_check).
#include <norva/gfp.h>
#include <norva/mm.h>
#include <norva/pipe_fs_i.h>
#include <norva/scatterlist.h>
#include <norva/slab.h>
#include <norva/uaccess.h>
#include <norva/uio.h>

#include "iov_types.h"
#include "page_arena.h"
#include "sg_types.h"
