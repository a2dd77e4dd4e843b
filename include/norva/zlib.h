/* SPDX-License-Identifier: GPL-2.0 */
/*
 * zlib's inflate in the kernel's spelling: the caller supplies the
 * workspace (zlib_inflate_workspacesize bytes), so inflate never allocates.
 */
#ifndef _NORVA_ZLIB_H
#define _NORVA_ZLIB_H

#include <norva/compiler.h>
#include <norva/types.h>

__BEGIN_DECLS

/* The library's own header, where both are seen, defines the same values. */
#ifndef ZLIB_H
#define Z_OK 0
#define Z_STREAM_END 1
#define Z_NEED_DICT 2
#define Z_ERRNO (-1)
#define Z_STREAM_ERROR (-2)
#define Z_DATA_ERROR (-3)
#define Z_MEM_ERROR (-4)
#define Z_BUF_ERROR (-5)

#define Z_NO_FLUSH 0
#define Z_SYNC_FLUSH 2
#define Z_FINISH 4

#endif
#ifndef MAX_WBITS
#define MAX_WBITS 15
#endif

struct z_stream_s {
	const u8 *next_in;
	unsigned int avail_in;
	unsigned long total_in;
	u8 *next_out;
	unsigned int avail_out;
	unsigned long total_out;
	const char *msg;
	void *workspace;	/* zlib_inflate_workspacesize() bytes, caller-owned */
	void *state;		/* the library's stream, inside the workspace */
	unsigned long adler;
};
typedef struct z_stream_s z_stream;
typedef z_stream *z_streamp;

/* Bytes of workspace one inflate stream needs, its 32 KiB window included. */
int zlib_inflate_workspacesize(void);
/* windowBits < 0: raw deflate of 2^-windowBits window; > 15: gzip wrapper. */
int zlib_inflateInit2(z_streamp strm, int windowBits);
int zlib_inflate(z_streamp strm, int flush);
int zlib_inflateEnd(z_streamp strm);

__END_DECLS

#endif
