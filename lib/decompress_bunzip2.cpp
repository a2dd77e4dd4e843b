// SPDX-License-Identifier: GPL-2.0
/*
 * bzip2 streams: per block, Huffman-coded move-to-front symbols with run
 * lengths, an inverse Burrows-Wheeler transform through a linked block
 * buffer, and an undone first run-length stage on output. Every block's
 * CRC and the stream's combined CRC are checked.
 */
#include <norva/decompress/generic.h>
#include <norva/init.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/vmalloc.h>

namespace {

constexpr int MAX_GROUPS = 6;
constexpr int GROUP_SIZE = 50;
constexpr int MAX_HUFCODE_BITS = 20;
constexpr int MAX_SYMBOLS = 258;
constexpr int SYMBOL_RUNB = 1;
constexpr int BZIP2_IOBUF_SIZE = 4096;

constexpr int RETVAL_OK = 0;
constexpr int RETVAL_LAST_BLOCK = -1;
constexpr int RETVAL_NOT_BZIP_DATA = -2;
constexpr int RETVAL_UNEXPECTED_INPUT_EOF = -3;
constexpr int RETVAL_UNEXPECTED_OUTPUT_EOF = -4;
constexpr int RETVAL_DATA_ERROR = -5;
constexpr int RETVAL_OUT_OF_MEMORY = -6;
constexpr int RETVAL_OBSOLETE_INPUT = -7;

/* One Huffman table, as canonical decoding limits, indexed by code length. */
struct group_data {
	int limit[MAX_HUFCODE_BITS + 2];
	int base[MAX_HUFCODE_BITS + 1];
	int permute[MAX_SYMBOLS];
	int minLen, maxLen;
};

struct bunzip_data {
	/* Output state of the block being written out. */
	int writeCopies, writePos, writeRunCountdown, writeCount, writeCurrent;
	/* Input: the buffer, its refill and the bit reservoir. */
	long (*fill)(void *, unsigned long);
	long inbufCount, inbufPos;
	unsigned char *inbuf;
	unsigned int inbufBitCount, inbufBits;
	unsigned int crc32Table[256], headerCRC, totalCRC, writeCRC;
	unsigned int *dbuf, dbufSize;
	unsigned char selectors[32768];
	struct group_data groups[MAX_GROUPS];
	int io_error;
	int byteCount[256];
	unsigned char symToByte[256], mtfSymbol[256];
};

/* The next n bits (n <= 24), most significant first; 0 once the input has run out. */
unsigned int __init get_bits(struct bunzip_data *bd, unsigned int n)
{
	while (bd->inbufBitCount < n) {
		if (bd->inbufPos == bd->inbufCount) {
			if (bd->io_error)
				return 0;
			long n = bd->fill(bd->inbuf, BZIP2_IOBUF_SIZE);
			if (n <= 0) {
				/* The buffer stays used up: no byte past it is read. */
				bd->io_error = RETVAL_UNEXPECTED_INPUT_EOF;
				return 0;
			}
			bd->inbufCount = n;
			bd->inbufPos = 0;
		}
		bd->inbufBits = (bd->inbufBits << 8) | bd->inbuf[bd->inbufPos++];
		bd->inbufBitCount += 8;
	}
	bd->inbufBitCount -= n;
	return (bd->inbufBits >> bd->inbufBitCount) & ((1u << n) - 1);
}

/* Reads one code-length table and builds its decoding limits. */
int __init read_huffman_table(struct bunzip_data *bd, struct group_data *hufGroup, int symCount)
{
	unsigned char length[MAX_SYMBOLS];
	int temp[MAX_HUFCODE_BITS + 2];
	int t = get_bits(bd, 5) - 1;

	for (int i = 0; i < symCount; i++) {
		for (;;) {
			if ((unsigned)t > MAX_HUFCODE_BITS - 1)
				return RETVAL_DATA_ERROR;
			unsigned k = get_bits(bd, 2);
			if (k < 2) {
				/* A 0 bit ends this symbol: the second bit was not its own. */
				bd->inbufBitCount++;
				break;
			}
			t += k == 2 ? 1 : -1;
		}
		length[i] = t + 1;
	}

	int minLen = length[0], maxLen = length[0];
	for (int i = 1; i < symCount; i++) {
		if (length[i] > maxLen)
			maxLen = length[i];
		else if (length[i] < minLen)
			minLen = length[i];
	}
	hufGroup->minLen = minLen;
	hufGroup->maxLen = maxLen;
	int *base = hufGroup->base;
	int *limit = hufGroup->limit;

	int pp = 0;
	for (int i = minLen; i <= maxLen; i++) {
		temp[i] = limit[i] = 0;
		for (int s = 0; s < symCount; s++)
			if (length[s] == i)
				hufGroup->permute[pp++] = s;
	}
	for (int i = 0; i < symCount; i++)
		temp[length[i]]++;

	pp = t = 0;
	for (int i = minLen; i < maxLen; i++) {
		pp += temp[i];
		limit[i] = (pp << (maxLen - i)) - 1;
		pp <<= 1;
		t += temp[i];
		base[i + 1] = pp - t;
	}
	limit[maxLen + 1] = 0x7fffffff;
	limit[maxLen] = pp + temp[maxLen] - 1;
	base[minLen] = 0;
	return 0;
}

/* Decodes the next block into dbuf; 0, RETVAL_LAST_BLOCK at the end of the stream, or an error. */
int __init get_next_block(struct bunzip_data *bd)
{
	unsigned int *dbuf = bd->dbuf;
	unsigned int dbufSize = bd->dbufSize;
	unsigned char *selectors = bd->selectors;
	unsigned char uc;
	int i, j, k, t;

	i = get_bits(bd, 24);
	j = get_bits(bd, 24);
	bd->headerCRC = get_bits(bd, 16) << 16;
	bd->headerCRC |= get_bits(bd, 16);
	if (bd->io_error)
		return bd->io_error;
	if (i == 0x177245 && j == 0x385090)
		return RETVAL_LAST_BLOCK;
	if (i != 0x314159 || j != 0x265359)
		return RETVAL_NOT_BZIP_DATA;
	if (get_bits(bd, 1))
		return RETVAL_OBSOLETE_INPUT;
	unsigned int origPtr = get_bits(bd, 24);
	if (origPtr >= dbufSize)
		return RETVAL_DATA_ERROR;

	/* Which byte values occur: a map of 16-value ranges, then one map per used range. */
	int symTotal = 0;
	t = get_bits(bd, 16);
	for (i = 0; i < 16; i++) {
		if (!(t & (1 << (15 - i))))
			continue;
		k = get_bits(bd, 16);
		for (j = 0; j < 16; j++)
			if (k & (1 << (15 - j)))
				bd->symToByte[symTotal++] = (16 * i) + j;
	}

	int groupCount = get_bits(bd, 3);
	if (groupCount < 2 || groupCount > MAX_GROUPS)
		return RETVAL_DATA_ERROR;
	int nSelectors = get_bits(bd, 15);
	if (!nSelectors)
		return RETVAL_DATA_ERROR;
	for (i = 0; i < groupCount; i++)
		bd->mtfSymbol[i] = i;
	for (i = 0; i < nSelectors; i++) {
		for (j = 0; get_bits(bd, 1); j++)
			if (j >= groupCount - 1)
				return RETVAL_DATA_ERROR;
		uc = bd->mtfSymbol[j];
		for (; j; j--)
			bd->mtfSymbol[j] = bd->mtfSymbol[j - 1];
		bd->mtfSymbol[0] = selectors[i] = uc;
	}

	/* The alphabet: the used bytes, RUNA and RUNB, and the end of the block. */
	int symCount = symTotal + 2;
	for (j = 0; j < groupCount; j++) {
		int r = read_huffman_table(bd, bd->groups + j, symCount);
		if (r)
			return r;
	}
	if (bd->io_error)
		return bd->io_error;

	for (i = 0; i < 256; i++) {
		bd->byteCount[i] = 0;
		bd->mtfSymbol[i] = (unsigned char)i;
	}
	unsigned int dbufCount = 0;
	int runPos = 0, selector = 0, countdown = 0;
	unsigned int run = 0;
	struct group_data *hufGroup = NULL;
	int *base = NULL, *limit = NULL;
	for (;;) {
		if (!countdown--) {
			countdown = GROUP_SIZE - 1;
			if (selector >= nSelectors)
				return RETVAL_DATA_ERROR;
			hufGroup = bd->groups + selectors[selector++];
			base = hufGroup->base;
			limit = hufGroup->limit;
		}
		/* Read the longest code, find its length, and give back the unused bits. */
		int maxLen = hufGroup->maxLen;
		j = get_bits(bd, maxLen);
		if (bd->io_error)
			return bd->io_error;
		i = hufGroup->minLen;
		while (j > limit[i])
			++i;
		if (i > maxLen)
			return RETVAL_DATA_ERROR;
		bd->inbufBitCount += maxLen - i;
		j = (j >> (maxLen - i)) - base[i];
		if ((unsigned)j >= (unsigned)symCount)
			return RETVAL_DATA_ERROR;
		int nextSym = hufGroup->permute[j];

		/* RUNA and RUNB: a run length in bijective base 2. */
		if ((unsigned)nextSym <= SYMBOL_RUNB) {
			if (!runPos) {
				runPos = 1;
				run = 0;
			}
			if ((unsigned)runPos > dbufSize)
				return RETVAL_DATA_ERROR;
			run += runPos << nextSym;
			runPos <<= 1;
			continue;
		}
		if (runPos) {
			runPos = 0;
			if (run > dbufSize - dbufCount)
				return RETVAL_DATA_ERROR;
			uc = bd->symToByte[bd->mtfSymbol[0]];
			bd->byteCount[uc] += run;
			while (run--)
				dbuf[dbufCount++] = uc;
		}
		if (nextSym > symTotal)
			break;
		if (dbufCount >= dbufSize)
			return RETVAL_DATA_ERROR;
		i = nextSym - 1;
		uc = bd->mtfSymbol[i];
		memmove(bd->mtfSymbol + 1, bd->mtfSymbol, i);
		bd->mtfSymbol[0] = uc;
		uc = bd->symToByte[uc];
		bd->byteCount[uc]++;
		dbuf[dbufCount++] = uc;
	}

	/* The inverse transform: link each position to the next in output order. */
	j = 0;
	for (i = 0; i < 256; i++) {
		k = j + bd->byteCount[i];
		bd->byteCount[i] = j;
		j = k;
	}
	for (unsigned n = 0; n < dbufCount; n++) {
		uc = (unsigned char)(dbuf[n] & 0xff);
		dbuf[bd->byteCount[uc]] |= (n << 8);
		bd->byteCount[uc]++;
	}
	if (origPtr >= dbufCount)
		return RETVAL_DATA_ERROR;
	bd->writePos = dbuf[origPtr];
	bd->writeCurrent = (unsigned char)(bd->writePos & 0xff);
	bd->writePos >>= 8;
	bd->writeRunCountdown = 5;
	bd->writeCount = dbufCount;
	return RETVAL_OK;
}

inline void __init crc_byte(struct bunzip_data *bd, int current)
{
	bd->writeCRC = (bd->writeCRC << 8) ^ bd->crc32Table[(bd->writeCRC >> 24) ^ current];
}

/* Up to len bytes of output; fewer only at the end, else a result code. */
int __init read_bunzip(struct bunzip_data *bd, unsigned char *outbuf, int len)
{
	const unsigned int *dbuf = bd->dbuf;
	int pos, current, previous, gotcount = 0;

	if (bd->writeCount < 0)
		return bd->writeCount;
	pos = bd->writePos;
	current = bd->writeCurrent;

	if (bd->writeCopies) {
		--bd->writeCopies;
		for (;;) {
			if (gotcount >= len) {
				bd->writePos = pos;
				bd->writeCurrent = current;
				bd->writeCopies++;
				return len;
			}
			outbuf[gotcount++] = current;
			crc_byte(bd, current);
			if (bd->writeCopies) {
				--bd->writeCopies;
				continue;
			}
decode_next_byte:
			if (!bd->writeCount--)
				break;
			previous = current;
			pos = dbuf[pos];
			current = pos & 0xff;
			pos >>= 8;
			/* After four equal bytes the next one is a repeat count. */
			if (--bd->writeRunCountdown) {
				if (current != previous)
					bd->writeRunCountdown = 4;
			} else {
				bd->writeCopies = current;
				current = previous;
				bd->writeRunCountdown = 5;
				if (!bd->writeCopies)
					goto decode_next_byte;
				--bd->writeCopies;
			}
		}
		/* The block is out: check its CRC and fold it into the stream's. */
		bd->writeCRC = ~bd->writeCRC;
		bd->totalCRC = ((bd->totalCRC << 1) | (bd->totalCRC >> 31)) ^ bd->writeCRC;
		if (bd->writeCRC != bd->headerCRC) {
			bd->totalCRC = bd->headerCRC + 1;
			bd->writeCount = RETVAL_LAST_BLOCK;
			return RETVAL_LAST_BLOCK;
		}
	}

	previous = get_next_block(bd);
	/* Whatever a block cut short looked like, the input ended. */
	if (previous && bd->io_error)
		previous = bd->io_error;
	if (previous) {
		bd->writeCount = previous;
		return previous != RETVAL_LAST_BLOCK ? previous : gotcount;
	}
	bd->writeCRC = 0xffffffff;
	pos = bd->writePos;
	current = bd->writeCurrent;
	goto decode_next_byte;
}

int __init start_bunzip(struct bunzip_data **bdp, unsigned char *inbuf, long len,
			long (*fill)(void *, unsigned long))
{
	struct bunzip_data *bd = static_cast<struct bunzip_data *>(kzalloc(sizeof(*bd), GFP_KERNEL));
	*bdp = bd;
	if (!bd)
		return RETVAL_OUT_OF_MEMORY;
	bd->inbuf = inbuf;
	bd->inbufCount = len;
	bd->fill = fill ? fill : nofill;

	/* The big-endian CRC-32 table. */
	for (unsigned i = 0; i < 256; i++) {
		unsigned c = i << 24;
		for (int j = 8; j; j--)
			c = c & 0x80000000 ? (c << 1) ^ 0x04c11db7 : (c << 1);
		bd->crc32Table[i] = c;
	}

	/* "BZh" and the block-size digit 1 to 9 (hundreds of kilobytes). */
	unsigned magic = get_bits(bd, 24);
	unsigned level = get_bits(bd, 8) - '0';
	if (magic != 0x425a68 || level - 1 >= 9)
		return RETVAL_NOT_BZIP_DATA;
	bd->dbufSize = 100000 * level;
	bd->dbuf = static_cast<unsigned int *>(vmalloc(bd->dbufSize * sizeof(int)));
	if (!bd->dbuf)
		return RETVAL_OUT_OF_MEMORY;
	return RETVAL_OK;
}

} // namespace

