// SPDX-License-Identifier: GPL-2.0
/*
 * A test option: "debugfs_check=1" makes the start-up publish one debugfs
 * value file of each kind in the directory "debugfs_check", with known
 * values, so that a guest program can read and write them through a
 * mount. Writing anything to its "remove" file removes its "victim" file,
 * which lets the program see what a file still open gets after removal.
 */
#include <norva/atomic.h>
#include <norva/debugfs.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/kstrtox.h>
#include <norva/libfs.h>
#include <norva/printk.h>

static bool debugfs_check_on __initdata;

static int __init debugfs_check_setup(char *str)
{
	return kstrtobool(str, &debugfs_check_on) == 0;
}
__setup("debugfs_check=", debugfs_check_setup);

static u8 check_u8 = 5;
static u8 check_x8 = 5;
static u16 check_x16 = 0xbeef;
static u32 check_u32 = 42;
static u8 check_u8_wo;
static atomic_t check_atomic = ATOMIC_INIT(-3);
static bool check_bool;
static char check_blob_text[] = "blob text";
static struct debugfs_blob_wrapper check_blob = {check_blob_text, sizeof(check_blob_text) - 1};
static u32 check_array[] = {1, 22, 333};
static struct dentry *check_victim;

static ssize_t check_victim_read(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	static const char text[] = "victim\n";
	return simple_read_from_buffer(buf, count, ppos, text, sizeof(text) - 1);
}

static const struct file_operations check_victim_fops = {
	.read = check_victim_read,
	.open = simple_open,
};

static ssize_t check_remove_write(struct file *file, const char __user *buf, size_t count, loff_t *ppos)
{
	debugfs_remove(check_victim);
	check_victim = nullptr;
	return count;
}

static const struct file_operations check_remove_fops = {
	.write = check_remove_write,
	.open = simple_open,
};

static int __init debugfs_check_init(void)
{
	if (!debugfs_check_on)
		return 0;
	struct dentry *dir = debugfs_create_dir("debugfs_check", nullptr);
	if (!dir) {
		pr_err("debugfs_check: no directory\n");
		return 0;
	}
	debugfs_create_u8("u8", 0644, dir, &check_u8);
	debugfs_create_x8("x8", 0644, dir, &check_x8);
	debugfs_create_x16("x16", 0644, dir, &check_x16);
	debugfs_create_u32("u32_ro", 0444, dir, &check_u32);
	debugfs_create_u8("u8_wo", 0200, dir, &check_u8_wo);
	debugfs_create_atomic_t("atomic", 0644, dir, &check_atomic);
	debugfs_create_bool("bool", 0644, dir, &check_bool);
	debugfs_create_blob("blob", 0444, dir, &check_blob);
	debugfs_create_u32_array("array", 0444, dir, check_array, 3);
	debugfs_create_u32_array("array0", 0444, dir, check_array, 0);
	debugfs_create_symlink("link", dir, "u8");
	check_victim = debugfs_create_file("victim", 0444, dir, nullptr, &check_victim_fops);
	debugfs_create_file("remove", 0200, dir, nullptr, &check_remove_fops);
	return 0;
}
late_initcall(debugfs_check_init);
