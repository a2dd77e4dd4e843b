// SPDX-License-Identifier: GPL-2.0
/* The vDSO image's sections and dynamic symbols, read and patched in place. */
#include <norva/string.h>
#include <uapi/norva/elf.h>

#include "vdso_symbols.h"

extern "C" {

void *find_section(const struct elf32_hdr *ehdr, const char *name, unsigned long *size)
{
	const struct elf32_shdr *sechdrs =
		(const struct elf32_shdr *)((const char *)ehdr + ehdr->e_shoff);
	const char *secnames = (const char *)ehdr + sechdrs[ehdr->e_shstrndx].sh_offset;

	for (unsigned int i = 1; i < ehdr->e_shnum; i++) {
		if (strcmp(name, secnames + sechdrs[i].sh_name) == 0) {
			if (size)
				*size = sechdrs[i].sh_size;
			return (char *)ehdr + sechdrs[i].sh_offset;
		}
	}
	if (size)
		*size = 0;
	return NULL;
}

void vdso_nullpatch_one(struct elf32_sym *dynsym, unsigned long dynsymsize, const char *dynstr,
			const char *name)
{
	for (unsigned long i = 0; i < dynsymsize / sizeof(*dynsym); i++) {
		char buf[64];
		char *at;

		if (!dynsym[i].st_name)
			continue;
		strlcpy(buf, dynstr + dynsym[i].st_name, sizeof(buf));
		at = strchr(buf, '@');
		if (at)
			*at = '\0';
		if (strcmp(buf, name) == 0) {
			dynsym[i].st_name = 0;
			return;
		}
	}
}

} /* extern "C" */
