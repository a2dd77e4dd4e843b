/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The built-in console fonts. A glyph is one byte per pixel row, the
 * leftmost pixel in the most significant bit; each font has 256 glyphs.
 * The data block is preceded by four 32-bit words: 0, 0, its size in
 * bytes, 0.
 */
#ifndef _NORVA_FONT_H
#define _NORVA_FONT_H

#include <norva/compiler.h>
#include <norva/types.h>

struct font_desc {
	int idx;
	const char *name;
	int width, height; /* pixels */
	const void *data;  /* the glyph bitmaps */
	int pref;          /* preference bias for get_default_font */
};

#define VGA8x8_IDX 0
#define VGA8x16_IDX 1

/* The words before a font's data, and the data size read from them. */
#define FONT_EXTRA_WORDS 4
#define FNTSIZE(fd) (((const unsigned int *)(fd))[-2])

__BEGIN_DECLS
extern const struct font_desc font_vga_8x8, font_vga_8x16;

/* The built-in font of exactly this name, or NULL. */
const struct font_desc *find_font(const char *name);
/*
 * The preferred font for an xres by yres screen; bit n - 1 of font_w and
 * font_h set means a glyph width or height of n pixels is acceptable.
 */
const struct font_desc *get_default_font(int xres, int yres, u32 font_w, u32 font_h);
__END_DECLS

#endif /* _NORVA_FONT_H */
