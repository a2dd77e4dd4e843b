/* SPDX-License-Identifier: GPL-2.0 */
/* The memory-mapping calls' protection and request flags. */
#ifndef _UAPI_NORVA_MMAN_H
#define _UAPI_NORVA_MMAN_H

#define PROT_NONE 0x0
#define PROT_READ 0x1
#define PROT_WRITE 0x2
#define PROT_EXEC 0x4

#define MAP_SHARED 0x01
#define MAP_PRIVATE 0x02
#define MAP_SHARED_VALIDATE 0x03
#define MAP_TYPE 0x0f
#define MAP_FIXED 0x10
#define MAP_ANONYMOUS 0x20
#define MAP_GROWSDOWN 0x0100
#define MAP_DENYWRITE 0x0800
#define MAP_EXECUTABLE 0x1000
#define MAP_LOCKED 0x2000
#define MAP_NORESERVE 0x4000
#define MAP_POPULATE 0x8000
#define MAP_NONBLOCK 0x10000
#define MAP_STACK 0x20000
#define MAP_HUGETLB 0x40000
#define MAP_SYNC 0x80000
#define MAP_FIXED_NOREPLACE 0x100000

/* The flags a MAP_SHARED request keeps; MAP_SHARED_VALIDATE refuses any other. */
#define LEGACY_MAP_MASK 0x7C07F933

#endif /* _UAPI_NORVA_MMAN_H */
