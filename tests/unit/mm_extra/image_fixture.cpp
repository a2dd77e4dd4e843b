// The image bounds that mm/util.cpp reads, for the memory tests: an empty
// read-only range.
extern "C" {
char fx_image[2];
}
__asm__(".globl __start_rodata\n.set __start_rodata, fx_image\n"
	".globl norva_init_begin\n.set norva_init_begin, fx_image + 1\n");
