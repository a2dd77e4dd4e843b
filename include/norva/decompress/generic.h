/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Compressed streams: the common decompressor interface and the method
 * table that picks a decompressor by a stream's first two bytes.
 *
 * A decompressor is called as fn(in, in_len, fill, flush, out, pos, error):
 *  - in, in_len: the whole input in memory; or in NULL and fill(buf, size)
 *    supplying input on demand (the byte count, or negative on error);
 *  - flush(buf, len): receives each block of output and returns len; or
 *    flush NULL and out pointing at a buffer for the whole output;
 *  - pos: if not NULL, receives the number of input bytes consumed;
 *  - error(text): called with a message on failure.
 * The result is 0 on success, negative on failure.
 */
#ifndef _NORVA_DECOMPRESS_GENERIC_H
#define _NORVA_DECOMPRESS_GENERIC_H

#include <norva/compiler.h>
#include <norva/types.h>

__BEGIN_DECLS

typedef int (*decompress_fn)(unsigned char *inbuf, long len, long (*fill)(void *, unsigned long),
			     long (*flush)(void *, unsigned long), unsigned char *outbuf,
			     long *posp, void (*error)(const char *x));

/* The decompressor for the stream at in, or NULL; *name gets the method's name (or NULL). */
decompress_fn decompress_method(const unsigned char *inbuf, long len, const char **name);

/* A fill function that has nothing to give: always -1. */
long nofill(void *buffer, unsigned long len);

int gunzip(unsigned char *inbuf, long len, long (*fill)(void *, unsigned long),
	   long (*flush)(void *, unsigned long), unsigned char *outbuf, long *pos,
	   void (*error)(const char *x));
int bunzip2(unsigned char *inbuf, long len, long (*fill)(void *, unsigned long),
	    long (*flush)(void *, unsigned long), unsigned char *outbuf, long *pos,
	    void (*error)(const char *x));
int unlzma(unsigned char *inbuf, long len, long (*fill)(void *, unsigned long),
	   long (*flush)(void *, unsigned long), unsigned char *outbuf, long *pos,
	   void (*error)(const char *x));
int unxz(unsigned char *inbuf, long len, long (*fill)(void *, unsigned long),
	 long (*flush)(void *, unsigned long), unsigned char *outbuf, long *pos,
	 void (*error)(const char *x));
int unlzo(unsigned char *inbuf, long len, long (*fill)(void *, unsigned long),
	  long (*flush)(void *, unsigned long), unsigned char *outbuf, long *pos,
	  void (*error)(const char *x));
int unlz4(unsigned char *inbuf, long len, long (*fill)(void *, unsigned long),
	  long (*flush)(void *, unsigned long), unsigned char *outbuf, long *pos,
	  void (*error)(const char *x));

__END_DECLS

#endif
