/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Firmware images for drivers: a request finds the named image (built in,
 * then in the root file system's firmware directories) and hands back a
 * read-only record that release_firmware takes back. Requests for the
 * same name share one load.
 */
#ifndef _NORVA_FIRMWARE_H
#define _NORVA_FIRMWARE_H

#include <norva/compiler.h>
#include <norva/gfp.h>
#include <norva/types.h>

struct device;
struct module;
struct page;

struct firmware {
	size_t size;
	const u8 *data;
	struct page **pages; /* of a paged image, else NULL */
	void *priv;	     /* the shared load; NULL for a built-in image */
};

/* One image built into the kernel. */
struct builtin_fw {
	char *name;
	void *data;
	unsigned long size;
};

__BEGIN_DECLS

/* 0 with *firmware_p set, or an error with *firmware_p NULL. */
int request_firmware(const struct firmware **firmware_p, const char *name, struct device *device);
/* The same without the warning of a failed direct load. */
int firmware_request_nowarn(const struct firmware **firmware_p, const char *name, struct device *device);
/* No warning and never the user-space fallback. */
int request_firmware_direct(const struct firmware **firmware_p, const char *name, struct device *device);
/* Into the caller's buffer of size bytes; neither shared nor remembered. */
int request_firmware_into_buf(const struct firmware **firmware_p, const char *name, struct device *device,
			      void *buf, size_t size);
/* Queued on the system workqueue; cont gets the image (its own to release) or NULL. */
int request_firmware_nowait(struct module *module, bool uevent, const char *name, struct device *device,
			    gfp_t gfp, void *context, void (*cont)(const struct firmware *fw, void *context));
/* Records that device uses name, so that the image can be kept in memory across a suspend. */
int firmware_request_cache(struct device *device, const char *name);
/* NULL is accepted. */
void release_firmware(const struct firmware *fw);

__END_DECLS

#endif
