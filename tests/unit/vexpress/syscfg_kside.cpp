// SPDX-License-Identifier: GPL-2.0
/*
 * The configuration-bridge fixture: the driver's file is included so its
 * probe and bridge operations (static) can be reached. Its register block
 * is plain memory; every delay of the transaction loop is a step of a fake
 * controller that completes, fails or never answers a started command.
 * The configuration bus's calls record what they are given.
 */
#include "../../../drivers/misc/vexpress-syscfg.cpp"

#include <norva/slab.h>
#include <norva/string.h>

extern "C" {

enum { KS_COMPLETE, KS_ERROR, KS_SILENT };

static u32 ks_regs[3];
static int ks_mode, ks_polls_left, ks_delays;
static u32 ks_read_value, ks_written, ks_command;
static int ks_locks, ks_unlocks;
static u32 ks_site, ks_position, ks_dcc;
static int ks_topo_err;
static const void *ks_func_prop;
static int ks_func_len;
static bool ks_energy;
static const struct vexpress_config_bridge_ops *ks_ops;
static void *ks_context;

/* The fake controller: answers a started command after the set number of polls. */
static void ks_step(void)
{
	ks_delays++;
	if (!(ks_regs[SYS_CFGCTRL / 4] & SYS_CFGCTRL_START) || ks_mode == KS_SILENT)
		return;
	if (--ks_polls_left > 0)
		return;
	ks_command = ks_regs[SYS_CFGCTRL / 4];
	ks_regs[SYS_CFGCTRL / 4] &= ~SYS_CFGCTRL_START;
	if (ks_mode == KS_ERROR) {
		ks_regs[SYS_CFGSTAT / 4] = SYS_CFGSTAT_ERR | SYS_CFGSTAT_COMPLETE;
		return;
	}
	if (ks_command & SYS_CFGCTRL_WRITE)
		ks_written = ks_regs[SYS_CFGDATA / 4];
	else
		ks_regs[SYS_CFGDATA / 4] = ks_read_value;
	ks_regs[SYS_CFGSTAT / 4] = SYS_CFGSTAT_COMPLETE;
}

static void ks_udelay(unsigned long usecs) { ks_step(); }
static void ks_const_udelay(unsigned long xloops) { ks_step(); }
static void ks_delay(unsigned long loops) {}
struct arm_delay_ops arm_delay_ops = {ks_delay, ks_const_udelay, ks_udelay, 0};

/* The transactions under test run with interrupts off, as power-off does. */
long schedule_timeout(long timeout) { __builtin_abort(); }
struct task_struct *get_current(void) { __builtin_abort(); }

void vexpress_config_lock(void *arg) { ks_locks++; }
void vexpress_config_unlock(void *arg) { ks_unlocks++; }

int vexpress_config_get_topo(struct device_node *node, u32 *site, u32 *position, u32 *dcc)
{
	*site = ks_site;
	*position = ks_position;
	*dcc = ks_dcc;
	return ks_topo_err;
}

struct device *vexpress_config_bridge_register(struct device *parent,
					       const struct vexpress_config_bridge_ops *ops, void *context)
{
	ks_ops = ops;
	ks_context = context;
	return parent;
}

const void *of_get_property(const struct device_node *np, const char *name, int *lenp)
{
	if (strcmp(name, "arm,vexpress-sysreg,func") || !ks_func_prop)
		return nullptr;
	*lenp = ks_func_len;
	return ks_func_prop;
}

int of_device_is_compatible(const struct device_node *np, const char *compat)
{
	return ks_energy && !strcmp(compat, "arm,vexpress-energy");
}

static struct resource ks_res;
struct resource *platform_get_resource(struct platform_device *dev, unsigned int type, unsigned int num)
{
	return &ks_res;
}

void __iomem *devm_ioremap_resource(struct device *dev, const struct resource *res)
{
	return (void __iomem *)ks_regs;
}

static void *ks_syscfg_mem;
void *devm_kmalloc(struct device *dev, size_t size, gfp_t gfp)
{
	kfree(ks_syscfg_mem);
	ks_syscfg_mem = kzalloc(size, gfp);
	return ks_syscfg_mem;
}

/* Test side. */

static struct platform_device ks_pdev;
static struct device ks_parent;

int ks_probe(void)
{
	memset(ks_regs, 0, sizeof(ks_regs));
	ks_pdev.dev.parent = &ks_parent;
	return vexpress_syscfg_probe(&ks_pdev);
}

void ks_controller(int mode, int polls, u32 read_value)
{
	ks_mode = mode;
	ks_polls_left = polls;
	ks_read_value = read_value;
	ks_delays = 0;
	ks_command = ks_written = 0;
	ks_locks = ks_unlocks = 0;
}

void ks_topology(u32 site, u32 position, u32 dcc, int err)
{
	ks_site = site;
	ks_position = position;
	ks_dcc = dcc;
	ks_topo_err = err;
}

/* The node's (function, device) pairs, as the tree stores them (big-endian). */
static __be32 ks_pairs[8];
void ks_functions(const u32 *pairs, int words, bool energy)
{
	for (int i = 0; i < words; i++)
		ks_pairs[i] = __builtin_bswap32(pairs[i]);
	ks_func_prop = words ? ks_pairs : nullptr;
	ks_func_len = words * 4;
	ks_energy = energy;
}

static struct device ks_fdev;
struct regmap *ks_map(void)
{
	local_irq_disable();
	return ks_ops->regmap_init(&ks_fdev, ks_context);
}

void ks_unmap(struct regmap *map) { ks_ops->regmap_exit(map, ks_context); }

void ks_results(u32 *command, u32 *written, int *delays, int *locks, int *unlocks)
{
	*command = ks_command;
	*written = ks_written;
	*delays = ks_delays;
	*locks = ks_locks;
	*unlocks = ks_unlocks;
}

/* Leaves a command running, as another master's transaction would. */
void ks_busy(void) { ks_regs[SYS_CFGCTRL / 4] = SYS_CFGCTRL_START; }

} /* extern "C" */
