// SPDX-License-Identifier: GPL-2.0
/* Lookup of the built-in fonts and the default-font choice. */
#include <norva/export.h>
#include <norva/font.h>
#include <norva/kernel.h>
#include <norva/string.h>

static const struct font_desc *const fonts[] = {&font_vga_8x8, &font_vga_8x16};

extern "C" const struct font_desc *find_font(const char *name)
{
	for (const struct font_desc *f : fonts)
		if (!strcmp(f->name, name))
			return f;
	return nullptr;
}
EXPORT_SYMBOL(find_font);

extern "C" const struct font_desc *get_default_font(int xres, int yres, u32 font_w, u32 font_h)
{
	const struct font_desc *best = nullptr;
	int best_score = -10000;

	for (const struct font_desc *f : fonts) {
		int c = f->pref;
		/* Small screens prefer the 8-pixel font, taller ones the 16-pixel font. */
		if ((yres < 400) == (f->height <= 8))
			c += 1000;
		if ((font_w & (1U << (f->width - 1))) && (font_h & (1U << (f->height - 1))))
			c += 1000;
		if (c > best_score) {
			best_score = c;
			best = f;
		}
	}
	return best;
}
EXPORT_SYMBOL(get_default_font);
