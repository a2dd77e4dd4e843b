// elf_view.h's records beside the kernel's own (see norva_view_check).
#include <uapi/norva/elf.h>
#include <asm/elf.h>
#include "../../../fs/binfmt_elf.h"
#include "../../../arch/arm/kernel/vdso_symbols.h"

/* The prototypes, against the kernel's (the view's types are left out here). */
#include "elf_view.h"

#undef ELF_VIEW_H
#define NORVA_VIEW_TYPES
namespace view {
#include "elf_view.h"
}
#include "view/same_layout.h"

NV_SAME_SIZE(view::elf32_hdr, ::elf32_hdr);
NV_SAME_MEMBER(view::elf32_hdr, ::elf32_hdr, e_ident);
NV_SAME_MEMBER(view::elf32_hdr, ::elf32_hdr, e_type);
NV_SAME_MEMBER(view::elf32_hdr, ::elf32_hdr, e_machine);
NV_SAME_MEMBER(view::elf32_hdr, ::elf32_hdr, e_entry);
NV_SAME_MEMBER(view::elf32_hdr, ::elf32_hdr, e_phoff);
NV_SAME_MEMBER(view::elf32_hdr, ::elf32_hdr, e_flags);
NV_SAME_MEMBER(view::elf32_hdr, ::elf32_hdr, e_phentsize);
NV_SAME_MEMBER(view::elf32_hdr, ::elf32_hdr, e_phnum);
NV_SAME_SIZE(view::elf32_phdr, ::elf32_phdr);
NV_SAME_MEMBER(view::elf32_phdr, ::elf32_phdr, p_type);
NV_SAME_MEMBER(view::elf32_phdr, ::elf32_phdr, p_offset);
NV_SAME_MEMBER(view::elf32_phdr, ::elf32_phdr, p_vaddr);
NV_SAME_MEMBER(view::elf32_phdr, ::elf32_phdr, p_filesz);
NV_SAME_MEMBER(view::elf32_phdr, ::elf32_phdr, p_memsz);
NV_SAME_MEMBER(view::elf32_phdr, ::elf32_phdr, p_flags);
NV_SAME_SIZE(view::elf_aux_values, ::elf_aux_values);
NV_SAME_MEMBER(view::elf_aux_values, ::elf_aux_values, sysinfo_ehdr);
NV_SAME_MEMBER(view::elf_aux_values, ::elf_aux_values, hwcap2);
NV_SAME_MEMBER(view::elf_aux_values, ::elf_aux_values, entry);
NV_SAME_MEMBER(view::elf_aux_values, ::elf_aux_values, egid);
NV_SAME_MEMBER(view::elf_aux_values, ::elf_aux_values, platform);
NV_SAME_MEMBER(view::elf_aux_values, ::elf_aux_values, has_execfd);
NV_SAME_MEMBER(view::elf_aux_values, ::elf_aux_values, execfd);
NV_SAME_SIZE(view::elf32_shdr, ::elf32_shdr);
NV_SAME_MEMBER(view::elf32_shdr, ::elf32_shdr, sh_name);
NV_SAME_MEMBER(view::elf32_shdr, ::elf32_shdr, sh_offset);
NV_SAME_MEMBER(view::elf32_shdr, ::elf32_shdr, sh_size);
NV_SAME_SIZE(view::elf32_sym, ::elf32_sym);
NV_SAME_MEMBER(view::elf32_sym, ::elf32_sym, st_name);