int __init bunzip2(unsigned char *buf, long len, long (*fill)(void *, unsigned long),
		   long (*flush)(void *, unsigned long), unsigned char *outbuf, long *pos,
		   void (*error)(const char *x))
{
	struct bunzip_data *bd = NULL;
	int i = -1;
	unsigned char *inbuf;

	if (flush)
		outbuf = static_cast<unsigned char *>(kmalloc(BZIP2_IOBUF_SIZE, GFP_KERNEL));
	if (!outbuf) {
		error("Could not allocate output buffer");
		return RETVAL_OUT_OF_MEMORY;
	}
	if (buf) {
		inbuf = buf;
	} else {
		inbuf = static_cast<unsigned char *>(kmalloc(BZIP2_IOBUF_SIZE, GFP_KERNEL));
		len = 0;
	}
	if (!inbuf) {
		error("Could not allocate input buffer");
		i = RETVAL_OUT_OF_MEMORY;
		goto exit_0;
	}
	i = start_bunzip(&bd, inbuf, len, fill);
	if (!i) {
		for (;;) {
			i = read_bunzip(bd, outbuf, BZIP2_IOBUF_SIZE);
			if (i <= 0)
				break;
			if (!flush) {
				outbuf += i;
			} else if (i != flush(outbuf, i)) {
				i = RETVAL_UNEXPECTED_OUTPUT_EOF;
				break;
			}
		}
	}
	if (i == RETVAL_LAST_BLOCK) {
		if (bd->headerCRC != bd->totalCRC)
			error("Data integrity error when decompressing.");
		else
			i = RETVAL_OK;
	} else if (i == RETVAL_UNEXPECTED_OUTPUT_EOF) {
		error("Compressed file ends unexpectedly");
	}
	if (bd) {
		vfree(bd->dbuf);
		if (pos)
			*pos = bd->inbufPos;
		kfree(bd);
	}
	if (!buf)
		kfree(inbuf);
exit_0:
	if (flush)
		kfree(outbuf);
	return i;
}
