// SPDX-License-Identifier: GPL-2.0
/*
 * The alignment-fault fixup: a load or store the processor refused for its
 * alignment (load/store multiple, doubleword, and any access while the
 * check is on) is emulated byte by byte, the registers are updated as the
 * instruction would have, and execution resumes after it. User programs'
 * faults are ignored, reported, fixed up or signalled as the mode in
 * /proc/cpu/alignment says; the counters are shown there too.
 */
#include <norva/bitops.h>
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/irqflags.h>
#include <norva/kernel.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/seq_file.h>
#include <norva/signal.h>
#include <norva/string.h>
#include <asm/alignment.h>
#include <asm/cp15.h>
#include <asm/fault.h>
#include <asm/ptrace.h>
#include <asm/system_info.h>
#include <asm/thread_info.h>
#include <asm/traps.h>
#include <asm/uaccess.h>

#define PSR_C_BIT 0x20000000

#define CODING_BITS(i) ((i) & 0x0e000000)
#define COND_BITS(i) ((i) & 0xf0000000)

#define LDST_P_BIT(i) ((i) & (1 << 24)) /* preindex */
#define LDST_U_BIT(i) ((i) & (1 << 23)) /* add offset */
#define LDST_W_BIT(i) ((i) & (1 << 21)) /* writeback */
#define LDST_L_BIT(i) ((i) & (1 << 20)) /* load */

#define LDST_P_EQ_U(i) ((((i) ^ ((i) >> 1)) & (1 << 23)) == 0)

#define LDSTHD_I_BIT(i) ((i) & (1 << 22)) /* doubleword/halfword immediate */
#define LDM_S_BIT(i) ((i) & (1 << 22))    /* write CPSR from SPSR */

#define RN_BITS(i) (((i) >> 16) & 15)
#define RD_BITS(i) (((i) >> 12) & 15)
#define RM_BITS(i) ((i) & 15)

#define REGMASK_BITS(i) ((i) & 0xffff)
#define OFFSET_BITS(i) ((i) & 0x0fff)

#define IS_SHIFT(i) ((i) & 0x0ff0)
#define SHIFT_BITS(i) (((i) >> 7) & 0x1f)
#define SHIFT_TYPE(i) ((i) & 0x60)
#define SHIFT_LSL 0x00
#define SHIFT_LSR 0x20
#define SHIFT_ASR 0x40
#define SHIFT_RORRRX 0x60

/* A 16-bit Thumb instruction without an ARM equivalent here. */
#define BAD_INSTR 0xdeadc0de

/* The first halfword of a 32-bit Thumb-2 instruction: 0b11101, 0b11110 or 0b11111. */
#define IS_T32(hi16) (((hi16) & 0xe000) == 0xe000 && ((hi16) & 0x1800))

extern "C" {
unsigned long ai_user;
unsigned long ai_sys;
void *ai_sys_last_pc;
unsigned long ai_skipped;
unsigned long ai_half;
unsigned long ai_word;
unsigned long ai_dword;
unsigned long ai_multi;
int ai_usermode;
unsigned long cr_no_alignment;
}

