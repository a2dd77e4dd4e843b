/* SPDX-License-Identifier: GPL-2.0 */
/* The firmware loader's own records, shared by the loader and its fallback. */
#ifndef _DRIVERS_BASE_FIRMWARE_LOADER_FIRMWARE_H
#define _DRIVERS_BASE_FIRMWARE_LOADER_FIRMWARE_H

#include <norva/completion.h>
#include <norva/firmware.h>
#include <norva/kref.h>
#include <norva/list.h>

/* Request options. */
enum fw_opt : u32 {
	FW_OPT_UEVENT = 1,	 /* a normal request: remembered for the device */
	FW_OPT_NOWAIT = 2,	 /* asynchronous */
	FW_OPT_USERHELPER = 4, /* a custom fallback request without uevent */
	FW_OPT_NO_WARN = 8,
	FW_OPT_NOCACHE = 16,	 /* neither shared nor remembered */
	FW_OPT_NOFALLBACK = 32,
};

enum fw_status {
	FW_STATUS_UNKNOWN = 0,
	FW_STATUS_LOADING = 1,
	FW_STATUS_DONE = 2,
	FW_STATUS_ABORTED = 3,
};

struct fw_state {
	struct completion completion;
	enum fw_status status;
};

struct firmware_cache;

/* One load, shared by every request for the same name. */
struct fw_priv {
	struct kref ref;
	struct list_head list; /* in the cache's head */
	struct firmware_cache *fwc;
	struct fw_state fw_st;
	void *data;
	size_t size;
	size_t allocated_size; /* of the caller's buffer; 0 when the loader allocated data */
	bool is_paged_buf;
	bool need_uevent;
	struct page **pages;
	int nr_pages;
	int page_array_size;
	struct list_head pending_list;
	const char *fw_name;
};

__BEGIN_DECLS

/*
 * The user-space fallback after a failed direct load: returns ret unchanged
 * when it does not run for this request.
 */
int firmware_fallback_sysfs(struct firmware *fw, const char *name, struct device *device, u32 opt_flags,
			    int ret);

__END_DECLS

#endif
