// The loader's file stages as the module tests drive them (load_kside.cpp).
#pragma once

struct fx_load_result {
	int stage;               /* the stage that failed, 0 when all passed */
	int err;
	unsigned int core_size, init_size, text_size, ro_size;
	int core_plts, init_plts;
	char name[64];
	unsigned int text[16];   /* ".text" after relocation */
	unsigned long text_addr; /* its final address */
	unsigned long plt_addr;  /* the core veneers' address */
	unsigned int plt_lit[4]; /* their first literals */
};

/* Runs the stages over a copy of image; every undefined symbol is bound to 0x40000000. */
extern "C" int fx_load(const void *image, unsigned long len, struct fx_load_result *res);