namespace {

const char *const usermode_action[] = {
	"ignored", "warn", "fixup", "fixup+warn", "signal", "signal+warn",
};

/* The processor fixes up its own unaligned accesses (ARMv6 and later with the U bit). */
bool cpu_is_v6_unaligned(void)
{
	return cpu_architecture() >= CPU_ARCH_ARMv6 && get_cr() & CR_U;
}

/* Byte accesses: the unprivileged forms where user memory must be checked. */
int load_byte(unsigned long addr, bool user, u8 *val)
{
	return user ? ai_load_byte_user(addr, val) : ai_load_byte(addr, val);
}

int store_byte(unsigned long addr, bool user, u8 val)
{
	return user ? ai_store_byte_user(addr, val) : ai_store_byte(addr, val);
}

/* n little-endian bytes at addr: 0, or -EFAULT when one of them faults. */
int get_bytes(unsigned long addr, unsigned int n, bool user, unsigned long *val)
{
	unsigned long v = 0;

	for (unsigned int i = 0; i < n; i++) {
		u8 b;

		if (load_byte(addr + i, user, &b))
			return -EFAULT;
		v |= (unsigned long)b << (8 * i);
	}
	*val = v;
	return 0;
}

int put_bytes(unsigned long addr, unsigned int n, bool user, unsigned long val)
{
	for (unsigned int i = 0; i < n; i++)
		if (store_byte(addr + i, user, (u8)(val >> (8 * i))))
			return -EFAULT;
	return 0;
}

union offset_union {
	unsigned long un;
	signed long sn;
};

enum { TYPE_ERROR = 0, TYPE_FAULT = 1, TYPE_LDST = 2, TYPE_DONE = 3 };

/* The register offset of a load/store register form, shifted as the instruction says. */
unsigned long shifted_offset(u32 instr, const struct pt_regs *regs)
{
	union offset_union offset;
	unsigned int shiftval = SHIFT_BITS(instr);

	offset.un = regs->uregs[RM_BITS(instr)];
	if (!IS_SHIFT(instr))
		return offset.un;
	switch (SHIFT_TYPE(instr)) {
	case SHIFT_LSL: offset.un <<= shiftval; break;
	case SHIFT_LSR:
		/* An encoded amount of 0 is a shift by 32. */
		offset.un = shiftval ? offset.un >> shiftval : 0;
		break;
	case SHIFT_ASR:
		offset.sn = shiftval ? offset.sn >> shiftval : (offset.sn < 0 ? -1 : 0);
		break;
	default: /* SHIFT_RORRRX */
		if (shiftval == 0) {
			offset.un >>= 1;
			if (regs->ARM_cpsr & PSR_C_BIT)
				offset.un |= 1UL << 31;
		} else {
			offset.un = offset.un >> shiftval | offset.un << (32 - shiftval);
		}
		break;
	}
	return offset.un;
}

/* Finishes a load/store's addressing mode: post-indexing and base writeback. */
void do_alignment_finish_ldst(unsigned long addr, u32 instr, struct pt_regs *regs,
			      union offset_union offset)
{
	if (!LDST_U_BIT(instr))
		offset.un = -offset.un;
	if (!LDST_P_BIT(instr))
		addr += offset.un;
	if (!LDST_P_BIT(instr) || LDST_W_BIT(instr))
		regs->uregs[RN_BITS(instr)] = addr;
}

int do_alignment_ldrhstrh(unsigned long addr, u32 instr, struct pt_regs *regs)
{
	unsigned int rd = RD_BITS(instr);
	bool user = user_mode(regs);

	ai_half += 1;
	if (LDST_L_BIT(instr)) {
		unsigned long val;

		if (get_bytes(addr, 2, user, &val))
			return TYPE_FAULT;
		/* signed halfword? */
		if (instr & 0x40)
			val = (unsigned long)(signed long)(signed short)val;
		regs->uregs[rd] = val;
	} else if (put_bytes(addr, 2, user, regs->uregs[rd])) {
		return TYPE_FAULT;
	}
	return TYPE_LDST;
}

int do_alignment_ldrdstrd(unsigned long addr, u32 instr, struct pt_regs *regs)
{
	unsigned int rd = RD_BITS(instr);
	unsigned int rd2;
	bool load;
	bool user = user_mode(regs);

	if ((instr & 0xfe000000) == 0xe8000000) {
		/* Thumb-2 LDRD/STRD: two registers named. */
		rd2 = (instr >> 8) & 0xf;
		load = LDST_L_BIT(instr) != 0;
	} else if ((rd & 1) == 1 || rd == 14) {
		return TYPE_ERROR;
	} else {
		load = (instr & 0xf0) == 0xd0;
		rd2 = rd + 1;
	}

	ai_dword += 1;

	if (load) {
		unsigned long val, val2;

		if (get_bytes(addr, 4, user, &val) || get_bytes(addr + 4, 4, user, &val2))
			return TYPE_FAULT;
		regs->uregs[rd] = val;
		regs->uregs[rd2] = val2;
	} else if (put_bytes(addr, 4, user, regs->uregs[rd]) ||
		   put_bytes(addr + 4, 4, user, regs->uregs[rd2])) {
		return TYPE_FAULT;
	}
	return TYPE_LDST;
}

int do_alignment_ldrstr(unsigned long addr, u32 instr, struct pt_regs *regs)
{
	unsigned int rd = RD_BITS(instr);
	/* User mode, and the unprivileged LDRT/STRT forms, check the access as the user's. */
	bool user = user_mode(regs) || (!LDST_P_BIT(instr) && LDST_W_BIT(instr));

	ai_word += 1;

	if (LDST_L_BIT(instr)) {
		unsigned long val;

		if (get_bytes(addr, 4, user, &val))
			return TYPE_FAULT;
		regs->uregs[rd] = val;
	} else if (put_bytes(addr, 4, user, regs->uregs[rd])) {
		return TYPE_FAULT;
	}
	return TYPE_LDST;
}

/*
 * LDM/STM: the registers in ascending order from the lowest address, which
 * the base and the addressing mode give (and which should equal the
 * faulting address).
 */
int do_alignment_ldmstm(unsigned long addr, u32 instr, struct pt_regs *regs)
{
	unsigned int rd, rn, correction, nr_regs, regbits;
	unsigned long eaddr, newaddr;
	bool user = user_mode(regs);

	if (LDM_S_BIT(instr)) {
		pr_err("Alignment trap: not handling ldm with s-bit set\n");
		return TYPE_ERROR;
	}

	/* A stored pc reads as the instruction's address plus 8. */
	correction = 4;
	regs->ARM_pc += correction;

	ai_multi += 1;

	rn = RN_BITS(instr);
	newaddr = eaddr = regs->uregs[rn];

	nr_regs = hweight16(REGMASK_BITS(instr)) * 4;
	if (!LDST_U_BIT(instr))
		nr_regs = -nr_regs;
	newaddr += nr_regs;
	if (!LDST_U_BIT(instr))
		eaddr = newaddr;

	if (LDST_P_EQ_U(instr)) /* U = P */
		eaddr += 4;

	if (addr != eaddr) {
		pr_err("LDMSTM: PC = %08lx, instr = %08lx, addr = %08lx, eaddr = %08lx\n",
		       instruction_pointer(regs), (unsigned long)instr, addr, eaddr);
		show_regs(regs);
	}

	for (regbits = REGMASK_BITS(instr), rd = 0; regbits; regbits >>= 1, rd += 1) {
		if (!(regbits & 1))
			continue;
		if (LDST_L_BIT(instr)) {
			unsigned long val;

			if (get_bytes(eaddr, 4, user, &val))
				goto fault;
			regs->uregs[rd] = val;
		} else if (put_bytes(eaddr, 4, user, regs->uregs[rd])) {
			goto fault;
		}
		eaddr += 4;
	}

	if (LDST_W_BIT(instr))
		regs->uregs[rn] = newaddr;
	if (!LDST_L_BIT(instr) || !(REGMASK_BITS(instr) & (1 << 15)))
		regs->ARM_pc -= correction;
	return TYPE_DONE;

fault:
	regs->ARM_pc -= correction;
	return TYPE_FAULT;
}

typedef int (*alignment_handler_t)(unsigned long addr, u32 instr, struct pt_regs *regs);

/* The handler of a 32-bit Thumb-2 load/store multiple or doubleword, or NULL. */
alignment_handler_t do_alignment_t32_to_handler(u32 *pinstr, union offset_union *poffset)
{
	u32 instr = *pinstr;
	u16 tinst1 = (instr >> 16) & 0xffff;
	u16 tinst2 = instr & 0xffff;

	switch (tinst1 & 0xffe0) {
	/* Load/store multiple, with or without writeback. */
	case 0xe880:
	case 0xe8a0:
	case 0xe900:
	case 0xe920: return do_alignment_ldmstm;
	case 0xf840: /* single-register PUSH/POP */
		if (RN_BITS(instr) == 13 && (tinst2 & 0x09ff) == 0x0904) {
			static const u32 subset[2] = {
				0xe92d0000, /* STMDB sp!, {registers} */
				0xe8bd0000, /* LDMIA sp!, {registers} */
			};
			*pinstr = subset[LDST_L_BIT(instr) != 0] | (1 << RD_BITS(instr));
			return do_alignment_ldmstm;
		}
		break;
	/* Load/store doubleword with an immediate offset. */
	case 0xe860:
	case 0xe960:
	case 0xe8e0:
	case 0xe9e0:
		poffset->un = (tinst2 & 0xff) << 2;
		fallthrough;
	case 0xe940:
	case 0xe9c0: return do_alignment_ldrdstrd;
	default: break;
	}
	return nullptr;
}

} /* namespace */

