// SPDX-License-Identifier: GPL-2.0
/*
 * gzip members: the header (with any of its optional parts), raw inflate,
 * and the trailer, whose CRC-32 and length are checked against the output.
 */
#include <norva/crc32.h>
#include <norva/decompress/generic.h>
#include <norva/init.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/zlib.h>

#define GZIP_IOBUF_SIZE (16 * 1024)

/* Header flag bits. */
#define GZ_FHCRC 0x02
#define GZ_FEXTRA 0x04
#define GZ_FNAME 0x08
#define GZ_FCOMMENT 0x10

namespace {

/* The input window: in memory, or refilled from fill. */
struct gz_input {
	z_stream *strm;
	unsigned char *buf;
	long (*fill)(void *, unsigned long);
};

/* Makes at least one input byte available; false at the end of input. */
bool __init gz_more(struct gz_input *in)
{
	if (in->strm->avail_in)
		return true;
	long n = in->fill(in->buf, GZIP_IOBUF_SIZE);
	if (n <= 0)
		return false;
	in->strm->next_in = in->buf;
	in->strm->avail_in = n;
	return true;
}

/* Takes one header or trailer byte; -1 at the end of input. */
int __init gz_byte(struct gz_input *in, long *consumed)
{
	if (!gz_more(in))
		return -1;
	in->strm->avail_in--;
	(*consumed)++;
	return *in->strm->next_in++;
}

/* Skips the fixed header and the optional parts the flags announce; false on a bad header. */
bool __init gz_header(struct gz_input *in, long *consumed, void (*error)(const char *x))
{
	unsigned char fixed[10];

	for (unsigned i = 0; i < sizeof(fixed); i++) {
		int c = gz_byte(in, consumed);
		if (c < 0) {
			error("Not a gzip file");
			return false;
		}
		fixed[i] = c;
	}
	if (fixed[0] != 0x1f || fixed[1] != 0x8b || fixed[2] != 0x08) {
		error("Not a gzip file");
		return false;
	}
	unsigned flags = fixed[3];
	if (flags & GZ_FEXTRA) {
		int lo = gz_byte(in, consumed), hi = gz_byte(in, consumed);
		if (lo < 0 || hi < 0)
			goto bad;
		for (unsigned xlen = lo | (hi << 8); xlen; xlen--)
			if (gz_byte(in, consumed) < 0)
				goto bad;
	}
	static const unsigned strings[] = {GZ_FNAME, GZ_FCOMMENT};
	for (unsigned bit : strings) {
		if (!(flags & bit))
			continue;
		int c;
		do {
			c = gz_byte(in, consumed);
			if (c < 0)
				goto bad;
		} while (c);
	}
	if (flags & GZ_FHCRC)
		if (gz_byte(in, consumed) < 0 || gz_byte(in, consumed) < 0)
			goto bad;
	return true;
bad:
	error("header error");
	return false;
}

} // namespace

int __init gunzip(unsigned char *buf, long len, long (*fill)(void *, unsigned long),
		  long (*flush)(void *, unsigned long), unsigned char *out_buf, long *pos,
		  void (*error)(const char *x))
{
	unsigned char *zbuf = NULL;
	z_stream *strm;
	int rc = -1;
	long consumed = 0;
	u32 crc = 0;
	struct gz_input in;

	if (flush) {
		out_buf = static_cast<unsigned char *>(kmalloc(32 * 1024, GFP_KERNEL));
		if (!out_buf) {
			error("Out of memory while allocating output buffer");
			goto gunzip_nomem1;
		}
	}
	if (buf) {
		zbuf = buf;
	} else {
		zbuf = static_cast<unsigned char *>(kmalloc(GZIP_IOBUF_SIZE, GFP_KERNEL));
		len = 0;
	}
	if (!zbuf) {
		error("Out of memory while allocating input buffer");
		goto gunzip_nomem2;
	}
	strm = static_cast<z_stream *>(kmalloc(sizeof(*strm), GFP_KERNEL));
	if (!strm) {
		error("Out of memory while allocating z_stream");
		goto gunzip_nomem3;
	}
	memset(strm, 0, sizeof(*strm));
	/*
	 * The library always keeps its window in the workspace, also when the
	 * whole output goes to one buffer.
	 */
	strm->workspace = kmalloc(zlib_inflate_workspacesize(), GFP_KERNEL);
	if (!strm->workspace) {
		error("Out of memory while allocating workspace");
		goto gunzip_nomem4;
	}
	if (!fill)
		fill = nofill;
	strm->next_in = zbuf;
	strm->avail_in = len;
	in = {strm, zbuf, buf ? nofill : fill};

	if (!gz_header(&in, &consumed, error)) {
		if (pos)
			*pos = 0;
		goto gunzip_5;
	}

	rc = zlib_inflateInit2(strm, -MAX_WBITS);
	if (rc != Z_OK) {
		error("uncompression error");
		rc = -1;
		goto gunzip_5;
	}

	strm->next_out = out_buf;
	strm->avail_out = flush ? 32 * 1024 : 0x7fffffff;
	rc = Z_OK;
	while (rc == Z_OK) {
		if (!strm->avail_in) {
			long n = in.fill(zbuf, GZIP_IOBUF_SIZE);
			if (n < 0) {
				error("read error");
				rc = -1;
				break;
			}
			strm->next_in = zbuf;
			strm->avail_in = n;
		}
		unsigned char *start = strm->next_out;
		rc = zlib_inflate(strm, 0);
		unsigned long produced = strm->next_out - start;
		crc = crc32_le(crc ^ 0xffffffff, start, produced) ^ 0xffffffff;
		if (flush && strm->next_out > out_buf) {
			long l = strm->next_out - out_buf;
			if (l != flush(out_buf, l)) {
				rc = -1;
				error("write error");
				break;
			}
			strm->next_out = out_buf;
			strm->avail_out = 32 * 1024;
		}
		if (rc == Z_STREAM_END) {
			rc = 0;
			break;
		}
		if (rc != Z_OK) {
			error("uncompression error");
			rc = -1;
		}
	}
	consumed += strm->total_in;
	zlib_inflateEnd(strm);

	if (rc == 0) {
		/* The trailer: CRC-32 and length (modulo 2^32) of the output. */
		u32 stored_crc = 0, stored_len = 0;
		for (int i = 0; i < 8; i++) {
			int c = gz_byte(&in, &consumed);
			if (c < 0) {
				error("read error");
				rc = -1;
				break;
			}
			if (i < 4)
				stored_crc |= (u32)c << (8 * i);
			else
				stored_len |= (u32)c << (8 * (i - 4));
		}
		if (rc == 0 && stored_crc != crc) {
			error("crc error");
			rc = -1;
		} else if (rc == 0 && stored_len != (u32)strm->total_out) {
			error("length error");
			rc = -1;
		}
	}
	if (pos)
		*pos = consumed;

gunzip_5:
	kfree(strm->workspace);
gunzip_nomem4:
	kfree(strm);
gunzip_nomem3:
	if (!buf)
		kfree(zbuf);
gunzip_nomem2:
	if (flush)
		kfree(out_buf);
gunzip_nomem1:
	return rc;
}
