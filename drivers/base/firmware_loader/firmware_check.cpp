// SPDX-License-Identifier: GPL-2.0
/*
 * The start-up test of the boot option "firmware_check=NAME[,NAME...]":
 * after the late initcalls, requests each image and reports its size and
 * first bytes or the error; for the first name also that a second request
 * shares the load and that a 4-byte caller buffer is too small, and a
 * direct request of a missing name.
 */
#include <norva/errno.h>
#include <norva/firmware.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/printk.h>
#include <norva/string.h>

static char *firmware_check_names __initdata;

static int __init firmware_check_setup(char *str)
{
	firmware_check_names = str;
	return 1;
}
__setup("firmware_check=", firmware_check_setup);

static void __init firmware_check_one(const char *name, bool first)
{
	const struct firmware *fw, *again;
	int ret = request_firmware(&fw, name, nullptr);

	if (ret) {
		pr_info("firmware_check: %s: %d%s\n", name, ret, fw ? " with an image" : "");
		return;
	}
	pr_info("firmware_check: %s: %zu bytes \"%.*s\"\n", name, fw->size, (int)min_t(size_t, fw->size, 16),
		(const char *)fw->data);
	if (first) {
		ret = request_firmware(&again, name, nullptr);
		pr_info("firmware_check: %s: a second request %s\n", name,
			ret ? "failed" : again->data == fw->data ? "shares the image" : "read it again");
		release_firmware(again);
		char small[4];
		ret = request_firmware_into_buf(&again, name, nullptr, small, sizeof(small));
		pr_info("firmware_check: %s into a 4-byte buffer: %d\n", name, ret);
		release_firmware(again);
	}
	release_firmware(fw);
}

static int __init firmware_check_run(void)
{
	char *name;
	bool first = true;

	if (!firmware_check_names)
		return 0;
	while ((name = strsep(&firmware_check_names, ","))) {
		firmware_check_one(name, first);
		first = false;
	}
	const struct firmware *fw;
	int ret = request_firmware_direct(&fw, "firmware-check-missing.bin", nullptr);
	pr_info("firmware_check: direct request of a missing image: %d\n", ret);
	release_firmware(nullptr);
	return 0;
}
late_initcall_sync(firmware_check_run);
