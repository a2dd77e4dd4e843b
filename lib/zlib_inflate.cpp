// SPDX-License-Identifier: GPL-2.0
/*
 * zlib's inflate behind the kernel's workspace interface: the library's
 * stream lives in the caller's workspace, and its allocations (the state
 * and the window) are carved from the rest of it, so inflate never calls
 * the kernel allocator.
 */
#include <norva/kernel.h>
#include <norva/stddef.h>
#include <norva/string.h>

/* As the library itself is compiled: no C library, names prefixed z_. */
#define Z_SOLO
#define Z_PREFIX
namespace zl {
#include <zlib.h>
}
#include <norva/zlib.h>

namespace {

/* The library's inflate state (about 7 KiB here) and its 32 KiB window. */
constexpr size_t ZLIB_ARENA = 48 * 1024;

struct inflate_workspace {
	zl::z_stream strm;
	size_t used;
	alignas(8) unsigned char arena[ZLIB_ARENA];
};

zl::voidpf ws_alloc(zl::voidpf opaque, zl::uInt items, zl::uInt size)
{
	struct inflate_workspace *ws = static_cast<struct inflate_workspace *>(opaque);
	size_t bytes = (size_t)items * size;

	if (size && bytes / size != items)
		return nullptr;
	bytes = (bytes + 7) & ~(size_t)7;
	if (bytes > ZLIB_ARENA - ws->used)
		return nullptr;
	void *p = ws->arena + ws->used;
	ws->used += bytes;
	return p;
}

/* The arena goes with the workspace. */
void ws_free(zl::voidpf, zl::voidpf) {}

void to_lib(z_streamp strm, zl::z_stream *z)
{
	z->next_in = const_cast<zl::Bytef *>(strm->next_in);
	z->avail_in = strm->avail_in;
	z->next_out = strm->next_out;
	z->avail_out = strm->avail_out;
}

int from_lib(z_streamp strm, const zl::z_stream *z, int ret)
{
	strm->next_in = z->next_in;
	strm->avail_in = z->avail_in;
	strm->total_in = z->total_in;
	strm->next_out = z->next_out;
	strm->avail_out = z->avail_out;
	strm->total_out = z->total_out;
	strm->msg = z->msg;
	strm->adler = z->adler;
	return ret;
}

} // namespace

int zlib_inflate_workspacesize(void)
{
	return sizeof(struct inflate_workspace);
}

int zlib_inflateInit2(z_streamp strm, int windowBits)
{
	struct inflate_workspace *ws = static_cast<struct inflate_workspace *>(strm->workspace);

	if (!ws)
		return Z_STREAM_ERROR;
	memset(&ws->strm, 0, sizeof(ws->strm));
	ws->used = 0;
	ws->strm.zalloc = ws_alloc;
	ws->strm.zfree = ws_free;
	ws->strm.opaque = ws;
	strm->state = ws;
	to_lib(strm, &ws->strm);
	int ret = zl::inflateInit2_(&ws->strm, windowBits, ZLIB_VERSION, (int)sizeof(zl::z_stream));
	return from_lib(strm, &ws->strm, ret);
}

int zlib_inflate(z_streamp strm, int flush)
{
	struct inflate_workspace *ws = static_cast<struct inflate_workspace *>(strm->state);

	if (!ws)
		return Z_STREAM_ERROR;
	to_lib(strm, &ws->strm);
	return from_lib(strm, &ws->strm, zl::inflate(&ws->strm, flush));
}

int zlib_inflateEnd(z_streamp strm)
{
	struct inflate_workspace *ws = static_cast<struct inflate_workspace *>(strm->state);

	if (!ws)
		return Z_STREAM_ERROR;
	int ret = zl::inflateEnd(&ws->strm);
	strm->state = nullptr;
	return ret;
}