extern "C" {

/* The ARM equivalent of a 16-bit Thumb load or store, or BAD_INSTR. */
u32 thumb2arm(u16 tinstr)
{
	u32 L = (tinstr & (1 << 11)) >> 11;

	switch ((tinstr & 0xf800) >> 11) {
	/* STR, LDR, STRB, LDRB with an immediate offset */
	case 0x6000 >> 11:
	case 0x6800 >> 11:
	case 0x7000 >> 11:
	case 0x7800 >> 11:
		return 0xe5800000 | ((tinstr & (1 << 12)) << (22 - 12)) | (L << 20) |
		       ((tinstr & (7 << 0)) << (12 - 0)) | ((tinstr & (7 << 3)) << (16 - 3)) |
		       ((tinstr & (31 << 6)) >> (6 - ((tinstr & (1 << 12)) ? 0 : 2)));
	/* STRH, LDRH with an immediate offset */
	case 0x8000 >> 11:
	case 0x8800 >> 11:
		return 0xe1c000b0 | (L << 20) | ((tinstr & (7 << 0)) << (12 - 0)) |
		       ((tinstr & (7 << 3)) << (16 - 3)) | ((tinstr & (7 << 6)) >> (6 - 1)) |
		       ((tinstr & (3 << 9)) >> (9 - 8));
	/* register offset */
	case 0x5000 >> 11:
	case 0x5800 >> 11: {
		static const u32 subset[8] = {
			0xe7800000, /* STR */
			0xe18000b0, /* STRH */
			0xe7c00000, /* STRB */
			0xe19000d0, /* LDRSB */
			0xe7900000, /* LDR */
			0xe19000b0, /* LDRH */
			0xe7d00000, /* LDRB */
			0xe19000f0, /* LDRSH */
		};
		return subset[(tinstr & (7 << 9)) >> 9] | ((tinstr & (7 << 0)) << (12 - 0)) |
		       ((tinstr & (7 << 3)) << (16 - 3)) | ((tinstr & (7 << 6)) >> (6 - 0));
	}
	/* LDR pc-relative */
	case 0x4800 >> 11: return 0xe59f0000 | ((tinstr & (7 << 8)) << (12 - 8)) | ((tinstr & 255) << 2);
	/* STR, LDR sp-relative */
	case 0x9000 >> 11:
	case 0x9800 >> 11:
		return 0xe58d0000 | (L << 20) | ((tinstr & (7 << 8)) << (12 - 8)) | ((tinstr & 255) << 2);
	/* STMIA, LDMIA: writeback unless a load whose list holds the base */
	case 0xc000 >> 11:
	case 0xc800 >> 11: {
		u32 Rn = (tinstr & (7 << 8)) >> 8;
		u32 W = ((L << Rn) & (tinstr & 255)) ? 0 : 1 << 21;

		return 0xe8800000 | W | (L << 20) | (Rn << 16) | (tinstr & 255);
	}
	/* PUSH, POP */
	case 0xb000 >> 11:
	case 0xb800 >> 11:
		if ((tinstr & (3 << 9)) == 0x0400) {
			static const u32 subset[4] = {
				0xe92d0000, /* STMDB sp!, {registers} */
				0xe92d4000, /* STMDB sp!, {registers, lr} */
				0xe8bd0000, /* LDMIA sp!, {registers} */
				0xe8bd8000, /* LDMIA sp!, {registers, pc} */
			};
			return subset[(L << 1) | ((tinstr & (1 << 8)) >> 8)] | (tinstr & 255);
		}
		return BAD_INSTR;
	default: return BAD_INSTR;
	}
}

int safe_usermode(int new_usermode, bool warn)
{
	/*
	 * Ignoring faults (retrying without the check) is unsafe where the
	 * processor does unaligned accesses itself: a retried LDM/LDRD would
	 * fault again forever.
	 */
	if (cpu_is_v6_unaligned() && !(new_usermode & (UM_FIXUP | UM_SIGNAL))) {
		new_usermode |= UM_FIXUP;
		if (warn)
			pr_warn("alignment: ignoring faults is unsafe on this CPU.  Defaulting to fixup mode.\n");
	}
	return new_usermode;
}

int alignment_proc_show(struct seq_file *m, void *v)
{
	seq_printf(m, "User:\t\t%lu\n", ai_user);
	seq_printf(m, "System:\t\t%lu (%pF)\n", ai_sys, ai_sys_last_pc);
	seq_printf(m, "Skipped:\t%lu\n", ai_skipped);
	seq_printf(m, "Half:\t\t%lu\n", ai_half);
	seq_printf(m, "Word:\t\t%lu\n", ai_word);
	if (cpu_architecture() >= CPU_ARCH_ARMv5TE)
		seq_printf(m, "DWord:\t\t%lu\n", ai_dword);
	seq_printf(m, "Multi:\t\t%lu\n", ai_multi);
	seq_printf(m, "User faults:\t%i (%s)\n", ai_usermode, usermode_action[ai_usermode]);
	return 0;
}

ssize_t alignment_proc_write(struct file *file, const char __user *buffer, size_t count,
			     loff_t *pos)
{
	char mode;

	if (count > 0) {
		if (copy_from_user(&mode, buffer, 1))
			return -EFAULT;
		if (mode >= '0' && mode <= '5')
			ai_usermode = safe_usermode(mode - '0', true);
	}
	return (ssize_t)count;
}

int do_alignment(unsigned long addr, unsigned int fsr, struct pt_regs *regs)
{
	union offset_union offset;
	unsigned long instrptr;
	alignment_handler_t handler = nullptr;
	int type;
	u32 instr = 0;
	u16 tinstr = 0;
	unsigned int isize = 4;
	bool thumb2_32b = false;
	bool user = user_mode(regs);
	unsigned long word;
	int fault;

	if (interrupts_enabled(regs))
		local_irq_enable();

	instrptr = instruction_pointer(regs);

	if (regs->ARM_cpsr & PSR_T_BIT) {
		unsigned long ptr = instrptr & ~1UL;

		fault = get_bytes(ptr, 2, user, &word);
		tinstr = (u16)word;
		if (!fault) {
			if (cpu_architecture() >= CPU_ARCH_ARMv7 && IS_T32(tinstr)) {
				fault = get_bytes(ptr + 2, 2, user, &word);
				instr = ((u32)tinstr << 16) | (u16)word;
				thumb2_32b = true;
			} else {
				isize = 2;
				instr = thumb2arm(tinstr);
			}
		}
	} else {
		fault = get_bytes(instrptr, 4, user, &word);
		instr = (u32)word;
	}

	if (fault) {
		/* The instruction cannot be read: resolve the fault on it, or die. */
		do_bad_area(addr, fsr, regs);
		return 0;
	}

	if (user) {
		ai_user += 1;
		if (ai_usermode & UM_WARN)
			printk("Alignment trap: %s (%d) PC=0x%08lx Instr=0x%0*lx Address=0x%08lx FSR 0x%03x\n",
			       current->comm, current->pid, instrptr, (int)(isize << 1),
			       isize == 2 ? (unsigned long)tinstr : (unsigned long)instr, addr, fsr);
		if (!(ai_usermode & UM_FIXUP)) {
			if (ai_usermode & UM_SIGNAL) {
				struct kernel_siginfo info;

				memset(&info, 0, sizeof(info));
				info.si_signo = SIGBUS;
				info.si_code = BUS_ADRALN;
				info.si_addr = (void __user *)addr;
				force_sig_info(SIGBUS, &info, current);
			} else {
				/*
				 * Retry with the check off; the entry from user
				 * mode turns it back on.
				 */
				local_irq_disable();
				if (!(current_thread_info()->flags & _TIF_WORK_MASK))
					set_cr(cr_no_alignment);
			}
			return 0;
		}
	} else {
		ai_sys += 1;
		ai_sys_last_pc = (void *)instruction_pointer(regs);
	}

	regs->ARM_pc += isize;

	switch (CODING_BITS(instr)) {
	case 0x00000000: /* load/store extensions */
		if (LDSTHD_I_BIT(instr))
			offset.un = (instr & 0xf00) >> 4 | (instr & 15);
		else
			offset.un = regs->uregs[RM_BITS(instr)];

		if ((instr & 0x000000f0) == 0x000000b0 || /* LDRH, STRH */
		    (instr & 0x001000f0) == 0x001000f0)   /* LDRSH */
			handler = do_alignment_ldrhstrh;
		else if ((instr & 0x001000f0) == 0x000000d0 || /* LDRD */
			 (instr & 0x001000f0) == 0x000000f0)   /* STRD */
			handler = do_alignment_ldrdstrd;
		else if ((instr & 0x0ff00ff0) == 0x01000090) { /* SWP */
			pr_err("Alignment trap: not handling swp instruction\n");
			goto bad;
		}
		break;
	case 0x04000000: /* load/store immediate */
		if (COND_BITS(instr) == 0xf0000000) /* the unconditional space */
			goto bad;
		offset.un = OFFSET_BITS(instr);
		handler = do_alignment_ldrstr;
		break;
	case 0x06000000: /* load/store register */
		offset.un = shifted_offset(instr, regs);
		handler = do_alignment_ldrstr;
		break;
	case 0x08000000: /* load/store multiple, or a 32-bit Thumb-2 instruction */
		offset.un = 0;
		if (thumb2_32b)
			handler = do_alignment_t32_to_handler(&instr, &offset);
		else
			handler = do_alignment_ldmstm;
		break;
	default: break;
	}

	if (!handler)
		goto bad;
	type = handler(addr, instr, regs);

	if (type == TYPE_ERROR || type == TYPE_FAULT) {
		regs->ARM_pc -= isize;
		if (type == TYPE_ERROR)
			goto unhandled;
		/* The emulated access faulted: resolve it, or die. */
		do_bad_area(addr, fsr, regs);
		return 0;
	}

	if (type == TYPE_LDST)
		do_alignment_finish_ldst(addr, instr, regs, offset);
	return 0;

bad:
	regs->ARM_pc -= isize;
unhandled:
	pr_err("Alignment trap: not handling instruction %0*lx at [<%08lx>]\n", (int)(isize << 1),
	       isize == 2 ? (unsigned long)tinstr : (unsigned long)instr, instrptr);
	ai_skipped += 1;
	return 1;
}

/* "noalign": run the kernel without the alignment check. */
int __init noalign_setup(char *__unused)
{
	cr_alignment &= ~CR_A;
	set_cr(cr_alignment);
	return 1;
}

/*
 * Start-up: on processors that handle unaligned accesses themselves the
 * kernel runs without the check and user faults default to fixing up;
 * status 33 (and 3 on older processors) goes to do_alignment. The proc
 * file's show and write routines are alignment_proc_show and
 * alignment_proc_write; the file is registered with the proc file system.
 */
int __init alignment_init(void)
{
	if (cpu_is_v6_unaligned()) {
		cr_alignment &= ~CR_A;
		set_cr(cr_alignment);
		ai_usermode = safe_usermode(ai_usermode, false);
	}
	cr_no_alignment = cr_alignment & ~CR_A;

	hook_fault_code(FAULT_CODE_ALIGNMENT, do_alignment, SIGBUS, BUS_ADRALN,
			"alignment exception");
	/* ARMv6 and earlier also report some alignment faults as status 3. */
	if (cpu_architecture() <= CPU_ARCH_ARMv6)
		hook_fault_code(3, do_alignment, SIGBUS, BUS_ADRALN, "alignment exception");
	return 0;
}

} /* extern "C" */

__setup("noalign", noalign_setup);
fs_initcall(alignment_init);
