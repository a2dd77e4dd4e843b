// A machine-descriptor table as the linker lays it out, for the selection
// tests: built with the kernel's flags so that it uses the real layout.
#include <asm/mach/arch.h>
#include <norva/kernel.h>
#include <norva/stddef.h>

static const char *const vexpress_compat[] = {"arm,vexpress", NULL};
static const char *const imx6dl_compat[] = {"fsl,imx6sl", "fsl,imx6dl", NULL};
static const char *const imx6q_compat[] = {"fsl,imx6q", NULL};

extern "C" int boot_test_fixups;
int boot_test_fixups;

static void count_dt_fixup(void)
{
	boot_test_fixups++;
}

extern "C" const struct machine_desc __arch_info_begin[] = {
	{.nr = ~0U, .name = "Versatile Express", .dt_compat = vexpress_compat},
	{.nr = ~0U, .name = "Freescale i.MX6 SoloLite", .dt_compat = imx6dl_compat},
	{.nr = ~0U, .name = "Freescale i.MX6 Quad/DualLite", .dt_compat = imx6q_compat,
	 .dt_fixup = count_dt_fixup},
};
/* The table's end, as the linker script would define it. */
static_assert(sizeof(struct machine_desc) == 120 && ARRAY_SIZE(__arch_info_begin) == 3,
	      "the end symbol below assumes this layout");
asm(".globl __arch_info_end\n.set __arch_info_end, __arch_info_begin + 360\n");

/* The name of a descriptor the code under test returned. */
extern "C" const char *boot_test_machine_name(const void *m)
{
	return m ? ((const struct machine_desc *)m)->name : NULL;
}
