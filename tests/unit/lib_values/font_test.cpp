// The built-in fonts and the default-font choice.
#include <gtest/gtest.h>

#include <cstring>

#include "lib_values.h"

namespace {

const u8 *glyph(const font_desc &f, unsigned char c)
{
	return (const u8 *)f.data + c * f.height;
}

TEST(Fonts, Descriptors)
{
	EXPECT_EQ(font_vga_8x8.idx, 0);
	EXPECT_STREQ(font_vga_8x8.name, "VGA8x8");
	EXPECT_EQ(font_vga_8x8.width, 8);
	EXPECT_EQ(font_vga_8x8.height, 8);
	EXPECT_EQ(font_vga_8x16.idx, 1);
	EXPECT_STREQ(font_vga_8x16.name, "VGA8x16");
	EXPECT_EQ(font_vga_8x16.height, 16);
	EXPECT_EQ(font_vga_8x8.pref, 0);
	EXPECT_EQ(font_vga_8x16.pref, 0);

	// The four words before the data: 0, 0, the data size, 0.
	for (const font_desc *f : {&font_vga_8x8, &font_vga_8x16}) {
		const unsigned int *extra = (const unsigned int *)f->data - 4;
		EXPECT_EQ(extra[0], 0u);
		EXPECT_EQ(extra[1], 0u);
		EXPECT_EQ(extra[2], 256u * f->height) << f->name;
		EXPECT_EQ(extra[3], 0u);
	}
}

TEST(Fonts, Glyphs)
{
	for (const font_desc *f : {&font_vga_8x8, &font_vga_8x16}) {
		const u8 blank[16] = {};
		EXPECT_EQ(memcmp(glyph(*f, ' '), blank, f->height), 0) << f->name;
		EXPECT_EQ(memcmp(glyph(*f, 0), blank, f->height), 0) << f->name;
		for (int c = 0x21; c < 0x7f; c++)
			EXPECT_NE(memcmp(glyph(*f, (unsigned char)c), blank, f->height), 0)
				<< f->name << " glyph " << (char)c << " is blank";
		// Leftmost pixel in the most significant bit: '_' fills its last row,
		// '\' starts at the top left.
		EXPECT_EQ(glyph(*f, '_')[f->height - 1], 0xff) << f->name;
		EXPECT_EQ(glyph(*f, '\\')[0] & 0x80, 0x80) << f->name;
		EXPECT_EQ(glyph(*f, '/')[0] & 0x80, 0) << f->name;
		EXPECT_EQ(glyph(*f, 0xdb)[f->height / 2], 0xff) << f->name;
		EXPECT_EQ(glyph(*f, 0xdd)[0], 0xf0) << f->name;
	}
	// Box lines reach the glyph edges so that adjacent cells join.
	for (const font_desc *f : {&font_vga_8x8, &font_vga_8x16}) {
		EXPECT_NE(glyph(*f, 0xb3)[0], 0) << f->name;
		EXPECT_NE(glyph(*f, 0xb3)[f->height - 1], 0) << f->name;
		EXPECT_EQ(glyph(*f, 0xc5)[f->height * 3 / 8], 0xff) << f->name;
	}
	// The tall font is the small one with its rows doubled.
	for (int c = 0; c < 256; c++)
		for (int r = 0; r < 16; r++)
			ASSERT_EQ(glyph(font_vga_8x16, c)[r], glyph(font_vga_8x8, c)[r / 2]) << c;
}

TEST(Fonts, FindFont)
{
	EXPECT_EQ(find_font("VGA8x8"), &font_vga_8x8);
	EXPECT_EQ(find_font("VGA8x16"), &font_vga_8x16);
	EXPECT_EQ(find_font("vga8x16"), nullptr);
	EXPECT_EQ(find_font("VGA8x1"), nullptr);
	EXPECT_EQ(find_font(""), nullptr);
}

TEST(Fonts, DefaultFont)
{
	const u32 w8 = 1u << 7, h8 = 1u << 7, h16 = 1u << 15, any = ~0u;
	EXPECT_EQ(get_default_font(640, 480, any, any), &font_vga_8x16);
	EXPECT_EQ(get_default_font(320, 200, any, any), &font_vga_8x8);
	// Acceptable sizes weigh as much as the screen height preference; a tie
	// keeps the first font.
	EXPECT_EQ(get_default_font(640, 480, w8, h8), &font_vga_8x8);
	EXPECT_EQ(get_default_font(320, 200, w8, h16), &font_vga_8x8);
	EXPECT_EQ(get_default_font(640, 400, w8, h16), &font_vga_8x16);
	// ...and with nothing acceptable the height preference decides.
	EXPECT_EQ(get_default_font(1024, 768, 0, 0), &font_vga_8x16);
	EXPECT_EQ(get_default_font(1024, 399, 0, 0), &font_vga_8x8);
}

} // namespace
